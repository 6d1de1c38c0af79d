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

#include <csignal>
#include <cstdio>
#include <exception>
#include <system_error>

#include <SDL_log.h>

const char* const kUsageText = "Usage: tovix [file.kb] --log <logfile> --testmode --window-size <WxH|fullscreen>\n"
                               "             --demo <screenplay> --demo-speed <factor> --settings <file.ini>\n"
                               "             --id <file.id>\n"
                               "       tovix --replicate <file.kb> [<other.kb>]\n"
                               "       tovix --import <manifest.json> <new.kb>\n"
                               "       tovix --replicate tovix://<host>[:<port>]\n"
                               "       tovix --serve [--port <n>] [--listen <address>]\n"
                               "       tovix --discover\n"
                               "  file.kb     opens this knowledge base (else the one opened last)\n"
                               "  --settings  settings file (default: tovix.ini in the current directory,\n"
                               "              created there if missing; screenplays use none unless given)\n"
                               "  --id        identity file (created if missing; default: default.id\n"
                               "              next to the settings, screenplays: a new one in memory)\n"
                               "  --replicate replicates file.kb with other.kb (or all its partners)\n"
                               "              without a window: 0 = done, 1 = failed, 2 = invalid call;\n"
                               "              tovix://host replicates the Tovix folder with that computer\n"
                               "  --serve     offers the Tovix folder on the network ([Network] Port=,\n"
                               "              default auto: 7777, if taken 7778, then 7779)\n"
                               "              until Ctrl+C; only identities in [NetGrants] may connect\n"
                               "  --import    creates new.kb from an import manifest (scripts/import-*.py,\n"
                               "              doc/import.md), signed with the identity; never overwrites\n"
                               "  --discover  lists Tovix instances in the LAN that offer on the network\n"
                               "              (host, computer, identity, fingerprint; UDP broadcast)\n"
                               "  --testmode  plays demo/rundgang.demo (or --demo) and exits:\n"
                               "              0 = played to the end, 1 = failed, 2 = invalid call\n";

namespace {

volatile std::sig_atomic_t FileSizeLimitReached = 0;

// Without this handler the file-size limit (ulimit -f) would kill the process silently in the middle of
// a write. With it the write fails with EFBIG like a full disk, the operation reports its error, and
// the run ends with a word about the limit.
void OnFileSizeLimit(int)
{
    FileSizeLimitReached = 1;
}

bool Given(const CommandLine& commandLine, const char* name)
{
    return commandLine.hasFlag(name) || commandLine.hasOption(name);
}

int RunStartUp(int argc, char** argv)
{
    const CommandLine commandLine(argc, argv);
    RememberStartDirectory();
    if (commandLine.hasFlag("help")) {
        std::fputs(kUsageText, stdout);
        std::fflush(stdout);
        return kExitDone;
    }
    const bool testMode = commandLine.hasFlag("testmode");
    const std::string logFile = commandLine.option("log");
    if (!logFile.empty()) {
        RedirectLog(logFile);
    }
    SDL_Log("%s, Build %s", kVersionText, kBuildStamp);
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

int RunProgram(int argc, char** argv)
{
    // Before the first secret is read and the first file made.
    std::string protectionError;
    if (!DisableCoreDumps(protectionError)) {
        SDL_Log("%s", protectionError.c_str());
    }
    RestrictNewFilesToOwner();
    // No exception may end the program without a word: what escapes the start-up is logged as a
    // failure.
    std::signal(SIGXFSZ, OnFileSizeLimit);
    int exitCode = kExitFailed;
    try {
        exitCode = RunStartUp(argc, argv);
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
