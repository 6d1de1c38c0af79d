// The one awaited modal dialog and the routing of its result. An opener records the kind with the
// dialog; the result handler clears both before it acts, so an action may open the next dialog at once.
// State: owns dialogs; reads db, documents, replication.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/ConflictDialog.h"
#include "mainwindow/FieldDialog.h"
#include "mainwindow/FormEditDialog.h"
#include "mainwindow/KbListDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

namespace {

} // namespace

// Registers the dialog whose result is awaited; takeDialogResult later reads the kind from here to
// find the right handler. There is a single slot, so a second registration replaces the first.
// Openers may pass their result straight in: a null dialog means none was opened, and the slot
// then stays as it was.
void MainWindow::awaitDialog(DialogKind kind, GuiDialog* dialog)
{
    if (!dialog) {
        return;
    }
    dialogs.kind = kind;
    dialogs.active = dialog;
}

// Sends the result of the awaited dialog to its handler. The casts below are unchecked and rely on
// the kind having been registered with a dialog of the matching class, so a new kind needs both
// sides kept in step.
void MainWindow::takeDialogResult(GuiWindow* dialog, int result)
{
    // Copied before the slot is cleared, as the switch still needs it.
    const DialogKind kind = dialogs.kind;
    dialogs.kind = DialogKind::None;
    dialogs.active = nullptr;
    switch (kind) {
    case DialogKind::OpenDatabase: {
        const int index = static_cast<KbListDialog*>(dialog)->selectedIndex();
        // Moved into a local, so the member is free again before openDatabase runs, whatever the
        // result was.
        std::vector<KbFileInfo> list = std::move(dialogs.databaseList);
        dialogs.databaseList.clear();
        // The row number indexes the list directly, so rows and list must have the same order. No
        // selection or a number beyond the end opens nothing.
        if (result == kResultOk && index >= 0 && index < int(list.size())) {
            openDatabase(list[std::size_t(index)].path);
        }
        return;
    }
    case DialogKind::CloseDocument:
        closeQuestionAnswered(result);
        return;
    case DialogKind::UnsavedChanges: {
        // Taken and reset before acting, so that Cancel, which matches neither branch below, also
        // drops the action: nothing is saved and nothing follows.
        const FollowUp action = dialogs.unsavedAction;
        dialogs.unsavedAction = FollowUp::None;
        if (result == kResultYes) {
            // A failed save keeps its window's edits, and the action waits.
            if (saveAllModified()) {
                runPendingAction(action);
            }
        } else if (result == kResultNo) {
            // The edits stay marked as unsaved: only the action itself may drop them (a new or opened
            // database closes the windows, quitting ends the run). A cancelled follow-up keeps them.
            runPendingAction(action);
        }
        return;
    }
    case DialogKind::NewFolder: {
        // The parent was put there by askNewFolder, since the dialog itself returns just the typed
        // name.
        const std::string parent = dialogs.contextFolder;
        if (result != kResultOk || !db.knowledgeBase) {
            return;
        }
        std::string folderUuid;
        std::string error;
        const std::string name = static_cast<GuiInputDialog*>(dialog)->text();
        if (!db.knowledgeBase->createFolder(name, parent, folderUuid, error)) {
            ShowError("Ordner nicht angelegt", error);
            return;
        }
        // The rebuild gives the new folder its row, which is then shown.
        refreshFolders();
        SDL_Log("Ordner angelegt: %s", folderPath(folderUuid).c_str());
        showFolderInRebuiltNavigation(folderUuid);
        return;
    }
    case DialogKind::Link:
        linkAnswered(dialog, result);
        return;
    case DialogKind::DocumentInfo:
        documentInfoAnswered(dialog, result);
        return;
    case DialogKind::RemoveField:
        removeFieldAnswered(result);
        return;
    case DialogKind::ChooseForm:
        chooseFormAnswered(dialog, result);
        return;
    case DialogKind::RenameDocument:
        renameDocumentAnswered(dialog, result);
        return;
    case DialogKind::RenameFolder:
        renameFolderAnswered(dialog, result);
        return;
    case DialogKind::DeleteFolder:
        deleteFolderAnswered(result);
        return;
    case DialogKind::FileIntoFolder:
        fileIntoFolderAnswered(dialog, result);
        return;
    case DialogKind::Encrypt:
        encryptAnswered(dialog, result);
        return;
    case DialogKind::Unlock:
        unlockClosed(result);
        return;
    // Two kinds share one handler, which gets the kind passed to tell them apart; the same pattern
    // recurs below for the database, maintenance and identity dialogs.
    case DialogKind::InsertImage:
    case DialogKind::InsertAttachment:
        insertFileClosed(dialog, kind, result);
        return;
    case DialogKind::SaveObjectAs:
        saveAsClosed(dialog, result);
        return;
    case DialogKind::ConfirmOpenFile:
        openFileQuestionClosed(result);
        return;
    case DialogKind::ConfirmLink:
        linkQuestionClosed(result);
        return;
    case DialogKind::TakeOverDatabase:
        takeOverAnswered(result);
        return;
    case DialogKind::ResolveConflict:
        conflictClosed(*static_cast<ConflictDialog*>(dialog), result);
        return;
    case DialogKind::Field:
        fieldClosed(*static_cast<FieldDialog*>(dialog), result);
        return;
    case DialogKind::NewDesign:
        if (result == kResultOk) {
            // Trimming turns a name of blanks into an empty one, which createDesign ignores.
            createDesign(Trimmed(static_cast<GuiInputDialog*>(dialog)->text()));
        }
        return;
    case DialogKind::EditDesign:
        // Cancel leaves the stored design untouched; heads of a cancelled merge are cleared by the
        // next editForm.
        if (result == kResultOk) {
            saveDesign(static_cast<FormEditDialog*>(dialog)->definitionText());
        }
        return;
    case DialogKind::OverwriteDesign:
        overwriteDesignAnswered(result);
        return;
    case DialogKind::NewDatabase:
        newDatabaseNamed(dialog, result);
        return;
    case DialogKind::ChooseDatabaseToDelete:
    case DialogKind::ChooseDatabaseToCopy:
        databaseChosen(kind, dialog, result);
        return;
    case DialogKind::ConfirmDeleteDatabase:
        deleteConfirmed(result);
        return;
    case DialogKind::CopyDatabaseName:
        copyNamed(dialog, result);
        return;
    case DialogKind::RenameDatabase:
        renameDatabaseNamed(dialog, result);
        return;
    case DialogKind::Purge:
    case DialogKind::Archive:
    case DialogKind::DatabaseInfo:
    case DialogKind::ReplicationLog:
        maintenanceAnswered(kind, result);
        return;
    case DialogKind::Identity:
    case DialogKind::RenameIdentity:
    case DialogKind::IdentityPassword:
    case DialogKind::NewIdentity:
    case DialogKind::NewIdentityPassword:
    case DialogKind::ImportedIdentityPassword:
    case DialogKind::ImportIdentity:
    case DialogKind::ExportIdentity:
        identityDialogClosed(kind, dialog, result);
        return;
    case DialogKind::AllowNetReplication:
        allowNetReplicationAnswered(result);
        return;
    case DialogKind::Grants:
        // Reset for every result, as the pointer must not outlive the dialog it refers to.
        replication.grantsDialog = nullptr;
        return;
    case DialogKind::OtherHost:
        otherHostAnswered(dialog, result);
        return;
    case DialogKind::FetchReplica:
        fetchReplicaAnswered(dialog, result);
        return;
    case DialogKind::HostSearch:
        hostSearchAnswered(dialog, result);
        return;
    case DialogKind::ReplicationRequest:
        replicationRequestAnswered(result);
        return;
    case DialogKind::OtherIdentity:
        otherIdentityAnswered(result);
        return;
    case DialogKind::NewLanHost:
        newLanHostAnswered(result);
        return;
    case DialogKind::InsertProgress:
        // The result does not matter: the end of this dialog, however it comes about, calls for
        // cancelling the insertion.
        cancelFileInsert();
        return;
    // No dialog was awaited, so the result is dropped. Listing this case instead of using a
    // default lets a compiler warn about a kind that has no branch.
    case DialogKind::None:
        return;
    }
}

// Stops at the first modified document. Used before actions that would close windows, and by
// copyDatabase to decide whether the copy may be opened.
bool MainWindow::hasUnsavedDocuments() const
{
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        if (document->modified) {
            return true;
        }
    }
    return false;
}

// Runs the action at once if nothing is unsaved; otherwise the action waits in dialogs while the
// user is asked, and takeDialogResult carries on from there.
void MainWindow::askSaveThen(FollowUp action)
{
    if (!hasUnsavedDocuments()) {
        runPendingAction(action);
        return;
    }
    // Stored beside the dialog kind, because the message box returns a button and knows nothing of
    // the action.
    dialogs.unsavedAction = action;
    // Three answers are needed: Yes saves and goes on, No goes on without saving, Cancel abandons
    // the action.
    awaitDialog(DialogKind::UnsavedChanges,
                ShowMessageBox("Es gibt ungespeicherte Änderungen. Jetzt speichern?", "Ungespeicherte Änderungen",
                               kYesNoQuestion | GuiMessageBoxDialog::kCancelButton, -1, -1));
}

// The shared end of the direct way in askSaveThen and of the answered question. The database
// actions open a dialog of their own, which works because the awaited slot was cleared before.
void MainWindow::runPendingAction(FollowUp action)
{
    switch (action) {
    case FollowUp::Quit:
        quitProgram();
        return;
    case FollowUp::NewDatabase:
        askNewDatabase();
        return;
    case FollowUp::OpenDatabase:
        askOpenDatabase();
        return;
    case FollowUp::None:
        return;
    }
}

void MainWindow::quitProgram()
{
    // Set before the close is requested, so that the approval is already in place when the close
    // is handled.
    dialogs.discardApproved = true;
    requestClose();
}

// Opens the name dialog for a folder at the top, if parentFolder is empty, or below the given one;
// the NewFolder branch of takeDialogResult creates it.
void MainWindow::askNewFolder(const std::string& parentFolder)
{
    if (!db.knowledgeBase) {
        return;
    }
    // Written on every call, also when empty, so that a parent from an earlier dialog cannot be
    // used for this folder.
    dialogs.contextFolder = parentFolder;
    if (parentFolder.empty()) {
        awaitDialog(DialogKind::NewFolder, ShowInputDialog("Name des Ordners:", "Neuer Ordner", "", 0));
    } else {
        awaitDialog(DialogKind::NewFolder,
                    ShowInputDialog(
                        "Name des Unterordners in \"" + folderPath(parentFolder) + "\":", "Neuer Unterordner", "", 0));
    }
}
