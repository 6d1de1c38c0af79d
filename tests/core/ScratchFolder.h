// A fresh folder under the system's temporary directory for one test, removed with everything in it
// when the test ends.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Uuid.h"

class ScratchFolder
{
public:
    ScratchFolder() : root(std::filesystem::temp_directory_path() / ("tovix-test-" + Uuid::random().toString()))
    {
        std::filesystem::create_directories(root);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The UTF-8 path of `name` inside the folder (the folder itself for an empty name).
    std::string path(const std::string& name = std::string()) const
    {
        return name.empty() ? root.string() : (root / name).string();
    }

    // Writes `content` to `name` and returns its path.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::string file = path(name);
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(content.data(), 1, content.size(), out);
            std::fclose(out);
        }
        return file;
    }

    // The whole content of `name`, empty when it cannot be read.
    std::string read(const std::string& name) const
    {
        std::string content;
        if (FILE* in = std::fopen(path(name).c_str(), "rb")) {
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
                content.append(buffer, got);
            }
            std::fclose(in);
        }
        return content;
    }

private:
    std::filesystem::path root;
};
