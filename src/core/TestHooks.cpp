// The process's test hooks and their switches in the environment.
#include "core/TestHooks.h"

#include <chrono>
#include <cstdlib>
#include <thread>

// The object is built on the first call, which C++ makes safe between threads. Its members are
// atomic, so hooks can be switched while workers read them.
TestHooks& ActiveTestHooks()
{
    static TestHooks hooks;
    return hooks;
}

void WaitForDelayHook(const std::atomic<int>& delayMs, std::atomic<int>& delayed)
{
    const int delay = delayMs.load();
    if (delay <= 0) {
        return;
    }
    // Counted before the sleep, so a test that sees the counter rise knows the wait has begun.
    ++delayed;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    // Sleeping in 10 ms slices lets a reset to 0 end the wait early; another positive value does
    // not move the deadline.
    while (delayMs.load() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

bool Switched(const char* variable)
{
    const char* value = std::getenv(variable);
    // Only emptiness counts: "0" switches a hook on too.
    return value != nullptr && *value != '\0';
}

} // namespace

void TestHooksFromEnvironment()
{
    ActiveTestHooks().blobWriteFails = Switched(kTestBlobWriteFailsVariable);
    ActiveTestHooks().pauseAfterEachBatch = Switched(kTestPauseAfterEachBatchVariable);
}
