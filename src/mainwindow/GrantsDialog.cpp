// The grants dialog.
#include "mainwindow/GrantsDialog.h"

#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"

using namespace zumbra;

namespace {

// Lists identities with their state and passes the selected one to a callback chosen by the
// pressed button. setRows() keeps a copy of the rows in step with the list, so that a selected
// item can be turned back into an identity by selectedIdentity(). onCommand() uses that lookup and
// never changes the rows itself; a changed state shows only after the next setRows().
const int kAllowButton = 353;
const int kRemoveButton = 354;
const int kBlockButton = 355;

} // namespace

// The last column takes the remaining width: at 900 it gets 276, so the four columns add up to 856
// in a list 876 wide.
GrantsDialog::GrantsDialog(AppWindow* window, int w, int h, const std::string& prompt)
    : HintedListDialog(window, w, h, prompt, "grants", "grants_status",
                       {{"Name", 140}, {"Fingerabdruck", 330}, {"Zustand", 110}, {"Anfrage", w - 624}})
{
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
    // Must be read before the rows are replaced, because the selection is looked up by position in
    // the old rows.
    const std::string selected = selectedIdentity();
    rows = newRows;
    list->clear();
    int reselect = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Item ids are the row plus 1, as selectedRow() expects; 0 stands for no selection there.
        list->addItem(-1, int(i) + 1, {rows[i].name, rows[i].fingerprint, rows[i].state, rows[i].detail});
        // The first match wins if an identity occurs twice.
        if (reselect < 0 && !selected.empty() && rows[i].identity == selected) {
            reselect = int(i);
        }
    }
    if (reselect < 0 && !rows.empty()) {
        reselect = 0;
    }
    if (reselect >= 0) {
        list->select(reselect, false);
    }
    list->invalidate();
}

void GrantsDialog::setStatus(const std::string& text)
{
    setHint(text);
}

std::string GrantsDialog::selectedIdentity() const
{
    const int row = selectedRow(rows.size());
    return row >= 0 ? rows[std::size_t(row)].identity : std::string();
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
    // A pointer to the member tells a button without an action here, such as "Schließen", from one
    // whose callback is merely unset. The first gives null and returns at once; the second still
    // asks for a selection and then does nothing.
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
