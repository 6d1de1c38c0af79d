// The process's test hooks and their switches in the environment.
#include "core/TestHooks.h"

#include <cstdlib>

TestHooks& ActiveTestHooks()
{
    static TestHooks hooks;
    return hooks;
}

namespace {

bool Switched(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

void TestHooksFromEnvironment()
{
    ActiveTestHooks().blobWriteFails = Switched(kTestBlobWriteFailsVariable);
    ActiveTestHooks().pauseAfterEachBatch = Switched(kTestPauseAfterEachBatchVariable);
}
