// Core dumps off and a private file creation mask for the whole process.
#include "core/ProcessProtection.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool DisableCoreDumps(std::string& error)
{
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) {
        error = std::string("Speicherabbilder nicht abgeschaltet: ") + std::strerror(errno);
        return false;
    }
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        error = std::string("Prozess nicht vor Speicherabbildern geschützt: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void RestrictNewFilesToOwner()
{
    umask(077);
}
