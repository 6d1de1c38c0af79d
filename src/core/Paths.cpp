// UTF-8 path helpers over std::filesystem and stdio. Paths are byte strings here, so the conversion
// only checks that the text is UTF-8; the wrappers catch every file-system error, the conversion's
// included, and report it through their result.
#include "core/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path Utf8ToPath(const std::string& utf8)
{
    if (!IsValidUtf8(utf8)) {
        throw fs::filesystem_error("Pfad ist kein gültiges UTF-8",
                                   std::make_error_code(std::errc::illegal_byte_sequence));
    }
    return fs::path(utf8);
}

std::string PathToUtf8(const fs::path& path)
{
    return path.string();
}

namespace {

// The conversion for the wrappers: false instead of the exception.
bool ToPath(const std::string& utf8, fs::path& out)
{
    if (!IsValidUtf8(utf8)) {
        return false;
    }
    out = fs::path(utf8);
    return true;
}

} // namespace

std::string FileStem(const std::string& path)
{
    try {
        // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" stays whole
        // because a leading dot starts no extension.
        return PathToUtf8(Utf8ToPath(path).stem());
    } catch (const std::exception&) {
        return path;
    }
}

bool PathExists(const std::string& path)
{
    fs::path p;
    if (!ToPath(path, p)) {
        return false;
    }
    std::error_code ec;
    // exists follows symbolic links, so a link whose target is gone counts as not existing.
    return fs::exists(p, ec) && !ec;
}

std::int64_t FileSize(const std::string& path)
{
    fs::path p;
    if (!ToPath(path, p)) {
        return -1;
    }
    std::error_code ec;
    if (!fs::is_regular_file(p, ec) || ec) {
        return -1;
    }
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        return -1;
    }
    return static_cast<std::int64_t>(size);
}

bool CreateDirectories(const std::string& path)
{
    fs::path p;
    if (!ToPath(path, p)) {
        return false;
    }
    // Each missing folder is made with mode 0700 (the library's own call would ask for 0777); one that
    // exists keeps its mode.
    std::error_code ec;
    fs::path made;
    // For "/a/b" the prefixes tried are "/", "/a" and "/a/b", so a parent is there before its
    // child. An empty path has no parts and fails the final test.
    for (const fs::path& part : p) {
        made /= part;
        if (made.empty() || fs::is_directory(made, ec)) {
            continue;
        }
        // EEXIST is no failure yet: another process may have made the folder since the test. If a
        // file holds the name, the next mkdir or the final test fails.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return fs::is_directory(p, ec) && !ec;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    fs::path source;
    fs::path target;
    if (!ToPath(from, source) || !ToPath(to, target)) {
        return false;
    }
    std::error_code ec;
    fs::rename(source, target, ec);
    return !ec;
}

bool RenameFileNoReplace(const std::string& from, const std::string& to)
{
    if (!IsValidUtf8(from) || !IsValidUtf8(to)) {
        // Set by hand because no system call has run, so a stale errno such as EEXIST could
        // mislead the caller.
        errno = EINVAL;
        return false;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two codes can mean that the flag or the call is not supported; any other, such as
    // EEXIST, is final and stays in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link fails just as atomically when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool CopyFileNoReplace(const std::string& from, const std::string& to)
{
    if (!IsValidUtf8(from) || !IsValidUtf8(to)) {
        errno = EINVAL;
        return false;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    // A taken target or a missing source would fail for a copy too; other failures, such as two
    // different file systems, lead to copying the bytes.
    if (errno == EEXIST || errno == ENOENT) {
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    // O_EXCL makes the existence test and the creation one step, so a file that appeared after the
    // failed link is not overwritten.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take fewer bytes than offered: if 4096 of 65536 go out, done becomes 4096 and
        // the next round offers the other 61440.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok) {
            break;
        }
    }
    // The calls stand left of && so that both run even after a failed copy; close must release the
    // handle in either case.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlink(to.c_str());
        // A fixed code replaces whatever the cleanup left in errno, so a failed copy is not
        // mistaken for a name already taken.
        errno = EIO;
    }
    return ok;
}

bool RemoveFile(const std::string& path)
{
    fs::path p;
    if (!ToPath(path, p)) {
        return false;
    }
    std::error_code ec;
    fs::remove(p, ec);
    // fs::remove returns false when nothing was there, which is success here, so the path's state
    // decides.
    return !PathExists(path);
}

FILE* OpenFile(const std::string& path, const char* mode)
{
    if (!mode || !IsValidUtf8(path)) {
        return nullptr;
    }
    const std::string_view modeText(mode);
    if (modeText.empty() || modeText[0] == 'r') {
        return std::fopen(path.c_str(), mode);
    }
    // A file this call creates is the user's alone from its first byte, whatever the umask says; an
    // existing file keeps its mode.
    const bool update = modeText.find('+') != std::string_view::npos;
    // "wbx" becomes write-only, create, truncate and exclusive, and its stream then gets the plain
    // "w".
    int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC;
    if (modeText[0] == 'w') {
        flags |= O_TRUNC;
    } else if (modeText[0] == 'a') {
        flags |= O_APPEND;
    } else {
        return nullptr;
    }
    if (modeText.find('x') != std::string_view::npos) {
        flags |= O_EXCL;
    }
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return nullptr;
    }
    // fdopen knows neither "x" nor a creation mode: it gets the plain mode of the stream.
    const char* const streamMode = modeText[0] == 'w' ? (update ? "w+" : "w") : (update ? "a+" : "a");
    FILE* file = ::fdopen(fd, streamMode);
    if (!file) {
        ::close(fd);
    }
    return file;
}

FILE* OpenRegularFile(const std::string& path, FileOpenFailure& failure)
{
    // Preset for the exits that set no reason of their own: invalid UTF-8, and fcntl or fdopen
    // failing below.
    failure = FileOpenFailure::Unreadable;
    if (!IsValidUtf8(path)) {
        return nullptr;
    }
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        failure = errno == ENOENT || errno == ENOTDIR ? FileOpenFailure::Missing : FileOpenFailure::Unreadable;
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = FileOpenFailure::NotRegular;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        failure = errno == ENOENT ? FileOpenFailure::Missing : FileOpenFailure::Unreadable;
        return nullptr;
    }
    // fstat asks about the opened file itself, so a later swap of the name no longer matters.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        failure = FileOpenFailure::NotRegular;
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK was only for the open. F_SETFL replaces the flag set, so the current flags are
    // read first and only that bit is cleared.
    const int flags = ::fcntl(fd, F_GETFL);
    FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    failure = FileOpenFailure::None;
    return file;
}

const char* FileOpenFailureText(FileOpenFailure failure)
{
    switch (failure) {
    case FileOpenFailure::None:
        return "";
    case FileOpenFailure::Missing:
        return "nicht gefunden";
    case FileOpenFailure::NotRegular:
        return "keine gewöhnliche Datei (FIFO, Gerät oder Ordner)";
    case FileOpenFailure::Unreadable:
        break;
    }
    return "nicht lesbar";
}

bool SyncFile(FILE* file)
{
    // fsync covers only what the kernel holds, so the stream's own buffer must be flushed first.
    if (!file || std::fflush(file) != 0) {
        return false;
    }
    return ::fsync(::fileno(file)) == 0;
}

bool SyncParentFolder(const std::string& path)
{
    fs::path p;
    if (!ToPath(path, p)) {
        return false;
    }
    fs::path folder = p.parent_path();
    // A bare name such as "tovix.ini" has no parent part; its folder is the working directory.
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string AbsolutePath(const std::string& path)
{
    fs::path p;
    if (path.empty() || !ToPath(path, p)) {
        return path;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(p, ec);
    if (ec) {
        return path;
    }
    // Fold "." and ".." lexically, as the absolute-path operation of other platforms does; a trailing
    // separator that only came from a final "." or ".." goes too.
    fs::path normal = absolute.lexically_normal();
    // In /home/u, "docs/.." normalises to "/home/u/" and loses the slash, while "docs/" keeps the
    // one it was given. The root "/" has no relative part and stays.
    if (path.back() != '/' && !normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return PathToUtf8(normal);
}
