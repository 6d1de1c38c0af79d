// Log output into a file for "--log <logfile>": SDL's log lines and standard output go to the file,
// each log line stamped with local time, milliseconds and the priority name.
#pragma once

#include <cstdio>
#include <string>

#include <SDL_log.h>

// Empties or creates the file, points standard output and standard error at it and, when both could
// be pointed there, makes LogOutput SDL's log output. A file that cannot be created changes nothing.
void RedirectLog(const std::string& path);

// SDL's log output callback: one line "YYYY-MM-DD HH:MM:SS.mmm PRIORITY: message" on standard error,
// flushed at once. The category is ignored.
void LogOutput(void* userData, int category, SDL_LogPriority priority, const char* message);

// "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL" for SDL's priorities 1 to 6; "" otherwise.
const char* LogPriorityName(int priority);

// Writes "%s.%03d %s: %s\n" of the four values in one formatted write.
void WriteLogLine(FILE* stream, const char* dateTime, int milliseconds, const char* priorityName, const char* message);
