// The parts the list dialogs of the replication share: a prompt above one list with a hint line under
// it, the grey buttons of their bottom row, and the selected row read one way.
#pragma once

#include "gui/GuiDialog.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zumbra {
class GuiButton;
class GuiLabel;
class GuiTreeListCtrl;
} // namespace zumbra

class HintedListDialog : public zumbra::GuiDialog
{
public:
    // Background #C8C8C8; the prompt at the top, the white list from y 40 down to 113 pixels above the
    // bottom, the hint 65 pixels above it.
    HintedListDialog(zumbra::AppWindow* window, int width, int height, const std::string& prompt,
                     const std::string& listName, const std::string& hintName,
                     const std::vector<std::pair<std::string, int>>& columns);

    void setHint(const std::string& text);

protected:
    // The row of the selected item (item id = row + 1); -1 when nothing or no row below `rowCount` is.
    int selectedRow(std::size_t rowCount) const;

    zumbra::GuiTreeListCtrl* list = nullptr;
    zumbra::GuiLabel* hint = nullptr;
};

// A 150 × 25 button, #C0C0C0, added to the dialog.
zumbra::GuiButton* AddDialogButton(zumbra::GuiDialog* dialog, int id, int x, int y, const std::string& text,
                                   const std::string& name, const std::string& tooltip = std::string());
// A left-aligned black label, 20 pixels high, added to the dialog.
zumbra::GuiLabel* AddDialogLabel(zumbra::GuiDialog* dialog, int x, int y, int width, const std::string& text,
                                 const std::string& name = std::string());
