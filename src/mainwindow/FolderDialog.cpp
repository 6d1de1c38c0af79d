// The folder chooser.
#include "mainwindow/FolderDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"

using namespace zumbra;

// Builds a modal dialog whose tree rows carry running ids from 1, with rowFolders mapping each id
// back to a folder UUID. The constructor fills the tree recursively through addRows(), starting
// from the folders with an empty parent, and selects the first row. selectedFolder() goes from the
// current row to its item id and from there to the UUID, and onOk() relies on it to keep the
// dialog open while no UUID results.
FolderDialog::FolderDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                           const std::string& caption, const std::vector<KbFolder>& folders)
    : GuiDialog(window, id, x, y, w, h, colour)
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, caption, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    // At a height of 380 the list covers y 40 to 327, which leaves 16 pixels above the button row
    // at 343.
    folderList = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 93, kWhite, GuiEngine::uiFont);
    folderList->name = "folders";
    folderList->addColumn("Ordner", w - 44);
    add(folderList);
    int nextId = 1;
    addRows(folders, std::string(), -1, nextId);
    if (folderList->itemCount() > 0) {
        folderList->select(0, false);
    }
    const SDL_Color buttonColour{192, 192, 192, 255};
    auto* ok = new GuiButton(nullptr, 1, w - 220, h - 37, 100, 25, buttonColour, "OK", GuiEngine::uiFont, 0);
    ok->name = "ok";
    add(ok);
    auto* cancel = new GuiButton(nullptr, 0, w - 112, h - 37, 100, 25, buttonColour, "Abbrechen", GuiEngine::uiFont, 0);
    cancel->name = "cancel";
    add(cancel);
}

// Each call scans the whole vector for the children of one parent, so siblings keep their order in
// the vector and a child may stand before its parent there. nextId is shared by reference across
// the recursion to keep ids unique: A, its child B, then root C get 1, 2 and 3.
void FolderDialog::addRows(const std::vector<KbFolder>& folders, const std::string& parentUuid, int parentIndex,
                           int& nextId)
{
    for (const KbFolder& folder : folders) {
        if (folder.parent != parentUuid) {
            continue;
        }
        const int id = nextId++;
        rowFolders[id] = folder.folder_uuid;
        const int index = folderList->addItem(parentIndex, id, {folder.name});
        folderList->setExpanded(index, true, false);
        addRows(folders, folder.folder_uuid, index, nextId);
    }
}

std::string FolderDialog::selectedFolder() const
{
    const int index = folderList->currentIndex();
    if (index < 0 || !folderList->item(index)) {
        return std::string();
    }
    // The row index is not the key of the map; only the item id is.
    auto found = rowFolders.find(folderList->item(index)->id);
    return found == rowFolders.end() ? std::string() : found->second;
}

const char* FolderDialog::className() const
{
    return "FolderDialog";
}

void FolderDialog::onOk()
{
    if (selectedFolder().empty()) {
        return;
    }
    GuiDialog::onOk();
}

FolderDialog* OpenFolderDialog(const std::string& title, const std::string& caption,
                               const std::vector<KbFolder>& folders)
{
    FolderDialog* dialog = ShowAppDialog<FolderDialog>(title, 360, 380, [&](AppWindow* made) {
        return new FolderDialog(made, -1, 0, 0, 360, 380, SDL_Color{200, 200, 200, 255}, caption, folders);
    });
    if (dialog) {
        dialog->setFocus(dialog->findByName("folders"));
    }
    return dialog;
}
