// The start of the windowed program: screenplay and database argument, the program folder as working
// directory, the main window with its window size and screenplay player, the screenplay's own folder,
// settings, ID and start database, then the run, and the exit code from how it ended.
#pragma once

class CommandLine;

// Runs the windowed start after the mode dispatch; returns the exit code.
int RunGraphicalStart(const CommandLine& commandLine, int argc, char** argv, bool testMode);
