// The databases of one host.
#include "mainwindow/FetchReplicaDialog.h"

#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"

using namespace zumbra;

namespace {

// Lists a host's databases and lets the user choose one to fetch. setRows replaces rows and the
// list together, so a list position is also an index into rows; the fetch button checks
// selectedIndex and ends with OK only when a row is chosen. The fetching itself is left to the
// caller.
const int kReplicaFetchButton = 369;

} // namespace

FetchReplicaDialog::FetchReplicaDialog(AppWindow* window, int w, int h, const std::string& text)
    : HintedListDialog(window, w, h, text, "remote_kbs", "fetch_status", {{"Name", 220}, {"Hier", w - 264}})
{
    AddDialogButton(this, kReplicaFetchButton, w - 320, h - 37, "Holen", "ok");
    AddDialogButton(this, 0, w - 162, h - 37, "Abbrechen", "cancel");
}

FetchReplicaDialog::~FetchReplicaDialog() = default;

void FetchReplicaDialog::setRows(const std::vector<std::pair<std::string, std::string>>& newRows)
{
    rows = newRows;
    list->clear();
    int chosen = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool here = !rows[i].second.empty();
        list->addItem(-1, int(i) + 1, {rows[i].first, here ? "schon hier" : "nur dort"});
        // Keeps the first database that is not here yet: for here, there, there it is row 1. When
        // all are here already no row is preselected, and the fetch button answers with the hint
        // until one is chosen.
        if (!here && chosen < 0) {
            chosen = int(i);
        }
    }
    if (chosen >= 0) {
        list->select(chosen, false);
    }
    list->invalidate();
}

int FetchReplicaDialog::selectedIndex() const
{
    return selectedRow(rows.size());
}

const char* FetchReplicaDialog::className() const
{
    return "FetchReplicaDialog";
}

void FetchReplicaDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton || event->controlId != kReplicaFetchButton) {
        return;
    }
    if (selectedIndex() < 0) {
        setHint("Zuerst eine Datenbank wählen");
        return;
    }
    endModal(kResultOk);
}

FetchReplicaDialog* ShowFetchReplicaDialog(const std::string& text)
{
    return ShowAppDialog<FetchReplicaDialog>("Datenbanken auf dem Rechner", 760, 340, [&](AppWindow* made) {
        return new FetchReplicaDialog(made, 760, 340, text);
    });
}
