// A process that has switched core dumps off leaves no core file when it crashes, whatever core limit
// it was started with.
#include "core/ProcessProtection.h"

#include "core/CoreFiles.h"
#include "core/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessProtection, ACrashAfterDisablingCoreDumpsLeavesNoCoreFile)
{
    ScratchFolder control;
    if (!CrashesWriteCoreFilesHere(control.path())) {
        GTEST_SKIP() << "this machine writes no core files into the working folder";
    }
    ScratchFolder folder;
    ASSERT_TRUE(CrashChildIn(folder.path(), [] {
        std::string error;
        if (!DisableCoreDumps(error)) {
            _exit(5);
        }
    }));
    EXPECT_FALSE(HasCoreFile(folder.path()));
}

} // namespace
