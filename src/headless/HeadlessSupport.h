// What the start of the program shares without a window: the settings file of a first start (also
// written by the windowed start), and for the command-line modes their common beginning (settings file
// and ID), the log lines of their progress callbacks and the stop request of a running server. The ID
// cannot be unlocked here, since there is no window to ask for the password.
#pragma once

#include <csignal>
#include <string>

class CommandLine;
class Identity;
class IniFile;

// 0 at start; set to 1 by OnStopSignal and never reset. Read by the waiting server mode.
extern volatile std::sig_atomic_t StopRequested;

// Signal handler for SIGINT and SIGTERM: sets StopRequested, nothing else.
void OnStopSignal(int signalNumber);

// Progress callbacks: each logs one line with its prefix.
void ImportProgressLog(const std::string& text);      // "Import: %s"
void ReplicationProgressLog(const std::string& text); // "Replikation: %s"
void ServeLogCallback(const std::string& text);       // "Netz: %s"

// Loads the ID for a command-line mode: the absolute --id value, else IdentityFilePath of the settings
// file and [Identity] File; a missing file is created with a new ID named DefaultIdentityName. Logs
// "ID angelegt|geladen: name (fingerprint)". Fails (and logs why) without an ID path, when the file
// cannot be read or created, and for a password-protected ID. On success the blocked IDs of the
// settings become the process-wide set.
bool LoadCliIdentity(const CommandLine& commandLine, const std::string& settingsFile, const IniFile& settings,
                     Identity& identity);

// The beginning that the import, replication and server modes share: the settings file path, the
// default settings on first start, the settings loaded (a failed load leaves them empty), then
// LoadCliIdentity. False when the ID could not be had; the mode then ends with 1.
bool StartHeadlessMode(const CommandLine& commandLine, std::string& settingsFile, IniFile& settings,
                       Identity& identity);

// Writes the default settings when the path is not empty and nothing exists there yet, after probing
// that its folder is writable. Reports only through the log: "Einstellungen angelegt: %s",
// "Einstellungen nicht angelegt: %s" or "Verzeichnis nicht beschreibbar, Einstellungen werden nicht
// gespeichert: %s".
void CreateDefaultSettings(const std::string& settingsFile);
