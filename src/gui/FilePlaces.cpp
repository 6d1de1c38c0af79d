// Places of the file chooser on this platform: the XDG user folders stand where other systems have
// known folders, the root and the mounted file systems stand for drives. Only existing folders become
// places, each path once, and the first label given to a path wins.
#include "gui/FilePlaces.h"

#include "core/Paths.h"
#include "gui/MessageCatalog.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zumbra {

namespace {

// The error_code overload makes a missing or unreadable path count as no folder instead of
// throwing, so one bad mount or user folder cannot stop the list from being built.
bool IsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(PathFromText(path), error);
}

// Mount tables write blanks, tabs, line feeds and backslashes as three octal digits after a backslash.
std::string DecodeMountField(const std::string& field)
{
    std::string decoded;
    for (size_t i = 0; i < field.size(); ++i) {
        auto isOctal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        // The bound i + 3 < size keeps the three digit reads inside the field; a backslash without
        // three octal digits after it is copied as it stands.
        bool octal = field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3);
        if (octal) {
            // For "My\040Disk" the digits 040 are octal for 32, a blank, which gives "My Disk".
            // Three characters are skipped here and the loop's own step skips the fourth.
            decoded += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

bool IsSystemMountPoint(const std::string& mountPoint)
{
    // Must come before the prefix loop, whose "/run" entry would otherwise reject removable media
    // mounted below /run/media.
    if (mountPoint.rfind("/run/media/", 0) == 0) {
        return false;
    }
    for (const char* prefix : {"/boot", "/efi", "/proc", "/sys", "/dev", "/run", "/snap", "/var", "/etc", "/usr",
                               "/tmp", "/lib", "/bin", "/sbin"}) {
        std::string start(prefix);
        // The slash is added so that only whole components match: "/dev/shm" is a system mount
        // point, "/devel" is not.
        if (mountPoint == start || mountPoint.rfind(start + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

bool IsNetworkFileSystem(const std::string& type)
{
    for (const char* network : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs"}) {
        if (type == network) {
            return true;
        }
    }
    return false;
}

// Reads to the end of the stream without asking for a size, which matters for /proc files, as they
// report a size of 0. A file that cannot be opened gives an empty text, and the callers then
// simply find no lines.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(PathFromText(path), std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

} // namespace

std::filesystem::path PathFromText(const std::string& text)
{
    try {
        return Utf8ToPath(text);
    } catch (const std::filesystem::filesystem_error&) {
        return std::filesystem::path(text);
    }
}

void AddPlace(std::vector<FilePlace>& places, const std::string& label, const std::string& path)
{
    if (path.empty() || !IsFolder(path)) {
        return;
    }
    // Paths are compared as exact text, without normalisation.
    if (std::any_of(places.begin(), places.end(), [&](const FilePlace& place) { return place.path == path; })) {
        return;
    }
    places.push_back(FilePlace{label, path});
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return home;
    }
    // Null when the user has no account entry. The entry lives in storage owned by the C library,
    // so its folder is copied into the returned string at once.
    const passwd* account = getpwuid(getuid());
    return account && account->pw_dir ? account->pw_dir : "";
}

std::string UserFolderPath(const std::string& key, const std::string& fallbackName)
{
    std::string home = HomeFolder();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset. Without a home folder either, config stays empty,
    // no file is read and the loop below has no lines.
    std::string config = configHome && *configHome ? configHome : home.empty() ? "" : home + "/.config";
    std::istringstream lines(config.empty() ? std::string() : ReadFile(config + "/user-dirs.dirs"));
    std::string line;
    while (std::getline(lines, line)) {
        // The "=" belongs to the match, so a longer key with the same beginning is not taken;
        // commented lines fail the test as well.
        if (line.rfind(key + "=", 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // "$HOME/Papers" becomes the home folder followed by "/Papers": substr(5) drops just the
        // five characters of "$HOME".
        if (value.rfind("$HOME", 0) == 0) {
            return home.empty() ? "" : home + value.substr(5);
        }
        // Other values must be absolute. A relative or empty one is passed over and the search
        // goes on, so the first usable line for the key decides.
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return home.empty() ? "" : home + "/" + fallbackName;
}

std::vector<FilePlace> MountedPlaces(const std::string& mountsTable)
{
    std::vector<FilePlace> found;
    std::istringstream lines(mountsTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source;
        std::string mountPoint;
        std::string type;
        // Splitting at blanks has to happen before decoding, because blanks inside a name are
        // still escaped here. Lines with fewer than three fields are skipped.
        if (!(fields >> source >> mountPoint >> type)) {
            continue;
        }
        source = DecodeMountField(source);
        mountPoint = DecodeMountField(mountPoint);
        // Virtual file systems such as proc or tmpfs have no source below /dev/ and drop out
        // through this test, unless their type is a network one.
        bool device = source.rfind("/dev/", 0) == 0;
        if ((!device && !IsNetworkFileSystem(type)) || mountPoint.empty() || mountPoint == "/" ||
            IsSystemMountPoint(mountPoint)) {
            continue;
        }
        // A mount at "/media/usb" is labelled "usb"; the whole mount point serves as label when
        // the path has no last component.
        std::string label = PathToUtf8(PathFromText(mountPoint).filename());
        found.push_back(FilePlace{label.empty() ? mountPoint : label, mountPoint});
    }
    return found;
}

// The order sets both the rows and the labels: a documents folder that is itself a mount point is
// added first and keeps its translated label, and the later mount entry is dropped by AddPlace.
std::vector<FilePlace> CollectPlaces()
{
    std::vector<FilePlace> places;
    AddPlace(places, Translate("Home"), HomeFolder());
    AddPlace(places, Translate("Desktop"), UserFolderPath("XDG_DESKTOP_DIR", "Desktop"));
    AddPlace(places, Translate("Documents"), UserFolderPath("XDG_DOCUMENTS_DIR", "Documents"));
    AddPlace(places, Translate("Pictures"), UserFolderPath("XDG_PICTURES_DIR", "Pictures"));
    AddPlace(places, Translate("Downloads"), UserFolderPath("XDG_DOWNLOAD_DIR", "Downloads"));
    AddPlace(places, Translate("File System"), "/");
    for (const FilePlace& mounted : MountedPlaces(ReadFile("/proc/self/mounts"))) {
        AddPlace(places, mounted.label, mounted.path);
    }
    return places;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return PathToUtf8(PathFromText(folder) / PathFromText(name));
}

int FindPlace(const std::vector<FilePlace>& places, const std::string& folder)
{
    auto components = [](const std::string& text) {
        std::vector<std::string> parts;
        for (const std::filesystem::path& part : PathFromText(text).lexically_normal()) {
            std::string piece = PathToUtf8(part);
            // A trailing slash leaves an empty last component after normalisation; dropping it
            // makes "/media/usb/" and "/media/usb" equal.
            if (!piece.empty()) {
                parts.push_back(piece);
            }
        }
        return parts;
    };
    std::vector<std::string> folderParts = components(folder);
    int best = -1;
    size_t bestScore = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        std::vector<std::string> placeParts = components(places[i].path);
        // The length test must precede std::equal, which would otherwise read past the end of
        // folderParts. An empty folder has no parts, so no place matches and the result is -1.
        if (placeParts.empty() || placeParts.size() > folderParts.size() ||
            !std::equal(placeParts.begin(), placeParts.end(), folderParts.begin())) {
            continue;
        }
        // With places "/" and "/media/usb", the folder "/media/usb/music" matches both with 1 and
        // 3 components, and the second wins. The strict comparison keeps the earlier place on a
        // tie.
        if (best < 0 || placeParts.size() > bestScore) {
            best = int(i);
            bestScore = placeParts.size();
        }
    }
    return best;
}

bool PassesFilters(const std::string& fileName, const std::vector<std::string>& filters)
{
    if (filters.empty()) {
        return true;
    }
    // Only the last dot counts: "a.tar.gz" has the extension ".gz". Filters have to include the
    // dot, as the extension does.
    size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
        // Equal sizes are checked first because std::equal takes its length from the filter alone.
        // ".png" accepts "photo.PNG"; bytes outside A-Z are compared unchanged, whatever the
        // locale.
        return filter.size() == extension.size() && std::equal(filter.begin(), filter.end(), extension.begin(),
                                                               [&](char a, char b) { return lower(a) == lower(b); });
    });
}

} // namespace zumbra
