// The settings store. Lines are kept as read and only the lines a change concerns are rewritten, so a
// hand-edited "tovix.ini" keeps its comments and layout. Saving goes through "<file>.neu", fsync and
// a rename, so the settings file is either the old or the new one, never a torn mixture.
#include "core/IniFile.h"

#include <filesystem>

#include "core/Paths.h"

namespace fs = std::filesystem;

namespace {

// A key is stored only when its line reads back as that key: nothing that ends the line, turns it into
// a comment or a header, or moves the "=" split.
bool IsStorableKey(const std::string& key)
{
    return !key.empty() && TrimSpace(key) == key && !HasControlCharacter(key) && key.find('=') == std::string::npos &&
           key[0] != ';' && key[0] != '#' && key[0] != '[';
}

bool IsStorableSection(const std::string& section)
{
    return TrimSpace(section) == section && !HasControlCharacter(section);
}

IniEntry ParseLine(std::string line, const std::string& currentSection)
{
    IniEntry entry;
    entry.section = currentSection;
    const std::string trimmed = TrimSpace(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
        entry.section = TrimSpace(trimmed.substr(1, trimmed.size() - 2));
        entry.isSection = true;
    } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
        const std::size_t equals = trimmed.find('=');
        if (equals != std::string::npos) {
            entry.key = TrimSpace(trimmed.substr(0, equals));
            if (!entry.key.empty()) {
                entry.value = TrimSpace(trimmed.substr(equals + 1));
            }
        }
    }
    entry.line = std::move(line);
    return entry;
}

} // namespace

std::string TrimSpace(const std::string& text)
{
    static const char kSpace[] = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool IniFile::load(const std::string& path)
{
    lines.clear();
    if (!PathExists(path)) {
        return true;
    }
    UniqueFile file(OpenFile(path, "rb"));
    if (!file) {
        return false;
    }
    std::string content;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, got);
    }
    const bool readFailed = std::ferror(file.get()) != 0;
    file.reset();
    parse(content);
    return !readFailed;
}

void IniFile::parse(const std::string& text)
{
    lines.clear();
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    std::string currentSection;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        IniEntry entry = ParseLine(std::move(line), currentSection);
        currentSection = entry.section;
        lines.push_back(std::move(entry));
        start = end + 1;
    }
}

std::string IniFile::text() const
{
    std::string out;
    // A load drops one byte-order mark at the start, so a first line that begins with one (a later line
    // once the lines before it are removed) gets another in front to keep its own.
    if (!lines.empty() && lines.front().line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out = "\xEF\xBB\xBF";
    }
    for (const IniEntry& entry : lines) {
        out += entry.line;
        out += '\n';
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string& error) const
{
    const std::string temp = path + ".neu";
    UniqueFile file(OpenFile(temp, "wb"));
    if (!file) {
        error = "Kann " + temp + " nicht schreiben";
        return false;
    }
    const std::string content = text();
    bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    written = SyncFile(file.get()) && written;
    written = std::fclose(file.release()) == 0 && written;
    if (!written || !RenameFile(temp, path)) {
        RemoveFile(temp);
        error = "Kann " + path + " nicht schreiben";
        return false;
    }
    // The new content is in place; a failed folder sync only weakens durability after a power cut.
    SyncParentFolder(path);
    return true;
}

std::string IniFile::get(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    for (const IniEntry& entry : lines) {
        if (!entry.key.empty() && entry.section == section && entry.key == key) {
            return entry.value;
        }
    }
    return defaultValue;
}

bool IniFile::getBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    const std::string value = get(section, key, std::string());
    if (value == "1" || value == "true" || value == "ja") {
        return true;
    }
    if (value == "0" || value == "false" || value == "nein") {
        return false;
    }
    return defaultValue;
}

std::vector<std::pair<std::string, std::string>> IniFile::section(const std::string& name) const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const IniEntry& entry : lines) {
        if (!entry.key.empty() && entry.section == name) {
            pairs.emplace_back(entry.key, entry.value);
        }
    }
    return pairs;
}

bool IniFile::set(const std::string& section, const std::string& key, const std::string& value)
{
    if (!IsStorableSection(section) || !IsStorableKey(key)) {
        return false;
    }
    const std::string cleanValue = ReplaceControlCharacters(value, " ");
    const std::string newLine = key + "=" + cleanValue;
    // What the next load reads from the line: blanks at either end of a value do not survive it.
    const std::string storedValue = TrimSpace(cleanValue);

    std::size_t insertAfter = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        IniEntry& entry = lines[i];
        if (entry.section != section) {
            continue;
        }
        if (!entry.key.empty() && entry.key == key) {
            entry.value = storedValue;
            entry.line = newLine;
            return true;
        }
        if (entry.isSection || !TrimSpace(entry.line).empty()) {
            insertAfter = i;
        }
    }

    IniEntry added;
    added.line = newLine;
    added.section = section;
    added.key = key;
    added.value = storedValue;
    if (insertAfter < lines.size()) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAfter) + 1, std::move(added));
        return true;
    }
    if (!lines.empty() && !TrimSpace(lines.back().line).empty()) {
        IniEntry blank;
        blank.section = lines.back().section;
        lines.push_back(std::move(blank));
    }
    IniEntry header;
    header.line = "[" + section + "]";
    header.section = section;
    header.isSection = true;
    lines.push_back(std::move(header));
    lines.push_back(std::move(added));
    return true;
}

void IniFile::remove(const std::string& section, const std::string& key)
{
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (!it->key.empty() && it->section == section && it->key == key) {
            lines.erase(it);
            return;
        }
    }
}

std::string ResolveSettingsPath(const std::string& settingsFile, const std::string& value)
{
    if (value.empty()) {
        return std::string();
    }
    if (!IsValidUtf8(value) || !IsValidUtf8(settingsFile)) {
        return value;
    }
    const fs::path stored = Utf8ToPath(value);
    if (stored.is_absolute() || settingsFile.empty()) {
        return PathToUtf8(stored.lexically_normal());
    }
    fs::path resolved = (Utf8ToPath(settingsFile).parent_path() / stored).lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path()) {
        resolved = resolved.parent_path();
    }
    return PathToUtf8(resolved);
}

std::string RelativeSettingsPath(const std::string& settingsFile, const std::string& path)
{
    if (settingsFile.empty() || path.empty() || !IsValidUtf8(settingsFile) || !IsValidUtf8(path)) {
        return path;
    }
    std::error_code ec;
    const fs::path base = fs::absolute(Utf8ToPath(settingsFile), ec).parent_path().lexically_normal();
    if (ec) {
        return path;
    }
    fs::path target = fs::absolute(Utf8ToPath(path), ec).lexically_normal();
    if (ec) {
        return path;
    }
    if (!target.has_filename() && target.has_relative_path()) {
        target = target.parent_path();
    }
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty()) {
        return path;
    }
    if (*relative.begin() == "..") {
        return PathToUtf8(target);
    }
    return PathToUtf8(relative);
}
