// Whether a crash leaves a core file: a forked child crashes in a folder of the test's choosing with a
// small core limit (a partial core file is proof enough and costs little), and the folder is searched.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

// The core limit a crashing child gets: above one page, so the system starts a core file at all.
inline constexpr rlim_t kCoreProbeLimit = 64 * 1024;

// Raises the soft core limit of this process to kCoreProbeLimit (within the hard limit); false when
// the hard limit allows no core file at all.
inline bool AllowSmallCoreFiles()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) != 0 || (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kCoreProbeLimit)) {
        return false;
    }
    limit.rlim_cur = kCoreProbeLimit;
    return setrlimit(RLIMIT_CORE, &limit) == 0;
}

// Whether a file whose name begins with "core" is in the folder.
inline bool HasCoreFile(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("core", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Forks a child that works in `folder`, runs `beforeCrash` and then dies of SIGSEGV; true when the
// child died of that signal. The child never returns into the test.
inline bool CrashChildIn(const std::string& folder, const std::function<void()>& beforeCrash)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0 || !AllowSmallCoreFiles()) {
            _exit(3);
        }
        beforeCrash();
        std::signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
        _exit(4);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

// Whether this machine writes core files into the working folder at all (the kernel's pattern may
// hand them to a collector instead); where it does not, a test of their absence proves nothing.
inline bool CrashesWriteCoreFilesHere(const std::string& folder)
{
    return CrashChildIn(folder, [] {}) && HasCoreFile(folder);
}
