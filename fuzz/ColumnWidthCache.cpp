// Drives the column-width cache with arbitrary file contents: loading never fails, a lookup answers
// only with widths, and writing the cache back never makes a file much larger than the one read.
#include "mainwindow/ColumnWidthCache.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        Fail("Datei nicht schreibbar");
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch("cache");
    const std::string path = scratch.path("cache.kbc");
    WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    ColumnWidthCache cache;
    cache.load(path);
    std::vector<int> widths;
    (void)cache.widths("db", "standard", "", widths);
    if (!cache.setWidths("db", "standard", "Titel=250", {300, 120})) {
        Fail("Breiten nicht geschrieben");
    }
    if (!cache.widths("db", "standard", "Titel=250", widths) || widths != std::vector<int>{300, 120}) {
        Fail("geschriebene Breiten nicht wieder gelesen");
    }
    // One blank of indent per level: a file read back is at most the nesting limit times larger.
    std::error_code error;
    const auto written = std::filesystem::file_size(path, error);
    if (!error && written > 600 * (size + 200)) {
        Fail("Cache beim Schreiben aufgebläht");
    }
    return 0;
}
