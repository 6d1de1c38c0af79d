// The file chooser's window: its widgets and their layout, changing folders, OK and Cancel, and the
// mouse on the places and the file list.
#include "gui/GuiFileDialog.h"

#include "core/Paths.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListCtrl.h"
#include "gui/GuiPathBar.h"
#include "gui/GuiTextCtrl.h"
#include "gui/MessageCatalog.h"

#include <filesystem>

namespace zumbra {

namespace {

// The absolute, link-free form of a folder; false when it cannot be resolved (missing, no access,
// not valid UTF-8).
bool CanonicalFolder(const std::string& path, std::string& out)
{
    try {
        std::error_code error;
        std::filesystem::path canonical = std::filesystem::canonical(Utf8ToPath(path), error);
        if (error) {
            return false;
        }
        // Written only on success, so a caller's string stays untouched when the function returns
        // false.
        out = PathToUtf8(canonical);
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

} // namespace

// A quarter of the dialog's width, held between 120 and 180: 720 and wider give 180, 600 gives
// 150, 484 gives 121, and anything below 484 gives 120.
int PlacesWidth(int dialogWidth)
{
    if (dialogWidth >= 720) {
        return 180;
    }
    return dialogWidth >= 484 ? dialogWidth / 4 : 120;
}

GuiFileDialog::GuiFileDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                             const std::string& startFolder, const std::vector<std::string>& filters,
                             const std::string& okText)
    : GuiDialog(window, id, x, y, w, h, colour), folder(startFolder.empty() ? "." : startFolder), filters(filters)
{
    std::string canonical;
    // A start folder that cannot be resolved stays as given, and readDirectory at the end of the
    // constructor then reports it in the status line.
    if (CanonicalFolder(folder, canonical)) {
        folder = canonical;
    }
    int placesWidth = PlacesWidth(w);
    TTF_Font* font = GuiEngine::uiFont;
    pathBar = new GuiPathBar(nullptr, -1, 10, 10, w - 20, 26, SDL_Color{255, 255, 255, 255}, font);
    add(pathBar);
    placesList = new GuiListCtrl(nullptr, -1, 10, 44, placesWidth, h - 117, SDL_Color{245, 245, 245, 255}, font);
    add(placesList);
    fillPlaces();
    // With w = 600 the places are 150 wide and end at 160; the listing starts at 168, is 422 wide
    // and ends at 590, in line with the path bar. Both lists end at h - 73, 8 above the name
    // field. A change to one offset has to be carried through to its neighbours.
    fileList = new GuiListCtrl(nullptr, -1, placesWidth + 18, 44, w - placesWidth - 28, h - 117,
                               SDL_Color{255, 255, 255, 255}, font);
    add(fileList);
    nameField =
        new GuiTextCtrl(nullptr, -1, 10, h - 65, w - 20, 22, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, 0);
    add(nameField);
    statusLabel = new GuiLabel(nullptr, -1, 10, h - 35, w - 236, 25, SDL_Color{200, 0, 0, 255}, "", font, 0);
    add(statusLabel);
    SDL_Color buttonColour{192, 192, 192, 255};
    okButton = new GuiButton(nullptr, 1, w - 218, h - 35, 100, 25, buttonColour, okText, font, 0);
    add(okButton);
    cancelButton = new GuiButton(nullptr, 0, w - 110, h - 35, 100, 25, buttonColour, Translate("Cancel"), font, 0);
    add(cancelButton);
    pathBar->onPathChosen = [this](const std::string& chosen) { changeDirectory(chosen); };
    pathBar->name = "path";
    placesList->name = "places";
    fileList->name = "files";
    nameField->name = "filename";
    okButton->name = "ok";
    cancelButton->name = "cancel";
    // Has to come after the widgets are made: it fills the file list, sets the path bar, selects
    // in the places list and writes to the status label.
    readDirectory();
}

void GuiFileDialog::changeDirectory(const std::string& path)
{
    std::string canonical;
    // Resolved before anything is changed, so a failure leaves the folder, the listing and the
    // typed name alone and only sets the status.
    if (!CanonicalFolder(path, canonical)) {
        setStatus(std::string(Translate("Directory not found:")) + " " + path);
        return;
    }
    folder = canonical;
    // The old name belonged to the folder being left; kept, it would be joined to the new folder
    // by the next OK. readDirectory follows and either clears the status line or puts its own
    // error there.
    nameField->setText("");
    readDirectory();
}

void GuiFileDialog::setStatus(const std::string& text)
{
    if (statusLabel) {
        statusLabel->text = text;
        statusLabel->invalidate();
    }
}

const std::string& GuiFileDialog::fileName() const
{
    return nameField->text;
}

const std::string& GuiFileDialog::statusText() const
{
    return statusLabel->text;
}

const char* GuiFileDialog::className() const
{
    return "GuiFileDialog";
}

void GuiFileDialog::onOk()
{
    const std::string name = nameField->text;
    // A name with a root directory, such as /tmp/a.txt, is used as typed and ignores the current
    // folder; a plain a.txt is taken relative to that folder.
    std::string candidate = PathFromText(name).has_root_directory() ? name : JoinPath(folder, name);
    if (acceptPath(candidate)) {
        endModal(kResultOk);
    }
}

void GuiFileDialog::onCancel()
{
    endModal(kResultCancel);
}

// Posted commands have no effect here: the path bar reports through onPathChosen, and the two
// lists are followed through the raw key and mouse events in handleEvent.
void GuiFileDialog::onCommand(GuiEvent*)
{
}

void GuiFileDialog::handleEvent(GuiEvent* event)
{
    // The base handling runs first, so the event's target and the list's selected row are read
    // below as that handling leaves them.
    GuiDialog::handleEvent(event);
    if (event && event->sdl && event->sdl->type == SDL_KEYDOWN && focus == fileList) {
        // Walking the list by keyboard names the row in the name field, so that Return takes it (or
        // opens the folder).
        const int row = fileList->selected;
        // The field is rewritten only when the row differs from the one seen at the previous key.
        // Moving from row 3 to row 4 writes the name of row 4; a further key that leaves the
        // selection on 4 writes nothing.
        if (row >= 0 && row < int(entries.size()) && fileList->selected != lastKeyedRow) {
            nameField->setText(entries[size_t(row)].name);
        }
        lastKeyedRow = fileList->selected;
        return;
    }
    if (!event || !event->sdl || event->sdl->type != SDL_MOUSEBUTTONDOWN) {
        return;
    }
    const SDL_MouseButtonEvent& button = event->sdl->button;
    if (event->target == placesList && button.button == SDL_BUTTON_LEFT) {
        int row = placesList->rowAt(button.x, button.y);
        if (row >= 0 && row < int(places.size())) {
            changeDirectory(places[size_t(row)].path);
        }
    } else if (event->target == fileList) {
        pressOnFileList(button);
    }
}

void GuiFileDialog::pressOnFileList(const SDL_MouseButtonEvent& button)
{
    int row = fileList->rowAt(button.x, button.y);
    if (row < 0 || row >= int(entries.size())) {
        // A press beside the rows breaks a double-click sequence, so the next row needs a first
        // press of its own.
        lastClickedRow = -1;
        return;
    }
    // A copy, because both double-click branches below can lead to readDirectory, which clears
    // entries.
    Entry entry = entries[size_t(row)];
    // The click count alone is not enough. Double-clicking a folder at row 5 lists the new folder
    // and resets lastClickedRow to -1, so a quick third press, which arrives with clicks = 3,
    // counts as a first press there and does not open whatever now stands at row 5.
    if (button.clicks > 1 && row == lastClickedRow) {
        if (entry.isDir) {
            changeDirectory(JoinPath(folder, entry.name));
        } else {
            // onOk reads the name field, so the pressed row's name must be in it first.
            nameField->setText(entry.name);
            onOk();
        }
        return;
    }
    lastClickedRow = row;
    // Pressing a folder once leaves the name field alone, so a name typed for saving survives
    // until the folder is actually entered.
    if (!entry.isDir) {
        nameField->setText(entry.name);
    }
}

} // namespace zumbra
