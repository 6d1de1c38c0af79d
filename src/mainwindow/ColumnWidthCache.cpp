/*
 * Keeps one JSON tree in memory and mirrors it to a file: load replaces the tree, widths only
 * reads it, and setWidths and reset change it and then write the whole of it. An entry lies under
 * "databases", the database id, "views" and the entry name, and holds a design text with an array
 * of widths. Reading steps down through pointers that turn null at the first missing level, while
 * storing creates the levels it needs. Load comes first, since it sets the path that write uses.
 */
#include "mainwindow/ColumnWidthCache.h"

#include "core/JsonText.h"
#include "core/Paths.h"

#include <cstdio>

using json = nlohmann::json;

namespace {

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* file = OpenFile(path, "rb");
    if (!file) {
        return false;
    }
    char block[16384];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        out.append(block, got);
    }
    std::fclose(file);
    return true;
}

// A member of an object that is itself an object, or null.
const json* ObjectMember(const json& object, const std::string& key)
{
    // The result points into `object` and is good only until that is changed.
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// The member as an object, replacing a member of another type: the loader checks only the top level.
json& ObjectSlot(json& object, const std::string& key)
{
    // Indexing adds a missing member as null, which is no object either, so absent and wrongly
    // typed members both become an empty object here.
    json& slot = object[key];
    if (!slot.is_object()) {
        slot = json::object();
    }
    return slot;
}

} // namespace

std::string CacheFilePath(const std::string& settingsFile)
{
    if (settingsFile.empty()) {
        return std::string();
    }
    return PathToUtf8(Utf8ToPath(settingsFile).parent_path() / "cache.kbc");
}

void ColumnWidthCache::load(const std::string& filePath)
{
    path = filePath;
    // Emptied before anything can fail, so no early return leaves the entries of a file loaded
    // before.
    data = json::object();
    std::string text;
    if (path.empty() || !ReadWholeFile(path, text)) {
        return;
    }
    json parsed = ParseJsonOrDiscarded(text);
    if (!parsed.is_object()) {
        return;
    }
    const auto format = parsed.find("format");
    const auto version = parsed.find("version");
    const bool formatOk = format != parsed.end() && format->is_string() && *format == "Tovix-Cache";
    const bool versionOk = version != parsed.end() && version->is_number_integer() && *version == 1;
    if (formatOk && versionOk && ObjectMember(parsed, "databases")) {
        // The whole parsed tree is taken, not just the known members; this is what lets write put
        // unknown ones back.
        data = std::move(parsed);
    }
}

bool ColumnWidthCache::widths(const std::string& databaseId, const std::string& entry, const std::string& design,
                              std::vector<int>& out) const
{
    out.clear();
    const json* databases = ObjectMember(data, "databases");
    const json* database = databases ? ObjectMember(*databases, databaseId) : nullptr;
    const json* views = database ? ObjectMember(*database, "views") : nullptr;
    const json* set = views ? ObjectMember(*views, entry) : nullptr;
    if (!set) {
        return false;
    }
    const auto storedDesign = set->find("design");
    const std::string stored =
        storedDesign != set->end() && storedDesign->is_string() ? storedDesign->get<std::string>() : std::string();
    const auto storedWidths = set->find("widths");
    // A stored design that is missing or not a text was read as empty above, so it matches only an
    // empty `design`.
    if (stored != design || storedWidths == set->end() || !storedWidths->is_array()) {
        return false;
    }
    for (const json& width : *storedWidths) {
        if (!width.is_number_integer()) {
            out.clear();
            return false;
        }
        // Parsed numbers from zero up are unsigned and lose their high bits, so they never turn
        // negative: 2147483648 becomes 0. Widths set since loading came from int and take the
        // signed branch.
        out.push_back(width.is_number_unsigned() ? int(width.get<unsigned long long>() & 0x7fffffff)
                                                 : int(width.get<long long>()));
    }
    return !out.empty();
}

bool ColumnWidthCache::setWidths(const std::string& databaseId, const std::string& entry, const std::string& design,
                                 const std::vector<int>& widths)
{
    if (databaseId.empty() || entry.empty()) {
        return false;
    }
    // Both marks are set on each store because the tree may be a bare empty object, and load
    // rejects a file without them.
    data["format"] = "Tovix-Cache";
    data["version"] = 1;
    json& set = ObjectSlot(ObjectSlot(ObjectSlot(ObjectSlot(data, "databases"), databaseId), "views"), entry);
    set["design"] = design;
    set["widths"] = widths;
    return write();
}

bool ColumnWidthCache::reset(const std::string& databaseId, const std::string& entry)
{
    auto databases = data.find("databases");
    if (databases == data.end() || !databases->is_object() || !databases->contains(databaseId)) {
        return true;
    }
    json& database = (*databases)[databaseId];
    if (database.is_object()) {
        auto views = database.find("views");
        if (views != database.end() && views->is_object()) {
            views->erase(entry);
        }
    }
    return write();
}

bool ColumnWidthCache::write() const
{
    if (path.empty()) {
        return true;
    }
    const std::string text = data.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    const std::string temporary = path + ".neu";
    FILE* file = OpenFile(temporary, "wb");
    if (!file) {
        return false;
    }
    // Output is buffered, so a full disk may show only on closing; both results must be good
    // before the rename replaces the old file.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed && RenameFile(temporary, path)) {
        return true;
    }
    RemoveFile(temporary);
    return false;
}
