// The start's list and counts on threads of their own.
#include "mainwindow/StartListLoader.h"

#include "store/KnowledgeBase.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

StartListLoader::~StartListLoader()
{
    forget();
}

void StartListLoader::start(std::vector<std::unique_ptr<KnowledgeBase>> readers,
                            const std::set<std::string>& conditionNames, std::vector<KbView> countedViews,
                            FormAliases formAliases)
{
    lists = StartLists();
    lists.conditionNames = conditionNames;
    views = std::move(countedViews);
    aliases = std::move(formAliases);
    constexpr std::size_t kListPart = 0;
    constexpr std::size_t kValuesPart = 2;
    const bool countsViews =
        !views.empty() && readers.size() > kValuesPart && readers[kListPart] && readers[kValuesPart];
    awaitedForViews.store(countsViews ? 2 : 0);
    // A part whose read fails stays unread: the window reads it itself then.
    const std::function<void(KnowledgeBase&)> parts[] = {
        [this](KnowledgeBase& reader) {
            lists.all = reader.listDocuments(kKbListAll);
            lists.allRead = true;
        },
        [this](KnowledgeBase& reader) {
            lists.counts = reader.countNavigation(false);
            lists.countsRead = lists.counts.read;
        },
        [this](KnowledgeBase& reader) {
            lists.conditionValuesRead = lists.conditionValues.readBeside(reader, lists.conditionNames);
        },
    };
    for (std::size_t part = 0; part < readers.size() && part < std::size(parts); ++part) {
        if (!readers[part]) {
            continue;
        }
        const bool awaited = countsViews && (part == kListPart || part == kValuesPart);
        running.fetch_add(1);
        threads.emplace_back([this, awaited, read = parts[part], reader = std::move(readers[part])]() mutable {
            try {
                read(*reader);
            } catch (const std::exception&) {
                // Read again by the window.
            }
            reader.reset();
            // The second of the two sees what the first wrote: both pass through the one counter.
            if (awaited && awaitedForViews.fetch_sub(1) == 1) {
                countViews();
            }
            running.fetch_sub(1);
        });
    }
}

void StartListLoader::countViews()
{
    if (!lists.allRead || !lists.conditionValuesRead) {
        return;
    }
    try {
        lists.viewCounts = CountViewsMatching(views, lists.all, lists.conditionValues.kept(), aliases,
                                              std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
        lists.viewCountsRead = true;
    } catch (const std::exception&) {
        // Counted by the window.
        lists.viewCounts.clear();
    }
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
