// The program as the tests that fake faults start it: it takes the test switches from its environment
// before the start. The shipped program is the same but for this one call, so it never reads them.
#include "app/BuildStamp.h"
#include "app/StartUp.h"
#include "core/TestHooks.h"

int main(int argc, char** argv)
{
    TestHooksFromEnvironment();
    return RunProgram(argc, argv, kBuildStamp);
}
