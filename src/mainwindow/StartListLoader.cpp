// The start's list and counts on threads of their own.
#include "mainwindow/StartListLoader.h"

#include "mainwindow/KeptViewCounts.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <utility>

StartListLoader::~StartListLoader()
{
    forget();
}

void StartListLoader::startList(std::unique_ptr<KnowledgeBase> reader)
{
    lists = StartLists();
    views.clear();
    aliases.clear();
    valuesRead = false;
    // The values' reader, or startBeside without one, takes the other turn.
    awaitedForViews.store(2);
    launch(
        [this](KnowledgeBase& listReader) {
            lists.all = listReader.listDocuments(kKbListAll);
            lists.allRead = true;
        },
        std::move(reader), true);
}

void StartListLoader::startBeside(std::unique_ptr<KnowledgeBase> countsReader,
                                  std::unique_ptr<KnowledgeBase> valuesReader,
                                  const std::set<std::string>& conditionNames, std::vector<KbView> countedViews,
                                  FormAliases formAliases)
{
    // Written before the values' thread begins, which alone reads them before the join.
    lists.conditionNames = conditionNames;
    views = std::move(countedViews);
    aliases = std::move(formAliases);
    if (countsReader) {
        launch(
            [this](KnowledgeBase& reader) {
                lists.counts = reader.countNavigation(false);
                lists.countsRead = lists.counts.read;
            },
            std::move(countsReader), false);
    }
    if (valuesReader) {
        launch(
            [this](KnowledgeBase& reader) {
                valuesRead = lists.conditionValues.readBeside(reader, lists.conditionNames);
            },
            std::move(valuesReader), true);
    } else if (awaitedForViews.fetch_sub(1) == 1) {
        // Without values there is nothing to join: this only ends the turns.
        joinListAndValues();
    }
}

void StartListLoader::launch(std::function<void(KnowledgeBase&)> read, std::unique_ptr<KnowledgeBase> reader,
                             bool awaited)
{
    running.fetch_add(1);
    try {
        threads.emplace_back([this, awaited, read = std::move(read), reader = std::move(reader)]() mutable {
            // A part whose read fails stays unread: the window reads it itself then.
            try {
                read(*reader);
            } catch (const std::exception&) {
                // Read again by the window.
            }
            reader.reset();
            // The second of the two sees what the first wrote: both pass through the one counter.
            if (awaited && awaitedForViews.fetch_sub(1) == 1) {
                joinListAndValues();
            }
            running.fetch_sub(1);
        });
    } catch (const std::system_error&) {
        // Unread, as a part whose read fails; the join waits for nothing it did not start.
        running.fetch_sub(1);
        if (awaited && awaitedForViews.fetch_sub(1) == 1) {
            joinListAndValues();
        }
    }
}

void StartListLoader::joinListAndValues()
{
    if (!lists.allRead || !valuesRead) {
        return;
    }
    // The list's rows name the revisions the values were read at, so the values' reader need not list
    // them again; the window keeps both only when nothing was committed while they were read.
    const auto mark = [this] {
        try {
            lists.conditionValues.markRead(lists.all);
            lists.conditionValuesRead = true;
        } catch (const std::exception&) {
            // Read again by the window.
        }
    };
    const auto fingerprint = [this] { lists.allRowsFingerprint = ViewRowsFingerprint(lists.all); };
    // Marking, the fingerprint of the rows the views are counted over and the counting read what they
    // share and write each its own part: beside each other they take as long as the longest.
    if (views.empty()) {
        mark();
        return;
    }
    std::vector<std::thread> beside;
    beside.reserve(2);
    for (const std::function<void()>& part : {std::function<void()>(mark), std::function<void()>(fingerprint)}) {
        try {
            beside.emplace_back(part);
        } catch (const std::system_error&) {
            part();
        }
    }
    bool counted = false;
    try {
        lists.viewCounts = CountViewsMatching(views, lists.all, lists.conditionValues.kept(), aliases,
                                              std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
        counted = true;
    } catch (const std::exception&) {
        // Counted by the window.
        lists.viewCounts.clear();
    }
    for (std::thread& part : beside) {
        part.join();
    }
    lists.viewCountsRead = counted;
}

StartLists StartListLoader::take()
{
    for (std::thread& thread : threads) {
        thread.join();
    }
    threads.clear();
    views.clear();
    aliases.clear();
    StartLists taken = std::move(lists);
    lists = StartLists();
    return taken;
}

void StartListLoader::forget()
{
    take();
}
