// Read marks and filing from the documents list: both act on the selected documents (one list entry per
// document, however many rows a view gives it), write signed records through the store and show the
// new state by rebuilding the list. Forms and views are never filed.
// State: owns nothing; reads db, lists.
#include "mainwindow/MainWindow.h"

#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

void MainWindow::setReadMarks(const std::vector<std::string>& documentUuids, bool read)
{
    if (!db.knowledgeBase || documentUuids.empty()) {
        return;
    }
    std::string error;
    if (!db.knowledgeBase->setRead(documentUuids, read, error)) {
        ShowError("Lesemarke nicht gesetzt", error);
        return;
    }
    refreshList();
}

void MainWindow::markSelectedRead(bool read)
{
    std::vector<std::string> uuids;
    for (const ListEntry* entry : selectedRows()) {
        SDL_Log("%s: %s", read ? "Gelesen" : "Ungelesen", entry->info.title.c_str());
        cancelReadMark(entry->info.document_uuid);
        uuids.push_back(entry->info.document_uuid);
    }
    setReadMarks(uuids, read);
}

void MainWindow::markAllRead()
{
    std::vector<std::string> uuids;
    for (const ListEntry& entry : lists.entries) {
        if (entry.info.unread) {
            uuids.push_back(entry.info.document_uuid);
        }
    }
    SDL_Log("Alle als gelesen markiert: %zu", uuids.size());
    cancelReadMark(std::string());
    setReadMarks(uuids, true);
}

void MainWindow::fileIntoFolder(const std::string& documentUuid, const std::string& folderUuid, bool move)
{
    if (designElements().count(documentUuid)) {
        SDL_Log("Nicht abgelegt: Gestaltungselement %s", documentUuid.c_str());
        setStatus("Masken und Ansichten kommen nicht in Ordner");
        requestRedraw();
        return;
    }
    std::string error;
    if (!db.knowledgeBase || !db.knowledgeBase->addToFolder(folderUuid, documentUuid, error)) {
        ShowError("Nicht im Ordner abgelegt", error);
        return;
    }
    const std::string shown = currentFolder();
    const bool moved = move && !shown.empty() && shown != folderUuid;
    const ListEntry* listed = listEntry(documentRowId(documentUuid));
    const std::string title = listed ? listed->info.title : documentUuid;
    const std::string path = folderPath(folderUuid);
    if (moved && !db.knowledgeBase->removeFromFolder(shown, documentUuid, error)) {
        // Half a move is no move: the document now lies in both folders, and the user must know.
        SDL_Log("Nicht verschoben, abgelegt in Ordner %s: %s", path.c_str(), title.c_str());
        ShowError("Nicht verschoben", "\"" + title + "\" liegt jetzt auch in \"" + path + "\", aber noch in \"" +
                                          folderPath(shown) + "\": " + error);
        refreshList();
        updateAllDocumentStatus();
        return;
    }
    SDL_Log("%s in Ordner %s: %s", moved ? "Verschoben" : "Abgelegt", path.c_str(), title.c_str());
    refreshList();
    setStatus("\"" + title + "\" " + (moved ? "verschoben nach " : "abgelegt in ") + "\"" + path + "\"");
    // The status line of a document's window names its folders.
    updateAllDocumentStatus();
    requestRedraw();
}

void MainWindow::takeOutOfFolder()
{
    const std::string folder = currentFolder();
    if (!db.knowledgeBase || folder.empty()) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> chosen;
    for (const ListEntry* entry : selectedRows()) {
        chosen.emplace_back(entry->info.document_uuid, entry->info.title);
    }
    if (chosen.empty()) {
        return;
    }
    const std::string path = folderPath(folder);
    for (const auto& [uuid, title] : chosen) {
        std::string error;
        if (!db.knowledgeBase->removeFromFolder(folder, uuid, error)) {
            ShowError("Nicht aus dem Ordner genommen", error);
            return;
        }
        SDL_Log("Aus Ordner %s genommen: %s", path.c_str(), title.c_str());
    }
    refreshList();
    const std::string what =
        chosen.size() == 1 ? "\"" + chosen[0].second + "\"" : std::to_string(chosen.size()) + " Dokumente";
    setStatus(what + " aus \"" + path + "\" genommen");
    updateAllDocumentStatus();
    requestRedraw();
}
