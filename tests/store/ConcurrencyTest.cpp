// One file, two threads, two KnowledgeBase objects: writers meet inside SQLite and wait for each
// other's write lock (busy time-out, BEGIN IMMEDIATE) instead of failing.

#include <atomic>
#include <thread>

#include "StoreTestSupport.h"
#include "core/BlockedThread.h"
#include "core/Uuid.h"

namespace {

TEST(Concurrency, WriterWaitsForTheOtherWritersTransaction)
{
    ScratchFolder folder;
    const std::string path = folder.path("c.kb");
    const Identity owner = MakeIdentity("Erika");
    // The returned object is dropped at once, so the file is closed before the two threads open it
    // on their own.
    CreateKb(path, owner);

    // holding tells the writer that the transaction is open, writerThread tells the holder whom to
    // watch. The plain variables below are read here only after both joins.
    std::atomic<bool> holding = false;
    std::atomic<bool> released = false;
    std::atomic<pid_t> writerThread = 0;
    bool waitedForRelease = false;
    bool writerWaited = false;
    std::string error;
    std::thread holder([&] {
        std::string openError;
        auto kb = KnowledgeBase::open(path, owner, openError);
        if (!kb) {
            ADD_FAILURE() << openError;
            // Set even though no transaction runs, or the writer would spin forever.
            holding = true;
            return;
        }
        KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
            holding = true;
            // Held until the writer sleeps in its wait for the lock, however long it takes to get there.
            writerWaited = AwaitBlockedIn(writerThread, kSleeps);
            // Set while the lock is still held, so a writer that really waited is certain to find
            // it true.
            released = true;
        });
    });
    std::thread writer([&] {
        while (!holding) {
            std::this_thread::yield();
        }
        writerThread = CurrentThreadId();
        auto kb = KnowledgeBase::open(path, owner, error);
        // Inside the lambda a failed ASSERT leaves only this thread's function; waitedForRelease
        // then stays false.
        ASSERT_TRUE(kb) << error;
        EXPECT_TRUE(kb->rename("Gewartet", error)) << error;
        // The rename could only start once the other transaction had ended.
        waitedForRelease = released;
    });
    holder.join();
    writer.join();
    EXPECT_TRUE(writerWaited);
    EXPECT_TRUE(waitedForRelease);
}

TEST(Concurrency, TwoWritersNeverFail)
{
    ScratchFolder folder;
    const std::string path = folder.path("c.kb");
    const Identity owner = MakeIdentity("Erika");
    CreateKb(path, owner);
    constexpr int kRounds = 25;

    // Each thread collects failures in its own vector, so no lock is needed, and goes on after a
    // failed write.
    const auto work = [&](const std::string& prefix, std::vector<std::string>& failures) {
        std::string error;
        auto kb = KnowledgeBase::open(path, owner, error);
        if (!kb) {
            failures.push_back(error);
            return;
        }
        for (int round = 0; round < kRounds; ++round) {
            if (!kb->rename(prefix + std::to_string(round), error)) {
                failures.push_back(error);
            }
            // A new random ID in each round, so every call adds a row instead of replacing one.
            ReplicationPartner partner{Uuid::random().toString(), "/p/" + prefix, prefix, 0, "", "", "", ""};
            if (!kb->savePartner(partner, error)) {
                failures.push_back(error);
            }
        }
    };
    std::vector<std::string> failuresA;
    std::vector<std::string> failuresB;
    // std::thread copies its arguments; std::ref passes the vector itself.
    std::thread first(work, "A", std::ref(failuresA));
    std::thread second(work, "B", std::ref(failuresB));
    first.join();
    second.join();
    EXPECT_EQ(failuresA, std::vector<std::string>());
    EXPECT_EQ(failuresB, std::vector<std::string>());

    RawDb raw(path);
    // 1 + 2 * 25 = 51: the name given on creation and 25 renames from each thread. A lost write
    // would lower the count.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM kb_names"), 1 + 2 * kRounds);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM replication_partners"), 2 * kRounds);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM log WHERE kind = 'kbnm'"), 1 + 2 * kRounds);
}

} // namespace
