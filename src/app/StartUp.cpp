// The start-up sequence up to the choice between a command-line mode and the windowed program. Only
// the usage text is printed before the log is set up; everything after it is logged.
#include "app/StartUp.h"

#include "app/GraphicalStart.h"
#include "app/Log.h"
#include "app/SelfTest.h"
#include "core/CommandLine.h"
#include "core/ProcessProtection.h"
#include "core/Program.h"
#include "headless/HeadlessModes.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <system_error>

#include <SDL_log.h>

const char* const kUsageText =
    "Aufruf: tovix [DATEI.kb] --log LOGDATEI --testmode --window-size BREITExHOEHE|fullscreen\n"
    "              --demo DREHBUCH --demo-speed FAKTOR --settings DATEI.ini --id DATEI.id\n"
    "        tovix --replicate DATEI.kb [ANDERE.kb]\n"
    "        tovix --replicate tovix://RECHNER[:PORT]\n"
    "        tovix --import MANIFEST.json NEU.kb\n"
    "        tovix --serve [--port N] [--listen ADRESSE]\n"
    "        tovix --discover\n"
    "  DATEI.kb    öffnet diese Datenbank (sonst die zuletzt geöffnete)\n"
    "  --log       schreibt alle Meldungen in diese Datei\n"
    "  --settings  Einstellungsdatei (Vorgabe: tovix.ini im aktuellen Ordner, dort\n"
    "              angelegt, wenn sie fehlt; ein Drehbuch nutzt nur eine angegebene)\n"
    "  --id        ID-Datei (angelegt, wenn sie fehlt; Vorgabe: default.id neben den\n"
    "              Einstellungen, bei einem Drehbuch eine neue nur im Speicher)\n"
    "  --replicate repliziert DATEI.kb mit ANDERE.kb (oder mit allen ihren Partnern);\n"
    "              tovix://RECHNER repliziert das Tovix-Verzeichnis mit diesem Rechner\n"
    "  --serve     bietet das Tovix-Verzeichnis im Netz an, bis Strg+C ([Network] Port=,\n"
    "              Vorgabe auto: 7777, wenn belegt 7778, dann 7779); nur IDs unter\n"
    "              [NetGrants] dürfen replizieren\n"
    "  --import    legt NEU.kb aus einem Import-Manifest an (scripts/import-*.py,\n"
    "              doc/import.md), signiert mit der ID; überschreibt nie eine Datei\n"
    "  --discover  listet die Tovix-Instanzen im lokalen Netz, die im Netz anbieten\n"
    "              (Rechner, Computer, ID, Fingerabdruck; UDP-Broadcast)\n"
    "  --testmode  spielt demo/rundgang.demo (oder --demo) ab und endet\n"
    "Rückgabewert: 0 = erledigt (im Testmodus: zu Ende gespielt), 1 = fehlgeschlagen,\n"
    "              2 = falscher Aufruf\n";

namespace {

volatile std::sig_atomic_t FileSizeLimitReached = 0;

// Without this handler the file-size limit (ulimit -f) would kill the process silently in the middle of
// a write. With it the write fails with EFBIG like a full disk, the operation reports its error, and
// the run ends with a word about the limit.
void OnFileSizeLimit(int)
{
    FileSizeLimitReached = 1;
}

// Every name the start and the modes read; an option outside it is a typing error that would otherwise
// start the window or a mode with the option silently ignored.
const char* const kKnownNames[] = {"help",     "testmode", "log",         "demo",      "demo-speed",
                                   "settings", "id",       "window-size", "replicate", "discover",
                                   "import",   "serve",    "port",        "listen"};

// The first argument that names no known flag or option, or null.
const char* UnknownOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            continue;
        }
        const char* name = argv[i] + 2;
        const bool known = std::any_of(std::begin(kKnownNames), std::end(kKnownNames),
                                       [name](const char* knownName) { return std::strcmp(name, knownName) == 0; });
        if (!known) {
            return argv[i];
        }
    }
    return nullptr;
}

bool Given(const CommandLine& commandLine, const char* name)
{
    return commandLine.hasFlag(name) || commandLine.hasOption(name);
}

int RunStartUp(int argc, char** argv, const char* buildStamp)
{
    const CommandLine commandLine(argc, argv);
    RememberStartDirectory();
    if (commandLine.hasFlag("help")) {
        std::fputs(kUsageText, stdout);
        std::fflush(stdout);
        return kExitDone;
    }
    // Answered where the call was typed, before any log file is touched, as the usage request is.
    if (const char* unknown = UnknownOption(argc, argv)) {
        std::fprintf(stderr, "Unbekannte Option \"%s\"\n%s", unknown, kUsageText);
        std::fflush(stderr);
        return kExitInvalidCall;
    }
    const bool testMode = commandLine.hasFlag("testmode");
    const std::string logFile = commandLine.option("log");
    if (!logFile.empty()) {
        RedirectLog(logFile);
    }
    SDL_Log("%s, Build %s", kVersionText, buildStamp);
    std::string error;
    if (!SelfTest(error)) {
        SDL_Log("Bibliotheken: %s", error.c_str());
        return kExitFailed;
    }
    SDL_Log("%s", LibraryVersions().c_str());

    if (Given(commandLine, "replicate")) {
        return Replicate(commandLine);
    }
    if (Given(commandLine, "discover") || Given(commandLine, "import")) {
        return Given(commandLine, "import") ? Import(commandLine) : Discover();
    }
    if (Given(commandLine, "serve")) {
        return Serve(commandLine);
    }
    return RunGraphicalStart(commandLine, argc, argv, testMode);
}

} // namespace

int RunProgram(int argc, char** argv, const char* buildStamp)
{
    // Before the first secret is read and the first file made.
    std::string protectionError;
    if (!DisableCoreDumps(protectionError)) {
        SDL_Log("%s", protectionError.c_str());
    }
    RestrictNewFilesToOwner();
    // No exception may end the program without a word: what escapes the start-up is logged as a
    // failure.
    // The character type of the user's environment lets the X11 layer convert window titles to UTF-8
    // properties; the other categories stay "C", so numbers are written and read as the files expect.
    std::setlocale(LC_CTYPE, "");
    std::signal(SIGXFSZ, OnFileSizeLimit);
    int exitCode = kExitFailed;
    try {
        exitCode = RunStartUp(argc, argv, buildStamp);
    } catch (const std::exception& e) {
        SDL_Log("Fehler: %s", e.what());
    }
    if (FileSizeLimitReached != 0) {
        SDL_Log("Abgebrochen: Die Grenze für die Dateigröße (ulimit -f) ist erreicht");
        return kExitFailed;
    }
    return exitCode;
}

std::filesystem::path ExeDirectory()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::path();
    }
    return program.parent_path();
}

std::filesystem::path FindTestScreenplay(const std::filesystem::path& programFolder)
{
    const std::filesystem::path candidates[] = {
        programFolder / "demo" / "rundgang.demo",
        programFolder / ".." / ".." / "demo" / "rundgang.demo",
    };
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.lexically_normal();
        }
    }
    return std::filesystem::path();
}
