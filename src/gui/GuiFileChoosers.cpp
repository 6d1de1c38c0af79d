// The open and save choosers: what each accepts as the result of the file dialog. A path whose status
// cannot be read counts as missing, so opening refuses it and saving takes it.
#include "core/Paths.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiTextCtrl.h"
#include "gui/MessageCatalog.h"

#include <filesystem>

namespace zumbra {

namespace {

enum class PathKind
{
    kMissing,
    kFolder,
    kOther,
};

// Follows symbolic links, so a link to a folder is a folder here. The status call reports its
// failures through error; the catch is for exceptions such as one thrown while the text is turned
// into a path.
PathKind KindOfPath(const std::string& path)
{
    try {
        std::error_code error;
        std::filesystem::file_status status = std::filesystem::status(Utf8ToPath(path), error);
        if (error || !std::filesystem::exists(status)) {
            return PathKind::kMissing;
        }
        return std::filesystem::is_directory(status) ? PathKind::kFolder : PathKind::kOther;
    } catch (const std::filesystem::filesystem_error&) {
        return PathKind::kMissing;
    }
}

} // namespace

GuiOpenFileDialog::GuiOpenFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                                     const std::string& startFolder, const std::vector<std::string>& filters)
    : GuiFileDialog(window, id, x, y, w, h, colour, startFolder, filters, Translate("Open"))
{
}

const char* GuiOpenFileDialog::className() const
{
    return "GuiOpenFileDialog";
}

bool GuiOpenFileDialog::acceptPath(const std::string& path)
{
    // Tested on the field and not on the path, because onOk builds a path from the current folder
    // even when nothing was typed.
    if (fileName().empty()) {
        setStatus(Translate("Please select a file."));
        return false;
    }
    switch (KindOfPath(path)) {
    case PathKind::kMissing:
        setStatus(Translate("File not found."));
        return false;
    case PathKind::kFolder:
        // Returning false keeps the dialog open in the new folder. changeDirectory has by then
        // emptied the name field, so the next OK needs a new choice.
        changeDirectory(path);
        return false;
    case PathKind::kOther:
        break;
    }
    chosenPath = path;
    return true;
}

GuiObject* GuiOpenFileDialog::initialFocus()
{
    return nameField;
}

GuiSaveFileDialog::GuiSaveFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                                     const std::string& startFolder, const std::vector<std::string>& filters,
                                     const std::string& fileName)
    : GuiFileDialog(window, id, x, y, w, h, colour, startFolder, filters, Translate("Save"))
{
    // The base constructor has already made the name field and listed the folder, neither of which
    // puts text into the field, so the proposal can be set here. An empty proposal leaves the
    // field as it is.
    if (!fileName.empty()) {
        nameField->setText(fileName);
    }
}

GuiObject* GuiSaveFileDialog::initialFocus()
{
    nameField->selectAll();
    return nameField;
}

const char* GuiSaveFileDialog::className() const
{
    return "GuiSaveFileDialog";
}

bool GuiSaveFileDialog::acceptPath(const std::string& path)
{
    if (fileName().empty()) {
        setStatus(Translate("Please enter a file name."));
        // Forgetting the path here means that an OK refused for another reason breaks the
        // sequence: the existing file gets its warning again before it can be taken.
        pendingOverwrite.clear();
        return false;
    }
    switch (KindOfPath(path)) {
    case PathKind::kMissing:
        chosenPath = path;
        return true;
    case PathKind::kFolder:
        setStatus(Translate("This is a folder, not a file name."));
        pendingOverwrite.clear();
        return false;
    case PathKind::kOther:
        break;
    }
    // The first OK on an existing a.txt stores its path and warns; a second OK with the same path
    // accepts it. An OK on an existing b.txt in between replaces the stored path, so a.txt is
    // warned about anew. The comparison is on the path text as onOk built it.
    if (pendingOverwrite == path) {
        chosenPath = path;
        return true;
    }
    pendingOverwrite = path;
    setStatus(Translate("The file already exists. Click \"Save\" again to overwrite it."));
    return false;
}

} // namespace zumbra
