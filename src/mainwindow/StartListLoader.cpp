// The start's list of all documents on a thread of its own.
#include "mainwindow/StartListLoader.h"

#include "store/KnowledgeBase.h"

#include <exception>
#include <utility>

StartListLoader::~StartListLoader()
{
    if (thread.joinable()) {
        thread.join();
    }
}

void StartListLoader::start(std::unique_ptr<KnowledgeBase> reader)
{
    done = false;
    succeeded = false;
    listed.clear();
    thread = std::thread([this, reader = std::move(reader)]() mutable {
        try {
            listed = reader->listDocuments(kKbListAll);
            succeeded = true;
        } catch (const std::exception&) {
            // The window reads the list itself then.
            listed.clear();
        }
        reader.reset();
        done = true;
    });
}

bool StartListLoader::take(std::vector<KbDocumentInfo>& rows)
{
    if (thread.joinable()) {
        thread.join();
    }
    const bool read = succeeded;
    rows = std::move(listed);
    listed = std::vector<KbDocumentInfo>();
    succeeded = false;
    return read;
}

void StartListLoader::forget()
{
    std::vector<KbDocumentInfo> dropped;
    take(dropped);
}
