// The start's list and counts on threads of their own.
#include "mainwindow/StartListLoader.h"

#include "store/KnowledgeBase.h"

#include <exception>
#include <functional>
#include <utility>

namespace {

// The fixed lists the navigation counts besides all documents.
constexpr int kCountedKinds[] = {kKbListFavorites, kKbListWithoutLinks, kKbListTrash,
                                 kKbListConflicts, kKbListInNoFolder,   kKbListDesign};

} // namespace

StartListLoader::~StartListLoader()
{
    forget();
}

void StartListLoader::start(std::vector<std::unique_ptr<KnowledgeBase>> readers)
{
    lists = StartLists();
    // A part whose read fails stays unread: the window reads it itself then.
    const std::function<void(KnowledgeBase&)> parts[] = {
        [this](KnowledgeBase& reader) {
            lists.all = reader.listDocuments(kKbListAll);
            lists.allRead = true;
        },
        [this](KnowledgeBase& reader) {
            for (int kind : kCountedKinds) {
                lists.kindCounts[kind] = reader.countDocuments(kind);
            }
            lists.kindCountsRead = true;
        },
        [this](KnowledgeBase& reader) {
            lists.folderCounts = reader.countDocumentsInFolders();
            lists.folderCountsRead = true;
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
