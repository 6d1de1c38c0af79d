// The file chooser's two lists: the places, collected once, and the listing of the current folder
// with its parent row, hidden entries left out, extension filters and byte-order sorting.
#include "core/Paths.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiListCtrl.h"
#include "gui/GuiPathBar.h"
#include "gui/MessageCatalog.h"

#include <algorithm>
#include <filesystem>

namespace zumbra {

namespace {

// What the listing knows of one directory entry: a folder, another kind of entry, or nothing usable.
enum class EntryKind
{
    kFolder,
    kOther,
    kUnknown,
};

EntryKind KindOf(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    std::filesystem::file_status status = entry.symlink_status(error);
    if (error || status.type() == std::filesystem::file_type::none ||
        status.type() == std::filesystem::file_type::symlink) {
        status = entry.status(error);
        if (error || !std::filesystem::exists(status)) {
            return EntryKind::kUnknown;
        }
    }
    return std::filesystem::is_directory(status) ? EntryKind::kFolder : EntryKind::kOther;
}

} // namespace

void GuiFileDialog::fillPlaces()
{
    places = CollectPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        placesList->addItem(int(i), places[i].label);
    }
}

void GuiFileDialog::readDirectory()
{
    lastClickedRow = -1;
    entries.clear();
    fileList->clear();
    std::filesystem::path location;
    std::error_code error;
    std::filesystem::directory_iterator listing;
    try {
        location = Utf8ToPath(folder);
        listing = std::filesystem::directory_iterator(location, error);
    } catch (const std::filesystem::filesystem_error&) {
        error = std::make_error_code(std::errc::illegal_byte_sequence);
    }
    if (error) {
        setStatus(std::string(Translate("Cannot read directory:")) + " " + folder);
        return;
    }
    std::vector<Entry> folders;
    std::vector<Entry> files;
    while (listing != std::filesystem::directory_iterator()) {
        std::string name = PathToUtf8(listing->path().filename());
        // Names that are not UTF-8 could be neither shown nor typed back; they are left out.
        if (!name.empty() && name[0] != '.' && IsValidUtf8(name)) {
            EntryKind kind = KindOf(*listing);
            if (kind == EntryKind::kFolder) {
                folders.push_back(Entry{name, true});
            } else if (kind == EntryKind::kOther && PassesFilters(name, filters)) {
                files.push_back(Entry{name, false});
            }
        }
        // An error while advancing ends the listing with what was gathered so far.
        listing.increment(error);
        if (error) {
            break;
        }
    }
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (location != location.root_path()) {
        entries.push_back(Entry{"..", true});
    }
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    for (size_t i = 0; i < entries.size(); ++i) {
        fileList->addItem(int(i), entries[i].isDir ? "[" + entries[i].name + "]" : entries[i].name);
    }
    pathBar->setPath(folder);
    placesList->select(FindPlace(places, folder));
    setStatus("");
}

} // namespace zumbra
