// A run's folder is made under a name of its own, locked, and only then given the name a sweep looks
// at, so no start ever takes a living run's folder for a leftover; the lock (flock, held by the open
// lock file) goes with the process however it ends.
#include "mainwindow/PlaintextCopies.h"

#include "core/FileDescriptor.h"
#include "core/Uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ties plaintext files to the windows that opened them and to the process. runFolder() makes the
// run's folder once and keeps its lock in the object until destruction; opened() and
// windowClosed() maintain a set of window numbers for each path and delete the file when its set
// becomes empty. RemoveCopiesOfEndedRuns() tries the same lock on other runs' folders, where a
// refusal means the run is still alive.
const char* const kRunPrefix = "lauf-";
const char* const kLockName = "sperre";

// lstat does not follow a symbolic link, so a link to a folder fails the test, as does a folder of
// another user or a path that cannot be examined.
bool IsOwnFolder(const std::string& path)
{
    struct stat facts = {};
    return lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == geteuid();
}

} // namespace

std::string PrivateCopiesFolder()
{
    std::error_code failed;
    std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    if (failed) {
        base = "/tmp";
    }
    return (base / ("tovix-open-" + std::to_string(geteuid()))).string();
}

void RemoveCopiesOfEndedRuns()
{
    const std::string own = PrivateCopiesFolder();
    if (!IsOwnFolder(own)) {
        return;
    }
    std::error_code failed;
    // If the folder cannot be opened the iterator equals the end and the loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(own, failed)) {
        const std::string path = entry.path().string();
        // The prefix test also passes over "neu-" folders, which may still be waiting for their
        // lock.
        if (entry.path().filename().string().rfind(kRunPrefix, 0) != 0 || !IsOwnFolder(path)) {
            continue;
        }
        const FileDescriptor lock(open((path + "/" + kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        // Only a lock held elsewhere spares the folder; one whose lock file cannot be opened is
        // treated as ended.
        if (lock.get() >= 0 && flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

PlaintextCopies::~PlaintextCopies()
{
    // Deleted while the lock is still held, so a sweep by another start does not work on the same
    // folder.
    if (!folderPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folderPath, ignored);
    }
    if (lock >= 0) {
        close(lock);
    }
}

int PlaintextCopies::runFolder(int privateFolder, const std::string& privatePath, std::string& error)
{
    if (folderPath.empty()) {
        std::string name;
        try {
            name = Uuid::random().toString();
        } catch (const std::exception& failure) {
            error = failure.what();
            return -1;
        }
        const std::string making = "neu-" + name;
        const std::string running = kRunPrefix + name;
        if (mkdirat(privateFolder, making.c_str(), 0700) != 0) {
            error = "Ordner nicht angelegt: " + privatePath + "/" + making + ": " + std::strerror(errno);
            return -1;
        }
        FileDescriptor held(openat(privateFolder, (making + "/" + kLockName).c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Lock first, rename second: the other order would show a sweep an unlocked "lauf-"
        // folder. The lock belongs to the open file, so the rename does not disturb it.
        if (held.get() < 0 || flock(held.get(), LOCK_EX | LOCK_NB) != 0 ||
            renameat(privateFolder, making.c_str(), privateFolder, running.c_str()) != 0) {
            error = "Ordner nicht angelegt: " + privatePath + "/" + running + ": " + std::strerror(errno);
            // The folder still has its first name whichever step failed, and it must be empty
            // before it can be removed.
            unlinkat(privateFolder, (making + "/" + kLockName).c_str(), 0);
            unlinkat(privateFolder, making.c_str(), AT_REMOVEDIR);
            return -1;
        }
        // Ownership passes to the object; closing the descriptor here would give up the lock.
        lock = held.release();
        folderPath = privatePath + "/" + running;
    }
    const std::string running = std::filesystem::path(folderPath).filename().string();
    const int folder = openat(privateFolder, running.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        error = "Ordner für Kopien fehlt: " + folderPath;
    }
    return folder;
}

void PlaintextCopies::opened(const std::string& path, int windowNumber)
{
    // A set, so a window opening the same copy twice counts once. With windows 0 and 3 noted,
    // closing 3 leaves {0} and the file stays.
    windowsOfCopy[path].insert(windowNumber);
}

void PlaintextCopies::windowClosed(int windowNumber)
{
    for (auto it = windowsOfCopy.begin(); it != windowsOfCopy.end();) {
        it->second.erase(windowNumber);
        if (!it->second.empty()) {
            ++it;
            continue;
        }
        unlink(it->first.c_str());
        // The blob's folder goes with its last copy; one still holding others stays.
        rmdir(std::filesystem::path(it->first).parent_path().c_str());
        it = windowsOfCopy.erase(it);
    }
}

std::set<std::string> PlaintextCopies::paths() const
{
    std::set<std::string> kept;
    for (const auto& [path, windows] : windowsOfCopy) {
        kept.insert(path);
    }
    return kept;
}
