// The databases one host offers, each marked "schon hier" when this folder holds the same database or
// "nur dort"; "Holen" closes it with the chosen row, which the window fetches or replicates.
#pragma once

#include "mainwindow/HintedListDialog.h"

#include <string>
#include <utility>
#include <vector>

class FetchReplicaDialog : public HintedListDialog
{
public:
    FetchReplicaDialog(zumbra::AppWindow* window, int width, int height, const std::string& text);
    ~FetchReplicaDialog() override;

    // (name, local path) per database; the first one not here yet is selected.
    void setRows(const std::vector<std::pair<std::string, std::string>>& rows);
    // The selected row, or -1.
    int selectedIndex() const;

    const char* className() const override;
    // "Holen" (369) ends with OK only with a chosen row.
    void onCommand(zumbra::GuiEvent* event) override;

private:
    std::vector<std::pair<std::string, std::string>> rows;
};

// "Datenbanken auf dem Rechner", 760 × 340, centred on the main window, the one modal dialog; null
// without a window.
FetchReplicaDialog* ShowFetchReplicaDialog(const std::string& text);
