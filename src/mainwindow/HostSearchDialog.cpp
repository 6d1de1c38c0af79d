// The host list of a new replica.
#include "mainwindow/HostSearchDialog.h"

#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"

using namespace zumbra;

namespace {

// Lists hosts and ends the modal dialog with a result code that tells the caller which button was
// pressed. setRows() fills the list and keeps the rows, and selectedIndex() gives the position in
// that same vector. onCommand() does no searching or fetching itself; it only translates buttons
// into results.
const int kOtherButton = 385;
const int kHostFetchButton = 386;
const int kAgainButton = 387;

} // namespace

// The last column gets the rest: 156 at a width of 1000, so the columns fill 956 of the list's 976
// pixels.
HostSearchDialog::HostSearchDialog(AppWindow* window, int w, int h, const std::string& text)
    : HintedListDialog(window, w, h, text, "found_hosts", "found_status",
                       {{"Adresse", 170}, {"Rechnername", 150}, {"ID", 480}, {"Woher", w - 844}})
{
    AddDialogButton(this, kHostFetchButton, 12, h - 37, "Datenbanken ...", "found_fetch");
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
    // Unlike the grants list, a refill does not keep the earlier selection but goes back to the
    // top row.
    if (!rows.empty()) {
        list->select(0, false);
    }
    list->invalidate();
}

int HostSearchDialog::selectedIndex() const
{
    return selectedRow(rows.size());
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
    case kHostFetchButton:
        // Only this button needs a host. Without one the dialog stays open with a hint, while the
        // other two results also work with an empty list.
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
    return ShowAppDialog<HostSearchDialog>(
        "Neue Replik", 1000, 340, [&](AppWindow* made) { return new HostSearchDialog(made, 1000, 340, text); });
}
