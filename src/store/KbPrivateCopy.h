// A private temporary file for content that leaves the encrypted database in the clear for a while:
// an attachment opened or dragged out, a blob on its way to or from a partner. It lies in a folder of
// its own (mkdtemp, mode 0700) and is created exclusively and never through a link (mode 0600), so
// no other user can read, swap or plant it; the file and its folder go when the object goes.
#pragma once

#include <cstdio>
#include <string>

#include "core/Paths.h"

class KbPrivateCopy
{
public:
    KbPrivateCopy() = default;
    ~KbPrivateCopy();
    KbPrivateCopy(KbPrivateCopy&& other) noexcept;
    KbPrivateCopy& operator=(KbPrivateCopy&& other) noexcept;
    KbPrivateCopy(const KbPrivateCopy&) = delete;
    KbPrivateCopy& operator=(const KbPrivateCopy&) = delete;

    // Removes an earlier copy, then makes the folder `prefix` + the process id + "-" + six random
    // characters in the system's temporary directory and in it the empty file `fileName`, open for writing. `fileName`
    // must be a plain name (no "/", not "." or ".."). Throws std::runtime_error with the German reason and leaves
    // nothing behind.
    void create(const std::string& prefix, const std::string& fileName);
    // Closes the file for writing; throws "Schreibfehler: " + path when its bytes cannot be written.
    void finish();
    // Removes the file and its folder; nothing when there is no copy. Never throws.
    void remove();

    // A killed process cannot remove its copies, which hold plaintext: the first copy a process makes
    // first removes, from `folder` (the temporary directory), the copy folders of this user whose
    // process has ended. Never throws.
    static void removeRemainsOfEndedProcesses(const std::string& folder);

    bool exists() const { return !filePath.empty(); }
    // UTF-8 path of the file; empty without a copy.
    const std::string& path() const { return filePath; }
    // Open for writing between create and finish; null otherwise.
    std::FILE* file() const { return stream.get(); }

private:
    std::string folderPath;
    std::string filePath;
    UniqueFile stream;
};
