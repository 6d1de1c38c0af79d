// The column widths the user gave the documents list, per database and column set, kept in "cache.kbc"
// beside the settings file. Widths come back only while the set's design text still matches the one
// stored with them, so a changed view definition falls back to its own widths. A missing or broken file
// only means an empty cache; members this program does not know are written back unchanged.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// "cache.kbc" in the settings file's folder; empty without a settings file.
std::string CacheFilePath(const std::string& settingsFile);

class ColumnWidthCache
{
public:
    // Never fails: anything but a valid cache file leaves the cache empty.
    void load(const std::string& filePath);
    // True with the stored widths when the entry exists, its design text is `design` and every width
    // is an integer.
    bool widths(const std::string& databaseId, const std::string& entry, const std::string& design,
                std::vector<int>& out) const;
    // Stores and writes the file; false without writing for an empty database id or entry name.
    bool setWidths(const std::string& databaseId, const std::string& entry, const std::string& design,
                   const std::vector<int>& widths);
    // Forgets the entry; writes only when the database is known.
    bool reset(const std::string& databaseId, const std::string& entry);
    // Through "<path>.neu" and a rename, so the old file stays intact on every failure. True at once
    // without a path.
    bool write() const;

    const std::string& filePath() const { return path; }

private:
    std::string path;
    nlohmann::json data = nlohmann::json::object();
};
