// What the program calls itself and where its settings file lives at start. The start-up, the headless
// modes and the network code all announce the same version text and find the same settings file, so
// both are kept here, below every folder that needs them.
#pragma once

#include <string>

class CommandLine;

inline constexpr const char* kVersionText = "Tovix 0.0.1";
inline constexpr const char* kDefaultSettingsFileName = "tovix.ini";

// Exit codes of the program and of every command-line mode.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitInvalidCall = 2;

// The settings file written on first start: seven lines, UTF-8, each ended by a line feed.
extern const char* const kDefaultSettingsText;

// The program text announced to peers in hellos and LAN answers: the version text.
std::string ProgramString();

// Remembers the working directory at launch; called once by the start-up before the working
// directory changes. An error leaves it empty.
void RememberStartDirectory();
// The remembered launch directory (UTF-8), empty before RememberStartDirectory or after an error.
std::string StartDirectory();

// The settings file: the absolute value of --settings when given, else "tovix.ini" in the launch
// directory, else empty (no settings file).
std::string SettingsFilePath(const CommandLine& commandLine);
