// The search row above the documents list. The search text in force is what the field held at the last
// Enter or "Suchen", trimmed; typing alone filters nothing, and a node change drops it again.
// State: owns search; reads shell, lists.
#include "mainwindow/MainWindow.h"

#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindowHelpers.h"

using namespace zumbra;

void MainWindow::showSearch(bool shown)
{
    GuiWindow* root = GuiEngine::mainWindow->root.get();
    if (shown) {
        if (!search.isOpen) {
            showSearchRow(true);
            SDL_Log("Suche geöffnet");
        }
        root->setFocus(search.field);
        requestRedraw();
        return;
    }
    if (!search.isOpen) {
        requestRedraw();
        return;
    }
    showSearchRow(false);
    root->setFocus(shell.documentList);
    search.field->setText(std::string());
    SDL_Log("Suche geschlossen");
    if (!search.text.empty()) {
        search.text.clear();
        lists.keepNavigation = true;
        refreshList();
        lists.keepNavigation = false;
    }
    setStatus(std::string());
    requestRedraw();
}

void MainWindow::forgetSearch()
{
    // A search belongs to the base it was typed for: in another it would hide the list behind the
    // counts of the tree.
    if (search.text.empty()) {
        return;
    }
    search.text.clear();
    if (search.field) {
        search.field->setText(std::string());
    }
    SDL_Log("Suche zurückgesetzt: andere Datenbank");
}

void MainWindow::runSearch()
{
    std::string typed;
    search.field->getValueText(typed);
    search.text = Trimmed(typed);
    const Uint32 start = SDL_GetTicks();
    lists.keepNavigation = true;
    refreshList();
    lists.keepNavigation = false;
    SDL_Log("Suche: %u ms", unsigned(SDL_GetTicks() - start));
    if (search.text.empty()) {
        setStatus(std::string());
    }
    requestRedraw();
}
