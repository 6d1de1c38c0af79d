// The databases of one host.
#include "mainwindow/FetchReplicaDialog.h"

#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/DialogParts.h"

using namespace zumbra;

namespace {

const int kFetchButton = 369;

} // namespace

FetchReplicaDialog::FetchReplicaDialog(AppWindow* window, int w, int h, const std::string& text)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    AddDialogLabel(this, 12, 12, w - 24, text);
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite, GuiEngine::uiFont);
    list->name = "remote_kbs";
    list->addColumn("Name", 220);
    list->addColumn("Hier", w - 264);
    add(list);
    hint = AddDialogLabel(this, 12, h - 65, w - 24, "", "fetch_status");
    AddDialogButton(this, kFetchButton, w - 320, h - 37, "Holen", "ok");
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
        if (!here && chosen < 0) {
            chosen = int(i);
        }
    }
    if (chosen >= 0) {
        list->select(chosen, false);
    }
    list->invalidate();
}

void FetchReplicaDialog::setHint(const std::string& text)
{
    hint->setValueText(text);
    hint->invalidate();
}

int FetchReplicaDialog::selectedIndex() const
{
    const int selected = list->selectedCount() > 0 ? list->selectedId() : 0;
    return selected >= 1 && selected <= int(rows.size()) ? selected - 1 : -1;
}

const char* FetchReplicaDialog::className() const
{
    return "FetchReplicaDialog";
}

void FetchReplicaDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton || event->controlId != kFetchButton) {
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
    return ShowAppDialog<FetchReplicaDialog>(
        "Datenbanken auf dem Rechner", 760, 340, [&](AppWindow* made) { return new FetchReplicaDialog(made, 760, 340, text); });
}
