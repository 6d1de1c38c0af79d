// The windowed start as far as it needs no window. The toolkit and the screenplay player are not part
// of this build, so the checks they make on the command line (window size, screenplay, speed) are made
// here, in the order the window would make them, and judge a call the same way; the run then ends with
// exit code 2 where the window would open.
#include "app/GraphicalStart.h"

#include "app/StartUp.h"
#include "core/CommandLine.h"
#include "core/IdFile.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Program.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <SDL_log.h>

namespace {

bool ParseWindowSize(const std::string& value, int& width, int& height, bool& fullscreen)
{
    if (value == "fullscreen") {
        width = 0;
        height = 0;
        fullscreen = true;
        return true;
    }
    if (value.find_first_not_of("0123456789x") != std::string::npos) {
        return false;
    }
    const char* end = value.data() + value.size();
    int w = 0;
    int h = 0;
    const auto first = std::from_chars(value.data(), end, w);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != 'x') {
        return false;
    }
    const auto second = std::from_chars(first.ptr + 1, end, h);
    if (second.ec != std::errc() || second.ptr != end || w < 1 || w > 8192 || h < 1 || h > 8192) {
        return false;
    }
    width = w;
    height = h;
    fullscreen = false;
    return true;
}

// The raw arguments are read, as the window reads them: "--window-size" takes the next argument as its
// value whatever it looks like.
bool CheckWindowSizeOption(int argc, char** argv)
{
    bool seen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window-size") != 0) {
            continue;
        }
        if (seen) {
            SDL_Log("--window-size darf nur einmal angegeben werden");
            return false;
        }
        seen = true;
        int width = 0;
        int height = 0;
        bool fullscreen = false;
        if (i + 1 >= argc || !ParseWindowSize(argv[i + 1], width, height, fullscreen)) {
            SDL_Log("--window-size braucht BREITExHOEHE (1 bis 8192) oder fullscreen");
            return false;
        }
        ++i;
    }
    return true;
}

double ParseDemoSpeed(const std::string& text)
{
    std::size_t start = 0;
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
        negative = text[start] == '-';
        ++start;
    }
    if (start >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[start])) || text[start] == '.')) {
        return 0;
    }
    double value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

bool ScreenplayReadable(const std::string& path)
{
    if (FileSize(path) < 0) {
        return false;
    }
    UniqueFile file(OpenFile(path, "rb"));
    return file != nullptr;
}

void LoadStartIdentity(const std::string& path)
{
    Identity identity;
    std::string error;
    if (path.empty()) {
        if (Identity::create(DefaultIdentityName(), identity, error)) {
            SDL_Log("ID nur im Speicher (Drehbuch)");
        } else {
            SDL_Log("ID nicht geladen: %s", error.c_str());
        }
        return;
    }
    bool created = false;
    if (!Identity::loadOrCreate(path, DefaultIdentityName(), identity, created, error)) {
        SDL_Log("ID nicht geladen: %s", error.c_str());
        return;
    }
    SDL_Log("ID %s: %s (%s)", created ? "angelegt" : "geladen", identity.name.c_str(),
            Fingerprint(identity.publicKey).c_str());
}

} // namespace

int RunGraphicalStart(const CommandLine& commandLine, int argc, char** argv, bool testMode)
{
    const std::filesystem::path programFolder = ExeDirectory();
    const std::string programFolderText = PathToUtf8(programFolder);

    std::string screenplay;
    if (commandLine.hasOption("demo")) {
        screenplay = AbsolutePath(commandLine.option("demo"));
    } else if (testMode) {
        screenplay = PathToUtf8(FindTestScreenplay(programFolder));
        if (screenplay.empty()) {
            SDL_Log("--testmode: demo/rundgang.demo nicht gefunden (neben %s)", programFolderText.c_str());
            return kExitInvalidCall;
        }
    }

    const std::vector<std::string>& positional = commandLine.positional();
    if (positional.size() > 1) {
        SDL_Log("Unbekanntes Argument \"%s\"", positional[1].c_str());
        return kExitInvalidCall;
    }
    std::string databasePath;
    if (positional.size() == 1) {
        databasePath = AbsolutePath(positional[0]);
        if (!PathExists(databasePath)) {
            SDL_Log("Datenbank nicht gefunden: \"%s\"", positional[0].c_str());
            return kExitInvalidCall;
        }
    }

    if (!programFolder.empty()) {
        std::error_code error;
        std::filesystem::current_path(programFolder, error);
        if (error) {
            SDL_Log("Kann nicht nach %s wechseln: %s", programFolderText.c_str(), error.message().c_str());
        }
    }
    if (testMode) {
        SDL_Log("Testmodus: Drehbuch %s", screenplay.c_str());
    }

    if (!CheckWindowSizeOption(argc, argv)) {
        return kExitInvalidCall;
    }
    if (!screenplay.empty()) {
        if (!ScreenplayReadable(screenplay)) {
            SDL_Log("%s", ("Drehbuch nicht lesbar: " + screenplay).c_str());
            return kExitInvalidCall;
        }
        if (commandLine.hasOption("demo-speed") && !(ParseDemoSpeed(commandLine.option("demo-speed")) > 0)) {
            SDL_Log("--demo-speed braucht einen positiven Faktor");
            return kExitInvalidCall;
        }
    }

    // A screenplay run keeps its hands off the user's settings unless it is given a settings file.
    const std::string settingsFile =
        commandLine.hasOption("settings") || screenplay.empty() ? SettingsFilePath(commandLine) : std::string();
    CreateDefaultSettings(settingsFile);
    IniFile settings;
    if (!settingsFile.empty() && !settings.load(settingsFile)) {
        SDL_Log("Einstellungen nicht lesbar: %s", settingsFile.c_str());
    }
    LoadStartIdentity(commandLine.hasOption("id") ? AbsolutePath(commandLine.option("id"))
                                                  : IdentityFilePath(settingsFile, settings.get("Identity", "File")));

    SDL_Log("Keine grafische Oberfläche in diesem Programmstand: das Fenster wird nicht geöffnet");
    return kExitInvalidCall;
}
