// The one place where a UTF-8 path text meets the file system. Every other folder hands UTF-8 texts to
// these helpers and gets UTF-8 texts back; the wrappers report failure through their result and never
// throw, so a path read from a damaged settings file cannot end the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Utf8.h"

// Converts a UTF-8 text to a file-system path; the empty text gives the empty path. Paths are bytes on
// this platform, so the bytes are kept as they are once they have been checked. Text that is not valid
// UTF-8 (a bad byte, an overlong form, a surrogate, a sequence cut off at the end) throws
// std::filesystem::filesystem_error with std::errc::illegal_byte_sequence. Callers outside this file
// usually want the wrappers below, which turn that error into their failure result.
std::filesystem::path Utf8ToPath(const std::string& utf8);

// The UTF-8 text of a path produced by the file system (the inverse of Utf8ToPath).
std::string PathToUtf8(const std::filesystem::path& path);

// The file name of a UTF-8 path without its folder and last extension ("Archiv 2024" for
// ".../Archiv 2024.kb"); the text unchanged when it is not valid UTF-8.
std::string FileStem(const std::string& path);

// True when anything (file, folder, other) exists under the path; false when it does not, when its
// status cannot be read, or when the path is not valid UTF-8.
bool PathExists(const std::string& path);

// Size in bytes of a regular file; -1 when the path is missing, names no regular file, cannot be read
// or is not valid UTF-8.
std::int64_t FileSize(const std::string& path);

// Creates the folder and every missing parent, each with mode 0700; true when the path is a folder
// afterwards, also when it existed before. A path that names an existing regular file gives false.
bool CreateDirectories(const std::string& path);

// Renames or moves a file, replacing an existing target file; false on any error (an existing folder
// as target included).
bool RenameFile(const std::string& from, const std::string& to);

// Renames a file only when nothing exists at `to`, atomically: a file that appeared there meanwhile
// is never replaced. False on any error; errno is EEXIST when the target was taken.
bool RenameFileNoReplace(const std::string& from, const std::string& to);

// Puts a copy of the file at `to` only when nothing exists there: a hard link where the file system
// allows one, else a new file (mode 0600) with the same bytes. An existing file at `to` is never
// replaced; false on any error, errno EEXIST when the name was taken. For backups of key files.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

// Removes a file or an empty folder; true when afterwards nothing exists under the path (also when
// nothing was there). A non-empty folder is left alone and gives false.
bool RemoveFile(const std::string& path);

// fopen of a UTF-8 path with the usual mode text ("rb", "wb", "ab", "wbx", ...); null when the file
// cannot be opened or the path is not valid UTF-8. A file it creates has mode 0600; an existing one
// keeps its mode. The caller closes the handle (UniqueFile does it).
FILE* OpenFile(const std::string& path, const char* mode);

// Why OpenRegularFile gave no handle.
enum class FileOpenFailure
{
    None,
    Missing,
    NotRegular, // a FIFO, a device, a socket or a folder
    Unreadable,
};

// Opens a regular file for reading ("rb") without ever waiting: the path is checked before it is
// opened (a device is never opened at all), opened without blocking and checked again on the open
// handle, so a FIFO or device put in its place meanwhile is refused too. Null with `failure` set
// otherwise; `failure` is None on success.
FILE* OpenRegularFile(const std::string& path, FileOpenFailure& failure);

// The German reason for a failure of OpenRegularFile, to follow the path in a message.
const char* FileOpenFailureText(FileOpenFailure failure);

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file) {
            std::fclose(file);
        }
    }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// Writes a stream's buffered bytes and asks the system to put them on the disk (fflush + fsync);
// false when either fails. Used before a freshly written file is renamed over an old one.
bool SyncFile(FILE* file);

// Makes a rename inside the folder that holds `path` durable (fsync of the folder). False when the
// folder cannot be opened or synced.
bool SyncParentFolder(const std::string& path);

// The absolute form of a UTF-8 path, made absolute against the current working directory; the input
// unchanged when that fails (invalid UTF-8 included).
std::string AbsolutePath(const std::string& path);
