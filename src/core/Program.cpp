// Version text, launch directory and the settings file of a first start. A first start in a folder
// that cannot be written must not stop the program, so every failure here is a log line only.
#include "core/Program.h"

#include "core/CommandLine.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Uuid.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <SDL_log.h>

namespace {

std::string launchDirectory;

} // namespace

const char* const kDefaultSettingsText = "; Tovix-Einstellungen, beim ersten Start hier angelegt.\n"
                                         "; Folder: Tovix-Verzeichnis (Replikation übers Netz), . = dieser Ordner.\n"
                                         "[KnowledgeBase]\n"
                                         "Folder=.\n"
                                         "; Port: auto = 7777, belegt 7778, dann 7779; oder eine feste Nummer.\n"
                                         "[Network]\n"
                                         "Port=auto\n";

std::string ProgramString()
{
    return kVersionText;
}

void RememberStartDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    launchDirectory = error ? std::string() : PathToUtf8(current);
}

std::string StartDirectory()
{
    return launchDirectory;
}

std::string SettingsFilePath(const CommandLine& commandLine)
{
    if (commandLine.hasOption("settings")) {
        return AbsolutePath(commandLine.option("settings"));
    }
    if (!launchDirectory.empty()) {
        const bool endsInSeparator = launchDirectory.back() == '/';
        return launchDirectory + (endsInSeparator ? "" : "/") + kDefaultSettingsFileName;
    }
    return std::string();
}

void CreateDefaultSettings(const std::string& settingsFile)
{
    if (settingsFile.empty() || PathExists(settingsFile)) {
        return;
    }
    try {
        const std::string folder = PathToUtf8(Utf8ToPath(settingsFile).parent_path());
        const std::string probe = PathToUtf8(Utf8ToPath(folder) / (".tovix-" + Uuid::random().toString()));
        if (FILE* file = OpenFile(probe, "wb")) {
            std::fclose(file);
            RemoveFile(probe);
        } else {
            SDL_Log("Verzeichnis nicht beschreibbar, Einstellungen werden nicht gespeichert: %s", folder.c_str());
            return;
        }
        IniFile settings;
        settings.parse(kDefaultSettingsText);
        std::string error;
        if (settings.save(settingsFile, error)) {
            SDL_Log("Einstellungen angelegt: %s", settingsFile.c_str());
        } else {
            SDL_Log("Einstellungen nicht angelegt: %s", error.c_str());
        }
    } catch (const std::exception& e) {
        SDL_Log("Einstellungen nicht angelegt: %s", e.what());
    }
}
