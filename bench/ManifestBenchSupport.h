// The documents the import and replication benchmarks work on (as many as BenchCount says): what each
// looks like, and a manifest of them written straight to a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Identity.h"
#include "core/Uuid.h"

#include "StoreBenchSupport.h"

// A temporary folder removed at exit and the ID that imports into it.
class BenchScratch
{
public:
    BenchScratch() : folder(std::filesystem::temp_directory_path() / ("tovix-bench-" + Uuid::random().toString()))
    {
        std::filesystem::create_directories(folder);
        std::string error;
        if (!Identity::create("Bank", owner, error)) {
            throw std::runtime_error(error);
        }
    }
    ~BenchScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    BenchScratch(const BenchScratch&) = delete;
    BenchScratch& operator=(const BenchScratch&) = delete;

    std::string path(const std::string& name) const { return (folder / name).string(); }

    Identity owner;

private:
    std::filesystem::path folder;
};

// A short note, as most documents are.
inline nlohmann::json BenchKbd(int number)
{
    return {{"format", "KBD"},
            {"version", 1},
            {"title", "Dokument " + std::to_string(number)},
            {"body", nlohmann::json::array({{{"type", "paragraph"},
                                             {"runs", nlohmann::json::array({{{"type", "text"},
                                                                              {"text", "Ein Absatz mit ein paar "
                                                                                       "Wörtern, wie ihn eine Notiz "
                                                                                       "hat."}}})}}})}};
}

// Written entry by entry, so that even a large manifest is never held in memory whole.
inline void WriteBenchManifest(const std::string& file, int documents)
{
    std::ofstream out(file, std::ios::binary);
    out << R"({"format":"Tovix-Import","version":1,"documents":[)";
    for (int d = 0; d < documents; ++d) {
        const nlohmann::json entry = {
            {"uuid", Uuid::random().toString()}, {"created_at", "2024-01-01T00:00:00.000Z"}, {"kbd", BenchKbd(d)}};
        out << (d == 0 ? "" : ",") << entry.dump();
    }
    out << "]}";
}
