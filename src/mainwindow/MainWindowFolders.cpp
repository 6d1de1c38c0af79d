// Folder commands of the main window: renaming and deleting a folder (asking first unless it is
// empty), moving it under another parent, and filing the selected documents into a folder picked in
// the folder chooser. Documents never go with a deleted folder; only their filings do.
// State: owns commands; reads dialogs, db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/FolderDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

#include <set>

using namespace zumbra;

namespace {

const int kDeleteQuestion = kYesNoQuestion;

} // namespace

// The pointer leads into db.folders and holds only while that list stays unchanged. Code that
// waits for a dialog therefore keeps the uuid, as askRenameFolder does. An unknown uuid gives
// nullptr.
const KbFolder* MainWindow::knownFolder(const std::string& folderUuid) const
{
    for (const KbFolder& folder : db.folders) {
        if (folder.folder_uuid == folderUuid) {
            return &folder;
        }
    }
    return nullptr;
}

void MainWindow::askRenameFolder(const std::string& folderUuid)
{
    const KbFolder* folder = db.knowledgeBase ? knownFolder(folderUuid) : nullptr;
    if (!folder) {
        return;
    }
    // The context folder is what the result acts on, whatever is selected meanwhile.
    dialogs.contextFolder = folderUuid;
    awaitDialog(DialogKind::RenameFolder, ShowInputDialog("Neuer Name:", "Ordner umbenennen", folder->name, 0));
}

// The cast is valid only for the dialog that askRenameFolder opened. The folder comes from
// dialogs.contextFolder, so a changed selection doesn't matter.
void MainWindow::renameFolderAnswered(GuiWindow* dialog, int result)
{
    if (result != kResultOk || !db.knowledgeBase) {
        return;
    }
    const std::string folderUuid = dialogs.contextFolder;
    std::string error;
    if (!db.knowledgeBase->renameFolder(folderUuid, static_cast<GuiInputDialog*>(dialog)->text(), error)) {
        ShowError("Ordner nicht umbenannt", error);
        return;
    }
    // The refresh comes before folderPath so that the log can show the new name.
    refreshFolders();
    SDL_Log("Ordner umbenannt: %s", folderPath(folderUuid).c_str());
    updateAllDocumentStatus();
}

// Gathers the folder with everything below it, then deletes at once if there is neither a document
// nor a subfolder; otherwise it asks, and deleteFolderAnswered carries on.
void MainWindow::askDeleteFolder(const std::string& folderUuid)
{
    if (!db.knowledgeBase || folderUuid.empty()) {
        return;
    }
    // The list grows while it is walked: every folder below the first joins it.
    std::vector<std::string> collected{folderUuid};
    // An index is used because push_back may move the vector's storage and would break iterators.
    // With B and C under A and D under B, the list grows from A to A, B, C and then D. The walk
    // ends only if the parent links contain no cycle.
    for (std::size_t i = 0; i < collected.size(); ++i) {
        for (const KbFolder& folder : db.folders) {
            if (folder.parent == collected[i]) {
                collected.push_back(folder.folder_uuid);
            }
        }
    }
    // A set, because one document may be filed in several of these folders: x and y in the first
    // and y again in a subfolder count as 2 documents, not 3.
    std::set<std::string> documentsInside;
    for (const std::string& folder : collected) {
        for (const KbDocumentInfo& info : db.knowledgeBase->documentsInFolder(folder)) {
            documentsInside.insert(info.document_uuid);
        }
    }
    // The folder itself is always the first entry, so the subtraction can't fall below zero.
    const std::size_t subfolders = collected.size() - 1;
    // Subfolders count even when they are empty: a folder holding one empty subfolder still leads
    // to the question.
    if (documentsInside.empty() && subfolders == 0) {
        deleteFolder(folderUuid);
        return;
    }
    // Three documents and two subfolders read "3 Dokumente, 2 Unterordner"; without subfolders the
    // second part is dropped.
    std::string contents =
        std::to_string(documentsInside.size()) + (documentsInside.size() == 1 ? " Dokument" : " Dokumente");
    if (subfolders > 0) {
        contents += ", " + std::to_string(subfolders) + " Unterordner";
    }
    // Renaming uses the same field, so it must be set anew for each question.
    dialogs.contextFolder = folderUuid;
    awaitDialog(DialogKind::DeleteFolder,
                ShowMessageBox("Ordner \"" + folderPath(folderUuid) + "\" löschen?\n\nDarin: " + contents +
                                   ".\nDie Dokumente bleiben erhalten.",
                               "Ordner löschen", kDeleteQuestion, -1, -1));
}

void MainWindow::deleteFolderAnswered(int result)
{
    if (result == kResultYes) {
        deleteFolder(dialogs.contextFolder);
    }
}

// Reached directly for an empty folder and through the answered question for others. The path is
// fetched before the deletion, while the folder still exists to be named.
void MainWindow::deleteFolder(const std::string& folderUuid)
{
    const std::string path = folderPath(folderUuid);
    std::string error;
    if (!db.knowledgeBase || !db.knowledgeBase->deleteFolder(folderUuid, error)) {
        ShowError("Ordner nicht gelöscht", error);
        return;
    }
    SDL_Log("Ordner gelöscht: %s", path.c_str());
    refreshList();
    updateAllDocumentStatus();
}

void MainWindow::moveFolder(const std::string& folderUuid, const std::string& newParentUuid)
{
    std::string error;
    if (!db.knowledgeBase || !db.knowledgeBase->moveFolder(folderUuid, newParentUuid, error)) {
        ShowError("Ordner nicht verschoben", error);
        return;
    }
    // Refreshing first lets folderPath give the path under the new parent, for both the log and
    // the status.
    refreshFolders();
    const std::string path = folderPath(folderUuid);
    SDL_Log("Ordner verschoben: %s", path.c_str());
    // Showing the folder rebuilds the list, whose count would hide the message.
    showFolderInRebuiltNavigation(folderUuid);
    setStatus("Ordner verschoben: " + path);
    // Document windows name their folders in the status line, so a moved folder changes text there
    // too.
    updateAllDocumentStatus();
    requestRedraw();
}

void MainWindow::askFileIntoFolder()
{
    // Cleared before any early return, so documents from an earlier call can't be filed by a later
    // answer.
    commands.documentsToFile.clear();
    const auto& elements = designElements();
    for (const ListEntry* entry : selectedRows()) {
        // Documents in the trash and design elements are dropped one by one; the rest of a mixed
        // selection is still filed.
        if (!entry->info.deleted && !elements.count(entry->info.document_uuid)) {
            commands.documentsToFile.push_back(entry->info.document_uuid);
        }
    }
    const ListEntry* current = currentListEntry();
    if (!db.knowledgeBase || !current) {
        return;
    }
    // Nothing fileable was selected. The message appears only if the current entry is a design
    // element; otherwise the command ends silently.
    if (commands.documentsToFile.empty()) {
        if (elements.count(current->info.document_uuid)) {
            SDL_Log("Nicht abgelegt: Gestaltungselement %s", current->info.title.c_str());
            setStatus("Masken und Ansichten kommen nicht in Ordner");
            requestRedraw();
        }
        return;
    }
    if (db.folders.empty()) {
        setStatus("Zuerst einen Ordner anlegen (Rechtsklick auf \"Ordner\" in der Navigation)");
        requestRedraw();
        return;
    }
    const std::string what = commands.documentsToFile.size() == 1
                                 ? "\"" + current->info.title + "\""
                                 : std::to_string(commands.documentsToFile.size()) + " Dokumente";
    awaitDialog(DialogKind::FileIntoFolder,
                OpenFolderDialog("In Ordner ablegen", "Ordner für " + what + ":", db.folders));
}

// A cancelled dialog leaves documentsToFile filled, which does no harm because askFileIntoFolder
// clears it at the next start.
void MainWindow::fileIntoFolderAnswered(GuiWindow* dialog, int result)
{
    if (result != kResultOk) {
        return;
    }
    const std::string folder = static_cast<FolderDialog*>(dialog)->selectedFolder();
    if (folder.empty()) {
        return;
    }
    // Passing false for move keeps the documents in the folders they already have. Each one is
    // filed on its own, so an error is shown for that document and the loop goes on with the next.
    for (const std::string& document : commands.documentsToFile) {
        fileIntoFolder(document, folder, false);
    }
}
