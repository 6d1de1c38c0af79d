// The scan of the database directory and the small settings helpers that belong to it. A file that
// cannot be read is reported and skipped, never fatal: one damaged or foreign file must not hide the
// other databases of the folder from the choosers, the server or a replication run.

#include "store/KbDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/TextHelpers.h"
#include "store/KnowledgeBase.h"

namespace fs = std::filesystem;

namespace {

// Folder texts come from the settings file and from peers' requests; text that is no UTF-8 names no
// folder of ours and is treated like a folder that cannot be opened.
bool ToFolderPath(const std::string& text, fs::path& out)
{
    if (text.empty() || !IsValidUtf8(text)) {
        return false;
    }
    out = Utf8ToPath(text);
    return true;
}

// The ".kb" files of the folder in path order; the listing stops at its first error. A link whose
// target is gone is no error but simply no file: stopping there would hide whichever databases the
// listing had not reached yet.
std::vector<fs::path> ListDatabaseFiles(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        if (entry.extension() != ".kb") {
            continue;
        }
        const bool isFile = it->is_regular_file(ec);
        if (ec == std::errc::no_such_file_or_directory) {
            ec.clear();
            continue;
        }
        if (ec) {
            break;
        }
        if (isFile) {
            found.push_back(entry);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

fs::path NormalAbsolute(const fs::path& path, std::error_code& ec)
{
    fs::path normal = fs::absolute(path, ec).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

// A database name as a file name: no separators, no characters other systems refuse, no control bytes.
std::string DatabaseFileStem(const std::string& name)
{
    std::string stem = name;
    for (char& c : stem) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    stem.erase(stem.find_last_not_of(" .") + 1);
    stem.erase(0, stem.find_first_not_of(' '));
    return stem.empty() ? "Datenbank" : stem;
}

// Anything under the path, a dangling link included, blocks the name; a path whose status cannot be
// read counts as free, so the creation reports the real problem instead of the search running forever.
bool IsNameInUse(const std::string& path)
{
    if (!IsValidUtf8(path)) {
        return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(Utf8ToPath(path), ec);
    return fs::status_known(status) && status.type() != fs::file_type::not_found;
}

} // namespace

std::string KbDirectory::resolveFolder(const std::string& settingsFile, const std::string& folderSetting)
{
    return ResolveSettingsPath(settingsFile, folderSetting.empty() ? std::string(".") : folderSetting);
}

KbDirectory KbDirectory::scan(const std::string& folder)
{
    KbDirectory result;
    fs::path folderPath;
    if (!ToFolderPath(folder, folderPath)) {
        return result;
    }
    std::set<std::string> offeredDatabases;
    for (const fs::path& file : ListDatabaseFiles(folderPath)) {
        KbFileInfo info;
        std::string error;
        if (!KnowledgeBase::readFileInfo(PathToUtf8(file), info, error)) {
            result.messages.push_back(error);
            continue;
        }
        if (info.netReplication) {
            if (offeredDatabases.insert(info.databaseUuid).second) {
                result.offered.push_back(info);
            } else {
                result.messages.push_back("Datenbank doppelt im Verzeichnis, nur die erste wird angeboten: " +
                                          PathToUtf8(file.filename()));
            }
        }
        result.files.push_back(std::move(info));
    }
    return result;
}

bool KbDirectory::contains(const std::string& folder, const std::string& filePath)
{
    fs::path folderPath;
    fs::path file;
    if (!ToFolderPath(folder, folderPath) || !ToFolderPath(filePath, file)) {
        return false;
    }
    fs::path parent = file.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    std::error_code ec;
    if (fs::equivalent(parent, folderPath, ec) && !ec) {
        return true;
    }
    std::error_code parentError;
    std::error_code folderError;
    const fs::path normalParent = NormalAbsolute(parent, parentError);
    const fs::path normalFolder = NormalAbsolute(folderPath, folderError);
    return !parentError && !folderError && normalParent == normalFolder;
}

std::vector<std::string> SplitSettingsList(const std::string& value)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t separator = value.find(';', start);
        items.push_back(Trimmed(value.substr(start, separator - start)));
        if (separator == std::string::npos) {
            return items;
        }
        start = separator + 1;
    }
}

std::string JoinSettingsList(const std::vector<std::string>& items)
{
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        joined += (i == 0 ? "" : "; ") + items[i];
    }
    return joined;
}

bool RenamePeerInSettings(IniFile& settings, const std::string& identityUuid, const std::string& newName,
                          std::string& oldName)
{
    oldName.clear();
    if (identityUuid.empty() || newName.empty()) {
        return false;
    }
    bool changed = false;
    const std::string grant = settings.get(kSectionNetGrants, identityUuid);
    if (grant.find_first_not_of(" \t") != std::string::npos) {
        std::vector<std::string> items = SplitSettingsList(grant);
        if (items.front() != newName) {
            const std::string previous = items.front();
            items.front() = newName;
            if (settings.set(kSectionNetGrants, identityUuid, JoinSettingsList(items))) {
                oldName = previous;
                changed = true;
            }
        }
    }
    for (const auto& [key, value] : settings.section(kSectionNetPartners)) {
        std::vector<std::string> items = SplitSettingsList(value);
        if (items.size() < 2 || items[0] != identityUuid || items[1] == newName) {
            continue;
        }
        const std::string previous = items[1];
        items[1] = newName;
        if (settings.set(kSectionNetPartners, key, JoinSettingsList(items))) {
            if (oldName.empty()) {
                oldName = previous;
            }
            changed = true;
        }
    }
    return changed;
}

std::string NewDatabasePath(const std::string& folder, const std::string& name)
{
    const std::string stem = DatabaseFileStem(name);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string candidate = prefix + stem + ".kb";
    for (int number = 2; IsNameInUse(candidate); ++number) {
        candidate = prefix + stem + " " + std::to_string(number) + ".kb";
    }
    return candidate;
}

void KbDirectory::removeUnfinishedCopy(const std::string& path)
{
    // The maker holds an exclusive lock for as long as its copy runs; only an unlocked file is left over.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    struct stat status
    {
    };
    const bool leftOver =
        fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (leftOver) {
        for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
            RemoveFile(path + suffix);
        }
    }
    close(descriptor);
}

void KbDirectory::removeUnfinishedCopies(const std::string& folder)
{
    fs::path location;
    if (!ToFolderPath(folder, location)) {
        return;
    }
    const std::string_view suffix = kKbUnfinishedCopySuffix;
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(location, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = PathToUtf8(it->path().filename());
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(PathToUtf8(it->path()));
        }
    }
    for (const std::string& path : found) {
        removeUnfinishedCopy(path);
    }
}
