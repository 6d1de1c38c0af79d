// The database chooser.
#include "mainwindow/KbListDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"

using namespace zumbra;

namespace {

// Must differ from the cancel button's id 0, because onCommand tells the two buttons apart by id
// alone.
const int kChooseButton = 401;

} // namespace

KbListDialog::KbListDialog(AppWindow* window, int w, int h, const std::string& prompt, const std::string& buttonText)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, prompt, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite, GuiEngine::uiFont);
    list->name = "kbs";
    list->addColumn("Name", 300);
    list->addColumn("Mit anderen Rechnern", 190);
    // The file column takes what the two fixed columns leave: at w = 720 it is 186, and the three
    // add up to 676 in a list 696 wide. A dialog of 534 or narrower would leave it no width.
    list->addColumn("Datei", w - 534);
    add(list);
    status = new GuiLabel(nullptr, -1, 12, h - 65, w - 24, 20, kBlack, "", GuiEngine::uiFont, GuiLabel::kLeftAligned);
    status->name = "kbs_status";
    add(status);
    const SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    auto* choose =
        new GuiButton(nullptr, kChooseButton, w - 320, h - 37, 150, 25, buttonColour, buttonText, GuiEngine::uiFont, 0);
    choose->name = "ok";
    add(choose);
    auto* cancel = new GuiButton(nullptr, 0, w - 162, h - 37, 150, 25, buttonColour, "Abbrechen", GuiEngine::uiFont, 0);
    cancel->name = "cancel";
    add(cancel);
}

void KbListDialog::setRows(const std::vector<KbListRow>& rows)
{
    shownRows = rows;
    list->clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row ids start at 1, so that selectedIndex can use 0 for "nothing selected"; shownRows
        // keeps the same order.
        list->addItem(-1, int(i) + 1, {rows[i].name, rows[i].netReplication ? "ja" : "nein", rows[i].fileText});
    }
    int chosen = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Without preselectCurrent the test chosen < 0 keeps the first match; with it the last row
        // marked current wins. For the rows current, other, other the choice is 1 without the flag
        // and 0 with it.
        if (preselectCurrent ? rows[i].current : (!rows[i].current && chosen < 0)) {
            chosen = int(i);
        }
    }
    // Only preselectCurrent falls back to the first row. Otherwise a list holding nothing but the
    // current database stays unselected, and the choose button asks for a choice.
    if (preselectCurrent && chosen < 0 && !rows.empty()) {
        chosen = 0;
    }
    if (chosen >= 0) {
        list->select(chosen, false);
    }
    list->invalidate();
}

void KbListDialog::setStatus(const std::string& text)
{
    status->setValueText(text);
    status->invalidate();
}

int KbListDialog::selectedIndex() const
{
    // Ids 1 to n become indexes 0 to n - 1, so row id 3 gives 2; no selection, or an id outside
    // shownRows, gives -1.
    const int selected = list->selectedCount() > 0 ? list->selectedId() : 0;
    return selected >= 1 && selected <= int(shownRows.size()) ? selected - 1 : -1;
}

const char* KbListDialog::className() const
{
    return "KbListDialog";
}

void KbListDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton || event->controlId != kChooseButton) {
        return;
    }
    // The dialog stays open here, so a caller that gets kResultOk from this button can rely on a
    // valid selectedIndex.
    if (selectedIndex() < 0) {
        setStatus("Zuerst eine Datenbank wählen");
        return;
    }
    endModal(kResultOk);
}

KbListDialog* ShowKbListDialog(const std::string& title, const std::string& prompt, const std::string& buttonText)
{
    // The size goes to the window and to the dialog's layout, so both pairs must change together.
    // The lambda holds the texts by reference and is only good during this call.
    return ShowAppDialog<KbListDialog>(
        title, 720, 420, [&](AppWindow* made) { return new KbListDialog(made, 720, 420, prompt, buttonText); });
}
