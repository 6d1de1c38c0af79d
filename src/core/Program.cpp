// Version text, launch directory and where the settings file lives.
#include "core/Program.h"

#include "core/CommandLine.h"
#include "core/Paths.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

// Written only by RememberStartDirectory and read without a lock, so that call has to come before
// any other thread asks for the path.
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
    // A failed query also clears a value remembered by an earlier call.
    launchDirectory = error ? std::string() : PathToUtf8(current);
}

std::string StartDirectory()
{
    return launchDirectory;
}

std::string SettingsFilePath(const CommandLine& commandLine)
{
    // The option is looked at first, so it works even when the launch directory is unknown.
    if (commandLine.hasOption("settings")) {
        return AbsolutePath(commandLine.option("settings"));
    }
    if (!launchDirectory.empty()) {
        // Only a launch from the root ends in a slash: "/" gives "/tovix.ini", while "/srv/a"
        // needs the separator added.
        const bool endsInSeparator = launchDirectory.back() == '/';
        return launchDirectory + (endsInSeparator ? "" : "/") + kDefaultSettingsFileName;
    }
    // A bare file name would be resolved against whatever the working directory is by then, so the
    // result stays empty.
    return std::string();
}
