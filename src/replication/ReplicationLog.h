// The replication log "replikation.log" beside the settings file: a readable history of what
// replication, the network server, grants and partners did, one line per event with its time, a
// category and a German text. The file is cut back to its last half mebibyte of whole lines whenever
// it grows past 1 MiB; the GUI thread, the replication worker and the server thread share one object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ThreadAnnotations.h"

// One line of the log read back.
struct ReplicationLogEntry
{
    std::string time;
    std::string source;
    std::string text;
};

// The settings file's folder joined with "replikation.log"; empty for an empty settings path. A
// settings path without a folder gives the plain file name.
std::string ReplicationLogPath(const std::string& settingsFile);

class ReplicationLog
{
public:
    // Empty means no file: nothing is written or read.
    void setPath(const std::string& newPath);
    // The file's path; empty without a file.
    std::string filePath();
    // Writes "time TAB source TAB text LF" (tabs and line breaks in `text` become blanks) and trims the
    // file when it passed maxBytes. Failures are silent: the line is lost or the file stays longer.
    void append(const std::string& source, const std::string& text);
    // Empties the file; "Kann " + path + " nicht schreiben" when it cannot. Succeeds without a path.
    bool clear(std::string& error);
    // The last `maxEntries` well-formed lines, oldest first; empty when there is no readable file.
    std::vector<ReplicationLogEntry> readEntries(std::size_t maxEntries);
    // Differs after every change of the file or the path; read without the lock, once per frame.
    std::int64_t changeCount() const { return changes.load(); }

private:
    std::string path GUARDED_BY(mutex);
    const std::int64_t maxBytes = 1048576;
    Mutex mutex;
    std::atomic<std::int64_t> changes{0};
};
