// The settings file of a first start, and the common beginning and the log callbacks of the command-line
// modes. A first start in a folder that cannot be written must not stop the program, so every failure
// of the settings file is a log line only.
#include "headless/HeadlessSupport.h"

#include "core/BlockedIdentities.h"
#include "core/CommandLine.h"
#include "core/IdFile.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Program.h"
#include "core/SettingsKeys.h"
#include "core/Uuid.h"

#include <exception>

#include <SDL_log.h>

// volatile sig_atomic_t is the type the language lets a signal handler write while the waiting
// loop of Serve reads it without a lock.
volatile std::sig_atomic_t StopRequested = 0;

void OnStopSignal(int)
{
    StopRequested = 1;
}

void ImportProgressLog(const std::string& text)
{
    SDL_Log("Import: %s", text.c_str());
}

void ReplicationProgressLog(const std::string& text)
{
    SDL_Log("Replikation: %s", text.c_str());
}

void ServeLogCallback(const std::string& text)
{
    SDL_Log("Netz: %s", text.c_str());
}

bool LoadCliIdentity(const CommandLine& commandLine, const std::string& settingsFile, const IniFile& settings,
                     Identity& identity)
{
    // --id wins over the settings, so an ID can be loaded even when there is no settings file
    // path.
    const std::string path = commandLine.hasOption("id")
                                 ? AbsolutePath(commandLine.option("id"))
                                 : IdentityFilePath(settingsFile, settings.get(kSectionIdentity, "File"));
    if (path.empty()) {
        SDL_Log("ID nicht geladen: %s", "kein Benutzerordner");
        return false;
    }
    bool created = false;
    std::string error;
    if (!Identity::loadOrCreate(path, DefaultIdentityName(), identity, created, error)) {
        SDL_Log("ID nicht geladen: %s", error.c_str());
        return false;
    }
    if (!identity.fileWarning.empty()) {
        SDL_Log("%s", identity.fileWarning.c_str());
    }
    SDL_Log("ID %s: %s (%s)", created ? "angelegt" : "geladen", identity.name.c_str(),
            Fingerprint(identity.publicKey).c_str());
    // Checked after the log line, so the user sees which ID is locked. The caller gets false
    // although identity is already filled, and must not go on with it.
    if (!identity.isUnlocked()) {
        SDL_Log("Die ID ist mit einem Passwort geschützt; ohne Fenster keine Abfrage");
        return false;
    }
    // Installed only once the ID is usable; each failure above returns before the process-wide set
    // is replaced.
    BlockedIdentities::install(BlockedIdentities::read(settings));
    return true;
}

bool StartHeadlessMode(const CommandLine& commandLine, std::string& settingsFile, IniFile& settings, Identity& identity)
{
    settingsFile = SettingsFilePath(commandLine);
    // Comes before the load, so that a first start already runs with the defaults just written.
    // With an empty path nothing is written or loaded, and the ID can still come from --id.
    CreateDefaultSettings(settingsFile);
    if (!settingsFile.empty()) {
        settings.load(settingsFile);
    }
    return LoadCliIdentity(commandLine, settingsFile, settings, identity);
}

void CreateDefaultSettings(const std::string& settingsFile)
{
    if (settingsFile.empty() || PathExists(settingsFile)) {
        return;
    }
    try {
        const std::string folder = PathToUtf8(Utf8ToPath(settingsFile).parent_path());
        // A real file is written and removed, because permission bits alone do not reveal a file
        // system mounted read-only. The random name keeps the probe from overwriting an existing
        // file or meeting that of another start at the same time.
        const std::string probe = PathToUtf8(Utf8ToPath(folder) / (".tovix-" + Uuid::random().toString()));
        if (FILE* file = OpenFile(probe, "wb")) {
            std::fclose(file);
            RemoveFile(probe);
        } else {
            SDL_Log("Verzeichnis nicht beschreibbar, Einstellungen werden nicht gespeichert: %s", folder.c_str());
            return;
        }
        // Checked again under the settings lock: another process may have created the file meanwhile.
        IniFile settings;
        // Tells a file made here from one another process made first; in the second case the
        // update can succeed while created stays false, and nothing is logged.
        bool created = false;
        std::string error;
        const bool saved = settings.update(
            settingsFile,
            [&](IniFile& current) {
                if (!PathExists(settingsFile)) {
                    current.parse(kDefaultSettingsText);
                    created = true;
                }
            },
            error);
        if (saved && created) {
            SDL_Log("Einstellungen angelegt: %s", settingsFile.c_str());
        } else if (!saved) {
            SDL_Log("Einstellungen nicht angelegt: %s", error.c_str());
        }
    } catch (const std::exception& e) {
        SDL_Log("Einstellungen nicht angelegt: %s", e.what());
    }
}
