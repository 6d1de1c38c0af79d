// The settings store. Lines are kept as read and only the lines a change concerns are rewritten, so a
// hand-edited "tovix.ini" keeps its comments and layout. A save holds a lock file beside the settings
// file: a lock on the file itself would be lost with the inode the rename replaces, while the lock
// file is never renamed. Under it the file is read again, this store's changes are repeated on it, and
// a temporary file of its own goes through fsync and a rename, so the settings file is either the old
// or the new one, never a torn mixture, and no writer undoes another's keys.
#include "core/IniFile.h"

#include "core/TextHelpers.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Paths.h"
#include "core/TextHelpers.h"

namespace fs = std::filesystem;

namespace {

// A key is stored only when its line reads back as that key: nothing that ends the line, turns it into
// a comment or a header, or moves the "=" split.
bool IsStorableKey(const std::string& key)
{
    return !key.empty() && Trimmed(key) == key && !HasControlCharacter(key) && key.find('=') == std::string::npos &&
           key[0] != ';' && key[0] != '#' && key[0] != '[';
}

bool IsStorableSection(const std::string& section)
{
    return Trimmed(section) == section && !HasControlCharacter(section);
}

IniEntry ParseLine(std::string line, const std::string& currentSection)
{
    IniEntry entry;
    entry.section = currentSection;
    const std::string trimmed = Trimmed(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
        entry.section = Trimmed(trimmed.substr(1, trimmed.size() - 2));
        entry.isSection = true;
    } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
        const std::size_t equals = trimmed.find('=');
        if (equals != std::string::npos) {
            entry.key = Trimmed(trimmed.substr(0, equals));
            if (!entry.key.empty()) {
                entry.value = Trimmed(trimmed.substr(equals + 1));
            }
        }
    }
    entry.line = std::move(line);
    return entry;
}

// The file a settings path stands for: symbolic links at its end are followed (a link to a link
// too), so the rename replaces the file and leaves the links in place. A dangling link gives the path
// it points to, where the file is then created.
std::string FollowLinks(const std::string& path)
{
    constexpr int kMaxLinks = 40; // the system's own limit for one lookup
    fs::path current = Utf8ToPath(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(current, failed)) || failed) {
            break;
        }
        const fs::path target = fs::read_symlink(current, failed);
        if (failed) {
            break;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return PathToUtf8(current);
}

// The exclusive lock of one settings file for as long as the object lives; flock, so two threads of
// one process exclude each other as two processes do, and the system drops it when a writer dies.
class SettingsLock
{
public:
    explicit SettingsLock(const std::string& lockPath)
    {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            return;
        }
        int result = 0;
        while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SettingsLock()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    bool isHeld() const { return fd >= 0; }

private:
    int fd = -1;
};

// What tells that a file was replaced or written since it was read.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};

    bool operator!=(const FileStamp& other) const
    {
        return exists != other.exists || device != other.device || inode != other.inode || size != other.size ||
               modified.tv_sec != other.modified.tv_sec || modified.tv_nsec != other.modified.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path)
{
    struct stat status = {};
    FileStamp stamp;
    if (::stat(path.c_str(), &status) == 0) {
        stamp = FileStamp{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    }
    return stamp;
}

// How often a save starts again on content that an editor keeps changing before it gives up.
constexpr int kMaxAttempts = 20;

enum class Replacement
{
    Done,
    Changed, // the file is not the one read: nothing was replaced, the changes must be made again
    Failed,
};

// Puts `temp` in the place of `target` only while `target` is still the file read (`before`). An
// editor takes no lock, so the check must not leave a moment between looking and replacing: the two
// files are exchanged atomically and the one taken out is checked. When that was an editor's newer
// file, it is put back, unless the editor has replaced the file once more meanwhile; `temp` is gone
// afterwards in every case.
Replacement ReplaceIfUnchanged(const std::string& temp, const std::string& target, const FileStamp& before)
{
    if (!before.exists) {
        // Nothing to exchange with: the new file is created only if no editor created one meanwhile.
        if (RenameFileNoReplace(temp, target)) {
            return Replacement::Done;
        }
        const bool taken = errno == EEXIST;
        RemoveFile(temp);
        return taken ? Replacement::Changed : Replacement::Failed;
    }
    // Looked at first as well: the exchange below shows the new file for a moment even when it is then
    // taken back, and an editor reading in that moment would work on it.
    if (StampOf(target) != before) {
        RemoveFile(temp);
        return Replacement::Changed;
    }
    const FileStamp written = StampOf(temp);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            RemoveFile(temp);
            return errno == ENOENT ? Replacement::Changed : Replacement::Failed;
        }
        // A file system without exchange: the look above was as late as it gets.
        if (!RenameFile(temp, target)) {
            RemoveFile(temp);
            return Replacement::Failed;
        }
        return Replacement::Done;
    }
    if (!(StampOf(temp) != before)) {
        RemoveFile(temp);
        return Replacement::Done;
    }
    if (!(StampOf(target) != written)) {
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    }
    RemoveFile(temp);
    return Replacement::Changed;
}

bool WriteAll(int fd, const std::string& content)
{
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t result = ::write(fd, content.data() + written, content.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

} // namespace

bool IniFile::load(const std::string& path)
{
    lines.clear();
    changes.clear();
    isWholeFile = false;
    if (!PathExists(path)) {
        return true;
    }
    FileOpenFailure failure = FileOpenFailure::None;
    UniqueFile file(OpenRegularFile(path, failure));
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
    isWholeFile = false;
    return !readFailed;
}

void IniFile::parse(const std::string& text)
{
    lines.clear();
    changes.clear();
    isWholeFile = true;
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    std::string currentSection;
    for (std::string_view line : TextLines(std::string_view(text).substr(start))) {
        IniEntry entry = ParseLine(std::string(line), currentSection);
        currentSection = entry.section;
        lines.push_back(std::move(entry));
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

bool IniFile::save(const std::string& path, std::string& error)
{
    return update(path, nullptr, error);
}

bool IniFile::update(const std::string& path, const std::function<void(IniFile&)>& change, std::string& error)
{
    if (!IsValidUtf8(path)) {
        error = "Kann " + path + " nicht schreiben";
        return false;
    }
    const std::string target = FollowLinks(path);
    const SettingsLock lock(target + ".lock");
    if (!lock.isHeld()) {
        error = "Kann " + path + " nicht schreiben";
        return false;
    }
    const std::vector<Change> pending = std::move(changes);
    const std::vector<IniEntry> wholeFile = isWholeFile ? lines : std::vector<IniEntry>();
    const bool replaces = isWholeFile;
    for (int attempt = 1;; ++attempt) {
        const FileStamp before = StampOf(target);
        IniFile current;
        if (!current.load(target)) {
            changes = pending;
            error = "Kann " + path + " nicht lesen";
            return false;
        }
        const std::string onDisk = current.text();
        if (replaces) {
            current.lines = wholeFile;
        }
        for (const Change& each : pending) {
            if (each.isRemoval) {
                current.remove(each.section, each.key);
            } else {
                current.set(each.section, each.key, each.value);
            }
        }
        if (change) {
            change(current);
        }
        // Kept when the write fails: the store as it would have been written, and every change that is
        // not on the disk yet, so a later save still makes it.
        lines = current.lines;
        changes = std::move(current.changes);
        isWholeFile = replaces || current.isWholeFile;
        // A save writes the file even unchanged (it comes out in the written form); an update whose
        // decision changed nothing leaves it alone.
        if (change && !isWholeFile && (changes.empty() || text() == onDisk)) {
            changes.clear();
            return true;
        }
        std::string temp;
        if (!writeTemporary(target, temp, error)) {
            if (temp.empty()) {
                return false;
            }
            error = "Kann " + path + " nicht schreiben";
            return false;
        }
        const Replacement replaced = ReplaceIfUnchanged(temp, target, before);
        if (replaced == Replacement::Changed && attempt < kMaxAttempts) {
            continue;
        }
        if (replaced != Replacement::Done) {
            error = "Kann " + path + " nicht schreiben";
            return false;
        }
        // The new content is in place; a failed folder sync only weakens durability after a power cut.
        SyncParentFolder(target);
        changes.clear();
        isWholeFile = false;
        return true;
    }
}

bool IniFile::writeTemporary(const std::string& target, std::string& temp, std::string& error) const
{
    // The temporary file gets the mode of the file it replaces, umask or not, so 0600 stays 0600; a
    // new file gets the usual mode of new files.
    struct stat status = {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    const mode_t mode = exists ? (status.st_mode & 07777) : 0666;
    // Unique to this writer: the process id and a number, skipping names that a killed writer left.
    static std::atomic<unsigned> writes{0};
    const std::string stem = target + ".neu-" + std::to_string(::getpid()) + "-";
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = stem + std::to_string(writes++);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        error = "Kann " + name + " nicht schreiben";
        return false;
    }
    temp = name;
    bool written = !exists || ::fchmod(fd, mode) == 0;
    written = written && WriteAll(fd, text());
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        RemoveFile(temp);
    }
    return written;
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
    changes.push_back(Change{section, key, cleanValue, false});
    const std::string newLine = key + "=" + cleanValue;
    // What the next load reads from the line: blanks at either end of a value do not survive it.
    const std::string storedValue = Trimmed(cleanValue);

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
        if (entry.isSection || !Trimmed(entry.line).empty()) {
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
    if (!lines.empty() && !Trimmed(lines.back().line).empty()) {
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
    changes.push_back(Change{section, key, std::string(), true});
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
