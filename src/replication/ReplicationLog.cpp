// The replication log file. Every file operation holds the object's mutex, so lines from different
// threads never interleave and a trim never races an append; a trim replaces the file through a
// ".neu" copy, so a crash in the middle leaves either the old or the new content.
#include "replication/ReplicationLog.h"

#include "core/Paths.h"
#include "core/Timestamp.h"

#include <cstdio>

namespace {

// A file that cannot be opened reads as empty, so callers cannot tell it from an empty one. Binary
// mode keeps the bytes as they are on disk.
std::string ReadAll(const std::string& path)
{
    std::string content;
    UniqueFile in(OpenFile(path, "rb"));
    if (!in) {
        return content;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        content.append(buffer, got);
    }
    return content;
}

bool WriteFileReplacing(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".neu";
    std::FILE* out = OpenFile(temporary, "wb");
    if (!out) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
    // The close is checked as well, because buffered bytes may reach the disk only then and fail
    // there. Only a completely written copy is renamed over the log; otherwise the copy is removed
    // and the old log stays.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || !RenameFile(temporary, path)) {
        RemoveFile(temporary);
        return false;
    }
    return true;
}

} // namespace

std::string ReplicationLogPath(const std::string& settingsFile)
{
    if (settingsFile.empty()) {
        return {};
    }
    const std::size_t slash = settingsFile.find_last_of('/');
    if (slash == std::string::npos) {
        return "replikation.log";
    }
    // The slash is kept: "conf/app.json" gives "conf/replikation.log". Only '/' counts as a
    // separator.
    return settingsFile.substr(0, slash + 1) + "replikation.log";
}

void ReplicationLog::setPath(const std::string& newPath)
{
    const MutexLock lock(mutex);
    path = newPath;
    ++changes;
}

std::string ReplicationLog::filePath()
{
    const MutexLock lock(mutex);
    return path;
}

void ReplicationLog::append(const std::string& source, const std::string& text)
{
    std::string cleaned = text;
    // readEntries splits lines at line feeds and fields at the first two tabs, so a line break in
    // the text would tear the entry apart. `source` is written as given and must contain neither
    // tabs nor line breaks.
    for (char& c : cleaned) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    // The time is taken before the lock, so two threads appending at once may leave lines slightly
    // out of time order.
    const std::string line = NowUtcTimestamp() + "\t" + source + "\t" + cleaned + "\n";

    const MutexLock lock(mutex);
    if (path.empty()) {
        return;
    }
    std::int64_t size = 0;
    {
        // The inner block closes the file before the trim: the new line must be flushed before
        // ReadAll looks for it, and the file is no longer open when it is replaced. After an
        // append, ftell gives the file's size.
        UniqueFile out(OpenFile(path, "ab"));
        if (!out) {
            return;
        }
        std::fwrite(line.data(), 1, line.size(), out.get());
        size = std::ftell(out.get());
    }
    if (size > maxBytes) {
        const std::string content = ReadAll(path);
        // With 1048600 bytes, half is 524288 and the search for a line feed starts at 524312; what
        // follows that line feed is kept, so the file begins with a whole line. Without a line
        // feed there, the file ends up empty.
        const std::size_t half = static_cast<std::size_t>(maxBytes / 2);
        const std::size_t from = content.size() > half ? content.size() - half : 0;
        const std::size_t lineFeed = content.find('\n', from);
        WriteFileReplacing(path, lineFeed == std::string::npos ? std::string() : content.substr(lineFeed + 1));
    }
    // Counted even when the trim failed, since the line itself was appended.
    ++changes;
}

bool ReplicationLog::clear(std::string& error)
{
    const MutexLock lock(mutex);
    if (path.empty()) {
        return true;
    }
    if (!WriteFileReplacing(path, std::string())) {
        error = "Kann " + path + " nicht schreiben";
        return false;
    }
    ++changes;
    return true;
}

std::vector<ReplicationLogEntry> ReplicationLog::readEntries(std::size_t maxEntries)
{
    // The lock is held only for reading the file; the parsing works on the copy and does not hold
    // up threads that append.
    std::string content;
    {
        const MutexLock lock(mutex);
        if (path.empty()) {
            return {};
        }
        content = ReadAll(path);
    }
    std::vector<ReplicationLogEntry> entries;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::size_t firstTab = content.find('\t', start);
        // The searches do not stop at the line's end, so a tab counts only when it lies before
        // `end`; npos fails that test too. A line with fewer than two tabs is skipped, and further
        // tabs stay in the text.
        const std::size_t secondTab = firstTab < end ? content.find('\t', firstTab + 1) : std::string::npos;
        if (secondTab < end) {
            entries.push_back({content.substr(start, firstTab - start),
                               content.substr(firstTab + 1, secondTab - firstTab - 1),
                               content.substr(secondTab + 1, end - secondTab - 1)});
        }
        start = end + 1;
    }
    if (entries.size() > maxEntries) {
        // The file is in order of appending, so the surplus at the front is the oldest.
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(maxEntries));
    }
    return entries;
}
