// The column sets of the documents list: the standard columns, the design columns and a user view's
// own. The columns change only when the set changes, so widths the user dragged and the chosen sort
// survive rebuilds of the same kind of list; dragged widths are remembered in "cache.kbc".
// State: owns lists; reads shell, db.
#include "mainwindow/MainWindow.h"

#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

void MainWindow::loadColumnWidthCache(const std::string& settingsFile)
{
    lists.columnWidthCache.load(CacheFilePath(settingsFile));
}

// Picks the columns in order of precedence: a view's own, then the design columns, then the
// standard ones, so designList has no effect when a view is given. The database, the entry and the
// design text together identify the set; only when one of them differs are the columns replaced.
void MainWindow::setUpListColumns(const KbView* view, bool designList)
{
    std::vector<GuiTreeListCtrl::Column> columns;
    std::vector<std::string> designNames;
    std::string entry;
    if (view) {
        for (const KbViewColumn& column : view->columns) {
            columns.push_back({column.title, column.width});
            // A view's columns enter the design text by field, while the heading shows the title;
            // the built-in sets use the title for both.
            designNames.push_back(column.field);
        }
        entry = view->designId;
    } else if (designList) {
        columns = {{"Name", 250}, {"Art", 100}, {"Autor", 100}, {"Geändert", 160}};
        entry = "design";
    } else {
        columns = {{"Titel", 250}, {"Tags", 120}, {"Autor", 100}, {"Geändert", 160}, {"Größe", 80}};
        entry = "standard";
    }
    std::string designText;
    // The text holds the default widths, not the dragged ones, for example
    // "Name=250;Art=100;Autor=100;Geändert=160". Dragging therefore leaves it alone, while a
    // changed field, order or default width makes a new set.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = view ? designNames[i] : columns[i].title;
        designText += (i == 0 ? "" : ";") + name + "=" + std::to_string(columns[i].width);
    }
    // Without an open database the id is empty: the list still gets its columns, but no widths are
    // looked up or remembered.
    const std::string database = db.knowledgeBase ? db.knowledgeBase->databaseUuid() : std::string();
    if (database == lists.columnsDatabase && entry == lists.columnsEntry && designText == lists.columnsDesign) {
        return;
    }
    lists.columnsDatabase = database;
    lists.columnsEntry = entry;
    lists.columnsDesign = designText;
    std::vector<int> remembered;
    // The count must match because the loop below reads a remembered width for each column index.
    const bool useRemembered = !database.empty() &&
                               lists.columnWidthCache.widths(database, entry, designText, remembered) &&
                               remembered.size() == columns.size();
    if (useRemembered) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Keeps a remembered width usable: 5 becomes 24 and 5000 becomes 2000.
            columns[i].width = std::clamp(remembered[i], 24, 2000);
        }
    }
    shell.documentList->setColumns(columns);
    lists.listShowsView = view != nullptr;
    std::string text = view ? "" : designList ? "Design: " : "wie üblich: ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        text += (i == 0 ? "" : ", ") + columns[i].title + " " + std::to_string(columns[i].width);
    }
    SDL_Log("Spalten: %s%s", text.c_str(), useRemembered ? " (gemerkt)" : "");
    shell.documentList->sortBy(-1, true);
}

// Stores the widths of the whole list, not just the dragged column, under the three-part key that
// setUpListColumns set last.
void MainWindow::rememberColumnWidths()
{
    if (lists.columnsDatabase.empty()) {
        return;
    }
    std::vector<int> widths;
    std::string text;
    for (int i = 0; i < shell.documentList->columnCount(); ++i) {
        widths.push_back(shell.documentList->column(i)->width);
        text += (i == 0 ? "" : ", ") + std::to_string(widths.back());
    }
    if (lists.columnWidthCache.setWidths(lists.columnsDatabase, lists.columnsEntry, lists.columnsDesign, widths)) {
        SDL_Log("Spaltenbreiten gemerkt: %s", text.c_str());
    } else {
        SDL_Log("cache.kbc nicht geschrieben: %s", lists.columnWidthCache.filePath().c_str());
    }
}

void MainWindow::resetColumnWidths()
{
    if (lists.columnsDatabase.empty()) {
        return;
    }
    // A failed write is only logged; the columns on screen are still reset.
    if (!lists.columnWidthCache.reset(lists.columnsDatabase, lists.columnsEntry)) {
        SDL_Log("cache.kbc nicht geschrieben: %s", lists.columnWidthCache.filePath().c_str());
    }
    // Clearing the design text makes the next setUpListColumns see a different set. Otherwise its
    // comparison would match and it would return early, leaving the dragged widths in place.
    lists.columnsDesign.clear();
    SDL_Log("Spaltenbreiten zurückgesetzt");
    refreshList();
    // Comes after the list's rebuild, which writes its own count into the status bar.
    setStatus("Spaltenbreiten zurückgesetzt");
    requestRedraw();
}
