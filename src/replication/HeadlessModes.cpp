// The command-line modes as far as this build has them: the modes that need an ID already load the
// settings and the ID as they will, so their start is checked, and then say that the mode itself is
// not part of the program yet.
#include "replication/HeadlessModes.h"

#include "core/HeadlessSupport.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Program.h"

#include <SDL_log.h>

namespace {

int NotAvailable(const CommandLine& commandLine, const char* mode)
{
    std::string settingsFile;
    IniFile settings;
    Identity identity;
    if (!StartHeadlessMode(commandLine, settingsFile, settings, identity)) {
        return kExitFailed;
    }
    SDL_Log("%s ist in diesem Programmstand noch nicht verfügbar", mode);
    return kExitFailed;
}

} // namespace

int Import(const CommandLine& commandLine)
{
    return NotAvailable(commandLine, "--import");
}

int Serve(const CommandLine& commandLine)
{
    return NotAvailable(commandLine, "--serve");
}

int Replicate(const CommandLine& commandLine)
{
    return NotAvailable(commandLine, "--replicate");
}

int Discover()
{
    SDL_Log("%s ist in diesem Programmstand noch nicht verfügbar", "--discover");
    return kExitFailed;
}
