// The pruning thread: its own connection, opened, pruned once and closed on the thread.
#include "mainwindow/RevisionPruner.h"

#include "store/KnowledgeBase.h"

#include <exception>
#include <memory>
#include <utility>

// Prunes on a background thread and hands the outcome over through members that take() reads after
// the join. The mutex guards only the connection pointer, through which cancel() can interrupt the
// running work.
RevisionPruner::~RevisionPruner()
{
    cancel();
    if (thread.joinable()) {
        thread.join();
    }
}

void RevisionPruner::start(const std::string& path, const Identity& identity, std::set<std::string> keptBlobs)
{
    // Reset before the thread exists, so that an earlier cancel() does not stop this run. The
    // previous thread must have been joined through take(), as assigning to a joinable std::thread
    // terminates the program.
    done = false;
    cancelled = false;
    succeeded = false;
    prunedDocuments = 0;
    prunedRevisions = 0;
    failure.clear();
    thread = std::thread([this, path, identity, keptBlobs = std::move(keptBlobs)] {
        try {
            std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, failure);
            if (kb) {
                kb->setBlobStillNeeded([&keptBlobs](const std::string& blobId) { return keptBlobs.count(blobId) > 0; });
                {
                    MutexLock lock(connectionMutex);
                    // cancel() sets its flag before it locks, so either this block sees the flag
                    // or cancel() finds the pointer.
                    connection = cancelled ? nullptr : kb.get();
                }
                succeeded = !cancelled && kb->pruneOldRevisionsOnce(prunedDocuments, prunedRevisions, failure);
                if (cancelled && failure.empty()) {
                    failure = "abgebrochen";
                }
                // Cleared while kb is still open, so a later cancel() finds null.
                MutexLock lock(connectionMutex);
                connection = nullptr;
            }
        } catch (const std::exception& thrown) {
            failure = thrown.what();
            succeeded = false;
        }
        done = true;
    });
}

void RevisionPruner::cancel()
{
    cancelled = true;
    MutexLock lock(connectionMutex);
    if (connection) {
        connection->interrupt();
    }
}

bool RevisionPruner::take(int& documents, int& revisions, std::string& error)
{
    if (thread.joinable()) {
        thread.join();
    }
    documents = succeeded ? prunedDocuments : 0;
    revisions = succeeded ? prunedRevisions : 0;
    error = failure;
    return succeeded;
}
