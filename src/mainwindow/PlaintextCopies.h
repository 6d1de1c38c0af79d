// Plaintext copies of encrypted content (an attachment of an encrypted document, anything from an
// encrypted database) that this run handed to other programs. They lie in a folder of this run's own
// inside the user's private copies folder, locked for as long as the run lives: a copy goes when the
// last window that opened it closes, the folder goes when the run ends, and a start removes the
// folders of runs that ended without tidying up (killed, crashed, logged out).
#pragma once

#include <map>
#include <set>
#include <string>

// The user's private folder for copies of attachments: "tovix-open-" + the user id in the temporary
// directory ("/tmp" when none is known).
std::string PrivateCopiesFolder();

// Removes the run folders in PrivateCopiesFolder() whose run holds no lock on them any more. Never
// throws; what cannot be removed stays.
void RemoveCopiesOfEndedRuns();

class PlaintextCopies
{
public:
    PlaintextCopies() = default;
    PlaintextCopies(const PlaintextCopies&) = delete;
    PlaintextCopies& operator=(const PlaintextCopies&) = delete;
    // Removes every copy and the run's folder.
    ~PlaintextCopies();

    // A descriptor of this run's folder inside the private folder open as `privateFolder`
    // (`privatePath` is its path), made and locked on first use; -1 with the German reason. The
    // caller closes the descriptor.
    int runFolder(int privateFolder, const std::string& privatePath, std::string& error);
    // This run's folder; empty before the first copy.
    const std::string& path() const { return folderPath; }
    // Notes that the window `windowNumber` (0: the main window) opened the copy at `path`.
    void opened(const std::string& path, int windowNumber);
    // Removes the copies that no other window opened.
    void windowClosed(int windowNumber);
    // The copies this run still keeps.
    std::set<std::string> paths() const;

private:
    std::string folderPath;
    int lock = -1;
    std::map<std::string, std::set<int>> windowsOfCopy;
};
