// The list of all documents of a big base read on a thread of its own while the window starts: reading
// 100,000 rows takes most of a second, in which the window is already drawn and answers. The thread
// reads through a reader connection of the base (KnowledgeBase::openReader); the rows pass to the GUI
// thread only after the thread has ended.
#pragma once

#include "store/KbTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class KnowledgeBase;

class StartListLoader
{
public:
    StartListLoader() = default;
    // Waits for a running read.
    ~StartListLoader();
    StartListLoader(const StartListLoader&) = delete;
    StartListLoader& operator=(const StartListLoader&) = delete;

    // Starts reading through `reader`, which the thread owns and closes. Only while idle().
    void start(std::unique_ptr<KnowledgeBase> reader);
    // No read runs and none waits to be taken.
    bool idle() const { return !thread.joinable(); }
    // A read has ended and waits to be taken.
    bool finished() const { return thread.joinable() && done.load(); }
    // Waits for the read and leaves the loader idle. True with the rows when the read succeeded.
    bool take(std::vector<KbDocumentInfo>& rows);
    // Waits for a running read and drops its rows (the base is closed or replaced).
    void forget();

private:
    std::thread thread;
    std::atomic<bool> done = false;
    // Written by the thread, read after its join.
    std::vector<KbDocumentInfo> listed;
    bool succeeded = false;
};
