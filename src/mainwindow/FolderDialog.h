// The folder chooser: the folder tree of the open database, fully expanded, from which the user picks
// the folder to file documents into. It cannot be confirmed without a chosen folder.
#pragma once

#include "gui/GuiDialog.h"
#include "store/KbTypes.h"

#include <map>
#include <string>
#include <vector>

namespace zumbra {
class GuiTreeListCtrl;
} // namespace zumbra

class FolderDialog : public zumbra::GuiDialog
{
public:
    // `folders` in the order the tree shows them; folders whose parent is not among them are left out.
    FolderDialog(zumbra::AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                 const std::string& caption, const std::vector<KbFolder>& folders);

    // The UUID of the folder in the list's current row; empty without one.
    std::string selectedFolder() const;

    const char* className() const override;
    // Stays open while no folder is chosen.
    void onOk() override;

private:
    void addRows(const std::vector<KbFolder>& folders, const std::string& parentUuid, int parentIndex, int& nextId);

    zumbra::GuiTreeListCtrl* folderList = nullptr;
    std::map<int, std::string> rowFolders;
};

// Opens the chooser (360 × 380, centred on the main window) as the one modal dialog with the list
// focused; null when no window could be made.
FolderDialog* OpenFolderDialog(const std::string& title, const std::string& caption,
                               const std::vector<KbFolder>& folders);
