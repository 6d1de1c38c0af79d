// The command switch: every command id of the menus, tools, context menus and keys goes to its one
// operation here. The switch only decides which window or selection the operation applies to; the
// shell's own commands (about box, fitting images, the unsorted list, the search row) live here too.
#include "mainwindow/MainWindow.h"

#include "core/Program.h"
#include "gui/GuiMenu.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"

using namespace zumbra;

void MainWindow::onCommand(AppWindow* window, std::uint16_t id)
{
    OpenDocument* document = documentOfWindow(window);
    switch (id) {
    case kCmdNewDatabase:
        askSaveThen(2);
        return;
    case kCmdOpenDatabase:
        askSaveThen(3);
        return;
    case kCmdQuit:
        askSaveThen(1);
        return;
    case kCmdCloseDocument:
        if (document) {
            closeDocument(*document, true);
        }
        return;
    case kCmdSave:
    case kCmdInsertImage:
    case kCmdInsertAttachment:
        if (document) {
            notYetAvailable(id);
        }
        return;
    case kCmdOpenDocument:
        if (!selectedDocument().empty()) {
            notYetAvailable(id);
        }
        return;
    case kCmdUnsorted:
        shell.documentList->sortBy(-1, true);
        requestRedraw();
        return;
    case kCmdNewFolder:
        askNewFolder(std::string());
        return;
    case kCmdNewSubfolder:
        askNewFolder(dialogs.contextFolder);
        return;
    case kCmdAbout:
        showAbout();
        return;
    case kCmdFitImages:
        toggleFitImages();
        return;
    case kCmdSearch:
        showSearch(true);
        return;
    case kCmdTakeOutOfFolder:
        takeOutOfFolder();
        return;
    case kCmdMarkRead:
    case kCmdMarkUnread:
        markSelectedRead(id == kCmdMarkRead);
        return;
    case kCmdMarkAllRead:
        markAllRead();
        return;
    case kCmdResetColumnWidths:
        resetColumnWidths();
        return;
    case kCmdReplicate:
    case kCmdReplicateAll:
        startReplication(id == kCmdReplicate, std::string(), false);
        return;
    case kCmdNewReplica:
        searchLanForReplica();
        return;
    case kCmdGrants:
        showGrantsDialog();
        return;
    case kCmdRenameDatabase:
    case kCmdDatabaseInfo:
    case kCmdDeleteDatabase:
    case kCmdCopyDatabase:
    case kCmdEmptyTrash:
    case kCmdPurge:
    case kCmdNewForm:
    case kCmdNewView:
    case kCmdArchive:
    case kCmdNewDocument:
    case kCmdRenameDocument:
    case kCmdMoveToTrash:
    case kCmdRestore:
    case kCmdDocumentInfo:
    case kCmdFileIntoFolder:
    case kCmdResolveConflict:
    case kCmdDuplicate:
    case kCmdEncrypt:
    case kCmdNewValue:
    case kCmdNewWithChosenForm:
    case kCmdNewWithoutForm:
    case kCmdAnswer:
    case kCmdCopyLink:
    case kCmdPasteDocuments:
    case kCmdCopyDocuments:
    case kCmdOpenAttachment:
    case kCmdSaveAttachmentAs:
    case kCmdShowAttachment:
    case kCmdRenameFolder:
    case kCmdDeleteFolder:
    case kCmdIdentity:
    case kCmdReplicationLog:
        notYetAvailable(id);
        return;
    default:
        break;
    }
    if (IsEditorCommand(id)) {
        if (document) {
            notYetAvailable(id);
        }
        return;
    }
    if (id >= kCmdNewWithFormFirst && id <= kCmdNewWithFormLast) {
        std::vector<KbForm> loaded;
        if (menuForm(id, loaded)) {
            notYetAvailable(id);
        }
    }
}

void MainWindow::onGuiNotify(AppWindow* window, GuiEvent* event)
{
    switch (event->command) {
    case kCommandButton:
        if (event->source == search.closeButton) {
            showSearch(false);
        } else if (event->source == search.goButton) {
            runSearch();
        }
        return;
    case kCommandContextMenu:
        notYetAvailable("Kontextmenü");
        return;
    case kCommandFilesDropped:
        for (const std::string& path : window->root->droppedFiles) {
            SDL_Log("Abgelegt: %s", path.c_str());
        }
        if (!isMainWindow(window) && !documentOfWindow(window)) {
            setStatus("Bilder und Anhänge im Fenster eines Dokuments ablegen");
        } else if (OpenDocument* document = documentOfWindow(window); document && document->readOnly) {
            setStatus("Dieses Dokument ist nur lesbar");
        } else {
            notYetAvailable("Dateien ablegen");
        }
        return;
    case kCommandTreeListColumnResized:
        if (event->source == shell.documentList) {
            rememberColumnWidths();
        }
        return;
    case kCommandTreeListSelected:
        if (event->source == shell.documentList) {
            notYetAvailable("Vorschau");
        }
        return;
    default:
        return;
    }
}

void MainWindow::showAbout()
{
    ShowMessageBox(std::string("Tovix – Quelmora") + "\n\n" + kVersionText, "Über Tovix", GuiMessageBoxDialog::kCentred,
                   -1, -1);
}

void MainWindow::toggleFitImages()
{
    display.fitImages = !display.fitImages;
    if (shell.fitImagesItem) {
        shell.fitImagesItem->checkable = true;
        shell.fitImagesItem->checked = display.fitImages;
    }
    config.settings.set("Documents", "PreviewFitImage", display.fitImages ? "1" : "0");
    saveSettings();
    SDL_Log("Bilder einpassen: %s", display.fitImages ? "an" : "aus");
    requestRedraw();
}
