// Entry point: the process's own argument vector (UTF-8 on this platform) goes to the start-up, whose
// result is the exit code; the build stamp is made with each build of the program.
#include "app/BuildStamp.h"
#include "app/StartUp.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv, kBuildStamp);
}
