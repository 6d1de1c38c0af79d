// The hosts a new replica may come from: those the LAN search found and those the partner settings
// know, one row each with address, computer name, ID and where it was seen. Its buttons close it with
// the result the window acts on: the host's databases, another host typed by hand, a new search.
#pragma once

#include "mainwindow/HintedListDialog.h"

#include <array>
#include <string>
#include <vector>

// Address, computer name, ID ("name (fingerprint)"), where from.
using HostRow = std::array<std::string, 4>;

class HostSearchDialog : public HintedListDialog
{
public:
    // Results beside OK and Cancel.
    static constexpr int kAnotherHost = 304;
    static constexpr int kFetchCatalog = 305;
    static constexpr int kSearchAgain = 306;

    HostSearchDialog(zumbra::AppWindow* window, int width, int height, const std::string& text);
    ~HostSearchDialog() override;

    // Refills the list and selects the first row.
    void setRows(const std::vector<HostRow>& rows);
    // The selected row, or -1.
    int selectedIndex() const;

    const char* className() const override;
    void onCommand(zumbra::GuiEvent* event) override;

private:
    std::vector<HostRow> rows;
};

// "Neue Replik", 1000 × 340, centred on the main window, the one modal dialog; null without a window.
HostSearchDialog* ShowHostSearchDialog(const std::string& text);
