// The start of the windowed program: screenplay and database argument, the program folder as working
// directory, the checks of the window-size and screenplay options, settings and ID. This build has no
// window yet: the start ends with exit code 2 where the window would open.
#pragma once

class CommandLine;

// Runs the windowed start after the mode dispatch; returns the exit code.
int RunGraphicalStart(const CommandLine& commandLine, int argc, char** argv, bool testMode);
