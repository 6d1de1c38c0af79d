// The host list of a new replica.
#include "mainwindow/HostSearchDialog.h"

#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/DialogParts.h"

using namespace zumbra;

namespace {

const int kOtherButton = 385;
const int kFetchButton = 386;
const int kAgainButton = 387;

} // namespace

HostSearchDialog::HostSearchDialog(AppWindow* window, int w, int h, const std::string& text)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    AddDialogLabel(this, 12, 12, w - 24, text);
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite, GuiEngine::uiFont);
    list->name = "found_hosts";
    list->addColumn("Adresse", 170);
    list->addColumn("Rechnername", 150);
    list->addColumn("ID", 480);
    list->addColumn("Woher", w - 844);
    add(list);
    hint = AddDialogLabel(this, 12, h - 65, w - 24, "", "found_status");
    AddDialogButton(this, kFetchButton, 12, h - 37, "Datenbanken ...", "found_fetch");
    AddDialogButton(this, kOtherButton, 170, h - 37, "Anderer Rechner ...", "found_other");
    AddDialogButton(this, kAgainButton, 328, h - 37, "Neu suchen", "found_again");
    AddDialogButton(this, 1, w - 162, h - 37, "Schließen", "close");
}

HostSearchDialog::~HostSearchDialog() = default;

void HostSearchDialog::setRows(const std::vector<HostRow>& newRows)
{
    rows = newRows;
    list->clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        list->addItem(-1, int(i) + 1, {rows[i][0], rows[i][1], rows[i][2], rows[i][3]});
    }
    if (!rows.empty()) {
        list->select(0, false);
    }
    list->invalidate();
}

void HostSearchDialog::setHint(const std::string& text)
{
    hint->setValueText(text);
    hint->invalidate();
}

int HostSearchDialog::selectedIndex() const
{
    const int selected = list->selectedCount() > 0 ? list->selectedId() : 0;
    return selected >= 1 && selected <= int(rows.size()) ? selected - 1 : -1;
}

const char* HostSearchDialog::className() const
{
    return "HostSearchDialog";
}

void HostSearchDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton) {
        return;
    }
    switch (event->controlId) {
    case kAgainButton:
        endModal(kSearchAgain);
        return;
    case kOtherButton:
        endModal(kAnotherHost);
        return;
    case kFetchButton:
        if (selectedIndex() < 0) {
            setHint("Zuerst einen Rechner wählen");
            return;
        }
        endModal(kFetchCatalog);
        return;
    default:
        return;
    }
}

HostSearchDialog* ShowHostSearchDialog(const std::string& text)
{
    return ShowAppDialog<HostSearchDialog>("Neue Replik", 1000, 340,
                                           [&](AppWindow* made) { return new HostSearchDialog(made, 1000, 340, text); });
}
