// Faults that tests switch on where no real one can be made on demand (a full disk, a failure deep
// inside a worker thread). This is the one seam for them: production code asks the hooks here and
// nowhere reads a test switch of its own. Nothing but a test sets a hook. The shipped program never
// reads the environment's switches; only the build of it that the tests start does, once, at its start.
#pragma once

#include <atomic>

struct TestHooks
{
    // Every blob an import fetches fails to be written, as on a full disk.
    std::atomic<bool> blobWriteFails{false};
    // The main window's replication worker throws at its start, as an unforeseen failure would.
    std::atomic<bool> replicationWorkerThrows{false};
    // A pull waits a while after each committed batch but the last, so that a test can kill the
    // process between two batches however fast the machine is.
    std::atomic<bool> pauseAfterEachBatch{false};
    // Every lookup of a host name (not of a numeric address) waits this long first, as behind a
    // resolver that does not answer, or until the hook is set back to 0; each such lookup counts in
    // nameLookupsDelayed when its wait begins.
    std::atomic<int> nameLookupDelayMs{0};
    std::atomic<int> nameLookupsDelayed{0};
    // Likewise for every key derivation of an ID's password, as on a slow machine.
    std::atomic<int> keyDerivationDelayMs{0};
    std::atomic<int> keyDerivationsDelayed{0};
    // Likewise for every file the window stores for a document, as on a slow disk.
    std::atomic<int> fileStoreDelayMs{0};
    std::atomic<int> fileStoresDelayed{0};
    // Likewise for every list that reads its revisions beside it, between the moment its own read
    // transaction has read and the one its companion connection begins, so that a test can commit
    // in between.
    std::atomic<int> listCompanionDelayMs{0};
    std::atomic<int> listCompanionsDelayed{0};
    // Likewise for every commit that may carry the token of the list of all documents over it, between
    // the commit and the look at whether another connection committed since.
    std::atomic<int> allListCarryDelayMs{0};
    std::atomic<int> allListCarriesDelayed{0};
};

// The process's hooks, all off until a test switches them on.
TestHooks& ActiveTestHooks();

// Waits as a delay hook says: counts the wait in `delayed`, then sleeps for `delayMs` or until the
// hook is set back to 0. Returns at once while the hook is 0.
void WaitForDelayHook(const std::atomic<int>& delayMs, std::atomic<int>& delayed);

// Set to a non-empty value in the environment of a program a test starts, it switches on
// blobWriteFails there.
inline constexpr const char* kTestBlobWriteFailsVariable = "TOVIX_TEST_BLOB_WRITE_FAILS";
// Likewise for pauseAfterEachBatch.
inline constexpr const char* kTestPauseAfterEachBatchVariable = "TOVIX_TEST_PAUSE_AFTER_EACH_BATCH";

// Switches on the hooks the environment names; the tests' build of the program calls it once.
void TestHooksFromEnvironment();
