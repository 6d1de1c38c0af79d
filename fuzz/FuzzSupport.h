// What the fuzz targets that check promises and need files share: a stop that names the broken
// promise, and a scratch folder of the process's own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// Stops the run with the broken promise named, so that a finding says what it found.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "Fund: %s\n", what);
    std::abort();
}

// A folder of its own for this process (in memory where the system offers it, as the readers are
// driven through files millions of times), removed when the process ends normally.
class Scratch
{
public:
    explicit Scratch(const std::string& name)
    {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
        folder = base / ("tovix-fuzz-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path(const char* name) const { return (folder / name).string(); }

private:
    std::filesystem::path folder;
};
