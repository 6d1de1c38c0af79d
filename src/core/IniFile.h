// The settings store "tovix.ini" in memory: every line of the file in file order, so comments, blank
// lines, unknown keys, spacing and order survive a load and save unchanged. Lookups are exact byte
// comparisons by section and key and find the first match. Several processes share the file (a server,
// a replication run, the user's editor), so a save changes only the keys this store changed, on the
// file's current content, under a lock, and replaces the file by a rename.
#pragma once

#include <functional>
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
    // before each LF is dropped). A parsed store is a whole new file: saving it replaces the file's
    // content instead of changing single keys.
    void parse(const std::string& text);
    // Every line followed by one line feed; a first line that begins with a byte-order mark gets one
    // more in front, since parse drops one.
    std::string text() const;
    // Changes the file key by key: takes the lock beside the file ("<file>.lock"), reads the file again,
    // applies the set and remove calls made since the last load or save to what it holds now, writes a
    // temporary file of its own beside it (with the file's mode), puts it on the disk and puts it in
    // the file's place only while the file is still the one read: an editor takes no lock, so when it
    // saved meanwhile the changes are made again on its file. So keys that another process or the user
    // changed meanwhile survive, and a reader never sees a half-written file. A symbolic link stays a link: the file it
    // points to is replaced. Afterwards the store holds the file as written. Errors: "Kann <path> nicht lesen" when the
    // file cannot be read again, "Kann <temporary> nicht schreiben" when the temporary file cannot be created, else
    // "Kann <path> nicht schreiben"; the store's changes are then kept for a later save.
    bool save(const std::string& path, std::string& error);
    // The same under one lock, for a decision that must see the latest content: the store is loaded
    // from the file, `change` reads and changes it, and the result is written when it differs from the
    // file. A store with unsaved changes applies them first. `change` runs again on the new content
    // when an editor changed the file before it was replaced, so it must only decide from what it reads.
    bool update(const std::string& path, const std::function<void(IniFile&)>& change, std::string& error);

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
    struct Change
    {
        std::string section;
        std::string key;
        std::string value;
        bool isRemoval = false;
    };

    // Writes the store to a new temporary file beside `target` and puts it on the disk; `temp` is its
    // name once it was created (and removed again when the write failed).
    bool writeTemporary(const std::string& target, std::string& temp, std::string& error) const;

    std::vector<IniEntry> lines;
    // The set and remove calls since the last load, parse or save, in order: what a save repeats on
    // the file's current content.
    std::vector<Change> changes;
    // Filled by parse: the store is a whole file, not changes to the one on disk.
    bool isWholeFile = false;
};

// The absolute path for a path stored in the settings: empty for an empty value, an absolute value
// normalised, a relative one taken from the settings file's folder and normalised (no trailing "/").
std::string ResolveSettingsPath(const std::string& settingsFile, const std::string& value);

// The text to store for a path: relative to the settings file's folder when it lies inside it ("."
// for the folder itself), else absolute; the input unchanged when either text is empty.
std::string RelativeSettingsPath(const std::string& settingsFile, const std::string& path);
