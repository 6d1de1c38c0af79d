// The grants dialog: every other ID this computer knows of with its state (granted, asking, blocked),
// and the buttons that grant, block or remove. It stays open while the user acts; each action goes
// straight to the settings through the callbacks, and the window refills the rows.
#pragma once

#include "mainwindow/HintedListDialog.h"

#include <functional>
#include <string>
#include <vector>

struct GrantRow
{
    std::string identity;
    std::string name;
    std::string fingerprint;
    // "freigegeben", "Anfrage" or "gesperrt".
    std::string state;
    std::string detail;
};

class GrantsDialog : public HintedListDialog
{
public:
    GrantsDialog(zumbra::AppWindow* window, int width, int height, const std::string& prompt);
    ~GrantsDialog() override;

    // Refills the list; the ID selected before stays selected, else the first row is.
    void setRows(const std::vector<GrantRow>& rows);
    void setStatus(const std::string& text);
    // The ID of the selected row; empty when none is.
    std::string selectedIdentity() const;

    const char* className() const override;
    // "Freigeben" (353), "Entfernen" (354), "Sperren" (355) with the selected ID.
    void onCommand(zumbra::GuiEvent* event) override;

    std::function<void(const std::string&)> onAllow;
    std::function<void(const std::string&)> onRemove;
    std::function<void(const std::string&)> onBlock;

private:
    std::vector<GrantRow> rows;
};

// 900 × 340, centred on the main window, the one modal dialog; null when no window could be made.
GrantsDialog* ShowGrantsDialog(const std::string& prompt);
