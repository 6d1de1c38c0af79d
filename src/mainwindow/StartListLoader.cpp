// The start's list and counts on threads of their own.
#include "mainwindow/StartListLoader.h"

#include "store/KnowledgeBase.h"

#include <exception>
#include <functional>
#include <utility>

StartListLoader::~StartListLoader()
{
    forget();
}

void StartListLoader::start(std::vector<std::unique_ptr<KnowledgeBase>> readers,
                            const std::set<std::string>& conditionNames)
{
    lists = StartLists();
    lists.conditionNames = conditionNames;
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
        running.fetch_add(1);
        threads.emplace_back([this, read = parts[part], reader = std::move(readers[part])]() mutable {
            try {
                read(*reader);
            } catch (const std::exception&) {
                // Read again by the window.
            }
            reader.reset();
            running.fetch_sub(1);
        });
    }
}

StartLists StartListLoader::take()
{
    for (std::thread& thread : threads) {
        thread.join();
    }
    threads.clear();
    StartLists taken = std::move(lists);
    lists = StartLists();
    return taken;
}

void StartListLoader::forget()
{
    take();
}
