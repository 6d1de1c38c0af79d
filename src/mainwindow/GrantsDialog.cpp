// The grants dialog.
#include "mainwindow/GrantsDialog.h"

#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/DialogParts.h"

using namespace zumbra;

namespace {

const int kAllowButton = 353;
const int kRemoveButton = 354;
const int kBlockButton = 355;

} // namespace

GrantsDialog::GrantsDialog(AppWindow* window, int w, int h, const std::string& prompt)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    AddDialogLabel(this, 12, 12, w - 24, prompt);
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite, GuiEngine::uiFont);
    list->name = "grants";
    list->addColumn("Name", 140);
    list->addColumn("Fingerabdruck", 330);
    list->addColumn("Zustand", 110);
    list->addColumn("Anfrage", w - 624);
    add(list);
    status = AddDialogLabel(this, 12, h - 65, w - 24, "", "grants_status");
    AddDialogButton(this, kAllowButton, 12, h - 37, "Freigeben", "grants_allow");
    AddDialogButton(this, kBlockButton, 170, h - 37, "Sperren", "grants_block",
                    "Neue Einträge dieser ID nimmt dieser Rechner nicht mehr an (gilt nur hier)");
    AddDialogButton(this, kRemoveButton, 328, h - 37, "Entfernen", "grants_remove",
                    "Freigabe bzw. Anfrage entfernen, eine Sperre aufheben");
    AddDialogButton(this, 1, w - 162, h - 37, "Schließen", "close");
}

GrantsDialog::~GrantsDialog() = default;

void GrantsDialog::setRows(const std::vector<GrantRow>& newRows)
{
    const std::string selected = selectedIdentity();
    rows = newRows;
    list->clear();
    int reselect = rows.empty() ? -1 : 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        list->addItem(-1, int(i) + 1, {rows[i].name, rows[i].fingerprint, rows[i].state, rows[i].detail});
        if (!selected.empty() && rows[i].identity == selected && reselect == 0) {
            reselect = int(i);
        }
    }
    if (reselect >= 0) {
        list->select(reselect, false);
    }
    list->invalidate();
}

void GrantsDialog::setStatus(const std::string& text)
{
    status->setValueText(text);
    status->invalidate();
}

std::string GrantsDialog::selectedIdentity() const
{
    const int selected = list->selectedCount() > 0 ? list->selectedId() : 0;
    return selected >= 1 && selected <= int(rows.size()) ? rows[std::size_t(selected - 1)].identity : std::string();
}

const char* GrantsDialog::className() const
{
    return "GrantsDialog";
}

void GrantsDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton) {
        return;
    }
    const std::function<void(const std::string&)>* action = event->controlId == kAllowButton    ? &onAllow
                                                            : event->controlId == kRemoveButton ? &onRemove
                                                            : event->controlId == kBlockButton  ? &onBlock
                                                                                                : nullptr;
    if (!action) {
        return;
    }
    const std::string identity = selectedIdentity();
    if (identity.empty()) {
        setStatus("Zuerst eine ID wählen");
        return;
    }
    if (*action) {
        // The callback may refill the rows; it gets its own copy of the ID.
        const std::function<void(const std::string&)> run = *action;
        run(identity);
    }
}

GrantsDialog* ShowGrantsDialog(const std::string& prompt)
{
    return ShowAppDialog<GrantsDialog>("Freigaben", 900, 340,
                                       [&](AppWindow* made) { return new GrantsDialog(made, 900, 340, prompt); });
}
