// The one-time pruning of a base's superseded revisions on a thread of its own. A base that held many
// revisions needs seconds for it (every revision emptied under a signed record, the file compacted), which
// the window cannot stand still for. The thread writes through a connection of its own; the window holds
// its own connection's writes meanwhile, so the two never wait for each other's lock.
#pragma once

#include "core/Identity.h"
#include "core/ThreadAnnotations.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>

class KnowledgeBase;

class RevisionPruner
{
public:
    RevisionPruner() = default;
    // Stops a running pruning (rolled back; the next open tries again) and waits for its thread.
    ~RevisionPruner();
    RevisionPruner(const RevisionPruner&) = delete;
    RevisionPruner& operator=(const RevisionPruner&) = delete;

    // Opens the file anew with `identity` and prunes it once; the blobs named in `keptBlobs` (those that
    // only open windows refer to) survive. Only while !running().
    void start(const std::string& path, const Identity& identity, std::set<std::string> keptBlobs);
    bool running() const { return thread.joinable(); }
    bool finished() const { return thread.joinable() && done.load(); }
    // Makes a running pruning end at once, its transaction rolled back; safe at any time.
    void cancel();
    // Waits for the thread. True with the counts when the pruning ran through (or had nothing to do),
    // false with the German reason.
    bool take(int& documents, int& revisions, std::string& error);

private:
    std::thread thread;
    std::atomic<bool> done = false;
    std::atomic<bool> cancelled = false;
    // The thread's connection while it is open, for cancel().
    Mutex connectionMutex;
    KnowledgeBase* connection GUARDED_BY(connectionMutex) = nullptr;
    // Written by the thread, read after its join.
    bool succeeded = false;
    int prunedDocuments = 0;
    int prunedRevisions = 0;
    std::string failure;
};
