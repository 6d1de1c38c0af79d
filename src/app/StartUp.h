// The program's start: command line, usage text, log file, version line and library self-test, then
// exactly one command-line mode or the windowed program. Its result is the process exit code: 0 done,
// 1 failed, 2 invalid call. The argument vector is the process's own and already UTF-8 here.
#pragma once

#include <filesystem>

// The text printed for --help and after a wrong option, in German as the program speaks.
extern const char* const kUsageText;

// The whole start-up sequence; returns the exit code. `buildStamp` (YYYYMMDDhhmmss) is the program's
// own, made when it was built, and named in the version line.
int RunProgram(int argc, char** argv, const char* buildStamp);

// The folder that holds the running program file; empty when the system does not tell.
std::filesystem::path ExeDirectory();

// "demo/rundgang.demo" beside the program, else two folders further up, lexically normalised; empty
// when neither is a regular file.
std::filesystem::path FindTestScreenplay(const std::filesystem::path& programFolder);
