// The settings store "tovix.ini" in memory: every line of the file in file order, so comments, blank
// lines, unknown keys, spacing and order survive a load and save unchanged. Lookups are exact byte
// comparisons by section and key and find the first match; the file is replaced whole by a rename.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One line of the file. `line` is what is written back; `key` and `value` are trimmed and empty for
// lines that are not key=value; `section` is the section in force (a header's own new section).
struct IniEntry
{
    std::string line;
    std::string section;
    std::string key;
    std::string value;
    bool isSection = false;
};

class IniFile
{
public:
    // Clears the store and reads the file. A missing file is an empty file (true); a file that cannot
    // be opened gives false with an empty store; a read error gives false and keeps what was read.
    bool load(const std::string& path);
    // Replaces the store with the lines of `text` (a leading UTF-8 byte-order mark is dropped, one CR
    // before each LF is dropped).
    void parse(const std::string& text);
    // Every line followed by one line feed; a first line that begins with a byte-order mark gets one
    // more in front, since parse drops one.
    std::string text() const;
    // Writes path + ".neu", puts it on the disk, renames it over `path` and syncs the folder, so a
    // reader or a crash never sees a half-written file. Errors: "Kann <path>.neu nicht schreiben" when
    // the temporary file cannot be created, else "Kann <path> nicht schreiben" (temporary file removed).
    bool save(const std::string& path, std::string& error) const;

    std::string get(const std::string& section, const std::string& key,
                    const std::string& defaultValue = std::string()) const;
    // "1", "true", "ja" are true; "0", "false", "nein" false; anything else (or missing) the default.
    bool getBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // The (key, value) pairs of every keyed line of the section, in file order, duplicates included.
    std::vector<std::pair<std::string, std::string>> section(const std::string& name) const;

    // Changes the first line of that key to "key=value", else inserts it after the section's last
    // non-blank line, else appends a blank line (when needed), the header and the line.
    // Text from outside must not be able to add lines or sections: control characters (CR, LF, tab and
    // the rest) in the value become blanks, and a section or key that could not be read back as itself
    // (empty key, control characters, "=" in the key, a key beginning with ";", "#" or "[", blanks at
    // either end) is refused: false and nothing changed.
    bool set(const std::string& section, const std::string& key, const std::string& value);
    // Erases the first keyed line with that section and key; nothing when there is none.
    void remove(const std::string& section, const std::string& key);

    const std::vector<IniEntry>& entries() const { return lines; }

private:
    std::vector<IniEntry> lines;
};

// Removes blanks, tabs, CRs and LFs at both ends.
std::string TrimSpace(const std::string& text);

// The absolute path for a path stored in the settings: empty for an empty value, an absolute value
// normalised, a relative one taken from the settings file's folder and normalised (no trailing "/").
std::string ResolveSettingsPath(const std::string& settingsFile, const std::string& value);

// The text to store for a path: relative to the settings file's folder when it lies inside it ("."
// for the folder itself), else absolute; the input unchanged when either text is empty.
std::string RelativeSettingsPath(const std::string& settingsFile, const std::string& path);
