// The form chooser.
#include "mainwindow/ChooseFormDialog.h"

#include "mainwindow/AppDialog.h"
#include "mainwindow/DialogParts.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"

using namespace zumbra;

// The list must be filled before its first row is selected. Its rows carry ids one step apart from
// chosenForm's result: "Ohne Maske" has id 1 and names[i] has i + 2, so names[0] gets 2.
ChooseFormDialog::ChooseFormDialog(AppWindow* window, int w, int h, const std::vector<std::string>& names)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, "Mit welcher Maske?", GuiEngine::uiFont,
                     GuiLabel::kLeftAligned));
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 85, kWhite, GuiEngine::uiFont);
    list->name = "forms";
    list->addColumn("Maske", w - 44);
    list->addItem(-1, 1, {"Ohne Maske"});
    for (std::size_t i = 0; i < names.size(); ++i) {
        list->addItem(-1, int(i) + 2, {names[i]});
    }
    add(list);
    list->select(0, false);
    addOkCancelButtons(this, w, h);
}

ChooseFormDialog* ChooseFormDialog::open(const std::vector<std::string>& names)
{
    ChooseFormDialog* dialog = ShowAppDialog<ChooseFormDialog>(
        "Neues Dokument", 360, 300, [&](AppWindow* made) { return new ChooseFormDialog(made, 360, 300, names); });
    if (dialog) {
        dialog->setFocus(dialog->list);
    }
    return dialog;
}

int ChooseFormDialog::chosenForm() const
{
    // Row 0 is "Ohne Maske" and a negative index means no current row. The selected count is asked
    // as well, so a current row that is not selected counts as no choice.
    if (list->currentIndex() <= 0 || list->selectedCount() == 0) {
        return -1;
    }
    // Takes back the offset from the constructor: the third row has id 3 and gives index 1.
    return list->selectedId() - 2;
}

const char* ChooseFormDialog::className() const
{
    return "ChooseFormDialog";
}
