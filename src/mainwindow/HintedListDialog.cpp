// Buttons and labels of the replication's list dialogs.
#include "mainwindow/HintedListDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDialog.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"

using namespace zumbra;

// Supplies the common frame of list dialogs, a prompt, a list and a hint line, plus helpers that
// create a button or label and add it to a dialog. Derived dialogs pass their columns and control
// names to the constructor, add their own buttons and fill the list. They must give row n the item
// id n + 1, since selectedRow() maps ids back on that basis.
GuiButton* AddDialogButton(GuiDialog* dialog, int id, int x, int y, const std::string& text, const std::string& name,
                           const std::string& tooltip)
{
    auto* button = new GuiButton(nullptr, id, x, y, 150, 25, ColourFromWord(0xffc0c0c0), text, GuiEngine::uiFont, 0);
    button->name = name;
    button->tooltip = tooltip;
    dialog->add(button);
    return button;
}

GuiLabel* AddDialogLabel(GuiDialog* dialog, int x, int y, int width, const std::string& text, const std::string& name)
{
    auto* label = new GuiLabel(nullptr, -1, x, y, width, 20, kBlack, text, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    label->name = name;
    dialog->add(label);
    return label;
}

HintedListDialog::HintedListDialog(AppWindow* window, int w, int h, const std::string& prompt,
                                   const std::string& listName, const std::string& hintName,
                                   const std::vector<std::pair<std::string, int>>& columns)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    AddDialogLabel(this, 12, 12, w - 24, prompt);
    // At a height of 340 the list ends at y 267, the hint runs from 275 to 295 and a button row at
    // h - 37 starts at 303.
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite, GuiEngine::uiFont);
    list->name = listName;
    for (const auto& [title, width] : columns) {
        list->addColumn(title, width);
    }
    add(list);
    hint = AddDialogLabel(this, 12, h - 65, w - 24, "", hintName);
}

void HintedListDialog::setHint(const std::string& text)
{
    hint->setValueText(text);
    hint->invalidate();
}

// The range check also covers an id beyond the caller's rows: with 3 rows, id 3 gives row 2, while
// ids 0 and 4 give -1.
int HintedListDialog::selectedRow(std::size_t rowCount) const
{
    const int selected = list->selectedCount() > 0 ? list->selectedId() : 0;
    return selected >= 1 && selected <= int(rowCount) ? selected - 1 : -1;
}
