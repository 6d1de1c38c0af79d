// The places a file chooser offers and the small path functions it relies on: the user's home and
// XDG folders (desktop, documents, pictures, downloads), the root of the file system and the mounted
// file systems a person works with; joining names to folders and finding the place of a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zumbra {

struct FilePlace
{
    // The text of the places list's row.
    std::string label;
    // The folder, UTF-8.
    std::string path;
};

// The path of a UTF-8 text; text that is not valid UTF-8 is taken byte for byte, as the file system
// takes names.
std::filesystem::path PathFromText(const std::string& text);

// The known folders that exist (home, desktop, documents, pictures, downloads), then the file system's
// root, then the mounted file systems of /proc/self/mounts.
std::vector<FilePlace> CollectPlaces();
// Appends {label, path} when the path is not empty, is an existing folder and is no place's path yet.
void AddPlace(std::vector<FilePlace>& places, const std::string& label, const std::string& path);
// $HOME, else the account's home folder; empty when neither is known.
std::string HomeFolder();
// One user folder ("XDG_DOCUMENTS_DIR" and the like) from user-dirs.dirs in $XDG_CONFIG_HOME (or
// ~/.config); the fallback (a folder name below home) when the file does not set it; empty when it
// cannot be worked out.
std::string UserFolderPath(const std::string& key, const std::string& fallbackName);
// The mounted file systems worth offering, from the text of a mounts table: block devices and network
// shares, without the root and the system's own mount points. Labelled with the mount point's name.
std::vector<FilePlace> MountedPlaces(const std::string& mountsTable);

// The name appended to the folder by the path rules: an absolute name replaces the folder.
std::string JoinPath(const std::string& folder, const std::string& name);
// The index of the place whose path contains the folder most closely (compared component by
// component after lexical normalisation; the earlier place on a tie), -1 for none.
int FindPlace(const std::vector<FilePlace>& places, const std::string& folder);
// True when the file name's extension (from its last "." on, "" without one) equals one of the
// filters ignoring ASCII case; an empty filter list lets every name pass.
bool PassesFilters(const std::string& fileName, const std::vector<std::string>& filters);

} // namespace zumbra
