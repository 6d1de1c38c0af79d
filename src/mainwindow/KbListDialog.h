// The chooser of one database of the database folder: one row per database with its name, whether it
// replicates with other computers and its file. Its choose button refuses to close without a choice;
// the caller reads the chosen row as an index into its own list while it handles the result.
#pragma once

#include "gui/GuiDialog.h"

#include <string>
#include <vector>

namespace zumbra {
class GuiLabel;
class GuiTreeListCtrl;
} // namespace zumbra

struct KbListRow
{
    std::string name;
    bool netReplication = false;
    // The file name, with " (verschlüsselt)" for an encrypted file.
    std::string fileText;
    // The database open in the main window.
    bool current = false;
};

class KbListDialog : public zumbra::GuiDialog
{
public:
    KbListDialog(zumbra::AppWindow* window, int width, int height, const std::string& prompt,
                 const std::string& buttonText);

    // Refills the list and preselects a row without notification: the first row that is not current,
    // or with preselectCurrent the current one (else the first).
    void setRows(const std::vector<KbListRow>& rows);
    void setStatus(const std::string& text);
    // The 0-based chosen row, or -1.
    int selectedIndex() const;

    const char* className() const override;
    // The choose button (id 401): ends with OK only with a chosen row.
    void onCommand(zumbra::GuiEvent* event) override;

    bool preselectCurrent = false;

private:
    zumbra::GuiTreeListCtrl* list = nullptr;
    zumbra::GuiLabel* status = nullptr;
    std::vector<KbListRow> shownRows;
};

// Opens the chooser (720 × 420, centred on the main window) as the one modal dialog; null when no
// window could be made.
KbListDialog* ShowKbListDialog(const std::string& title, const std::string& prompt, const std::string& buttonText);
