// The windowed start. The command line is judged before a window opens (window size, screenplay,
// speed), so a wrong call ends with exit code 2 and its reason also where no display is at hand; then
// the main window runs until the program ends, and a test run's exit code says whether its screenplay
// played to the end.
#include "app/GraphicalStart.h"

#include "app/StartUp.h"
#include "core/CommandLine.h"
#include "core/IdFile.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Program.h"
#include "core/Uuid.h"
#include "gui/DemoPlayer.h"
#include "gui/GuiEngine.h"
#include "gui/ZumbraError.h"
#include "headless/HeadlessSupport.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PlaintextCopies.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <SDL_hints.h>
#include <SDL_log.h>
#include <SDL_video.h>

namespace {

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
        if (i + 1 >= argc || !zumbra::ParseWindowSize(argv[i + 1], width, height, fullscreen)) {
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

// The run's own folder for the files its screenplay makes; empty when it cannot be made.
std::filesystem::path MakeScreenplayFolder()
{
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path(error) / ("tovix-demo-" + Uuid::random().toString());
    if (error || !std::filesystem::create_directories(folder, error) || error) {
        return std::filesystem::path();
    }
    return folder;
}

// Where the run ends: the player's state decides a test run.
int ExitCodeOfRun(const zumbra::DemoPlayer& player, bool testMode)
{
    if (player.state == zumbra::DemoPlayer::kFailed) {
        return kExitFailed;
    }
    if (!testMode) {
        return kExitDone;
    }
    if (player.state == zumbra::DemoPlayer::kFinished) {
        SDL_Log("Testmodus: %s", "bestanden");
        return kExitDone;
    }
    SDL_Log("Testmodus: %s", "nicht zu Ende gespielt");
    return kExitFailed;
}

// The files the window starts with, as absolute paths: the working directory changes to the program's
// folder before the window opens, so what the user named relative to where they started is resolved
// first.
struct StartFiles
{
    std::string screenplay;
    std::string database;
    std::string settings;
    // Empty when not given: the settings decide.
    std::string identity;
};

int RunWindow(const CommandLine& commandLine, int argc, char** argv, bool testMode, const StartFiles& files)
{
    const std::string& screenplay = files.screenplay;
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>();
    } catch (const std::runtime_error& e) {
        SDL_Log("Kein Fenster: %s (ist eine grafische Anzeige da?)", e.what());
        return kExitInvalidCall;
    } catch (const zumbra::GuiEngine::Error&) {
        SDL_Log("Kein Fenster: die Schriftbibliothek startet nicht");
        return kExitFailed;
    }
    // Without a display SDL settles for a driver that draws into memory, and a window nobody can see
    // would run until it is killed; such a driver serves only who asks for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver))) {
        window.reset();
        SDL_Log("Kein Fenster: keine Anzeige erreichbar (ist eine grafische Anzeige da?)");
        return kExitInvalidCall;
    }
    if (!window->takeWindowSizeOption(&argc, argv)) {
        return kExitInvalidCall;
    }
    // The player outlives the window, which only points to it.
    auto player = std::make_unique<zumbra::DemoPlayer>(window.get());
    const auto endWith = [&](int code) {
        window.reset();
        return code;
    };
    if (!screenplay.empty()) {
        if (!player->loadScreenplay(screenplay)) {
            SDL_Log("%s", player->error.c_str());
            return endWith(kExitInvalidCall);
        }
        if (commandLine.hasOption("demo-speed")) {
            player->speed = ParseDemoSpeed(commandLine.option("demo-speed"));
        }
        window->demoPlayer = player.get();
        window->quitWhenScreenplayStops = testMode;
    }
    std::filesystem::path screenplayFolder;
    if (!screenplay.empty()) {
        screenplayFolder = MakeScreenplayFolder();
        window->useScreenplayFolder(PathToUtf8(screenplayFolder));
    }

    // Plaintext copies that a killed or crashed run could not remove go before this run makes its own.
    RemoveCopiesOfEndedRuns();
    CreateDefaultSettings(files.settings);
    if (!files.settings.empty()) {
        window->loadSettings(files.settings);
    }
    window->loadIdentity(!files.identity.empty() ? files.identity : window->identityFilePath());
    window->openStartDatabase(files.database, files.database.empty() && !files.settings.empty());
    window->run();
    window.reset();
    if (!screenplayFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(screenplayFolder, ignored);
    }
    return ExitCodeOfRun(*player, testMode);
}

} // namespace

int RunGraphicalStart(const CommandLine& commandLine, int argc, char** argv, bool testMode)
{
    const std::filesystem::path programFolder = ExeDirectory();
    const std::string programFolderText = PathToUtf8(programFolder);

    StartFiles files;
    std::string& screenplay = files.screenplay;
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
    if (positional.size() == 1) {
        files.database = AbsolutePath(positional[0]);
        if (!PathExists(files.database)) {
            SDL_Log("Datenbank nicht gefunden: \"%s\"", positional[0].c_str());
            return kExitInvalidCall;
        }
    }
    // A screenplay run keeps its hands off the user's settings unless it is given a settings file.
    if (commandLine.hasOption("settings") || screenplay.empty()) {
        files.settings = SettingsFilePath(commandLine);
    }
    if (commandLine.hasOption("id")) {
        files.identity = AbsolutePath(commandLine.option("id"));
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

    try {
        return RunWindow(commandLine, argc, argv, testMode, files);
    } catch (const zumbra::Error& e) {
        SDL_Log("Fehler: %s", e.text().c_str());
        return kExitFailed;
    }
}
