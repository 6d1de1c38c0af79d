// The process's test hooks and their switches in the environment.
#include "core/TestHooks.h"

#include <cstdlib>

TestHooks& ActiveTestHooks()
{
    static TestHooks hooks;
    return hooks;
}

void TestHooksFromEnvironment()
{
    const char* blobWriteFails = std::getenv(kTestBlobWriteFailsVariable);
    ActiveTestHooks().blobWriteFails = blobWriteFails != nullptr && *blobWriteFails != '\0';
}
