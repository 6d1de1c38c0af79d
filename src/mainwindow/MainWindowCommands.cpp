// The command switch: every command id of the menus, tools, context menus and keys goes to its one
// operation here. The switch only decides which window or selection the operation applies to; the
// shell's own commands (about box, fitting images, the unsorted list, the search row) live here too.
// State: owns display; reads shell, search, dialogs, config, preview.
#include "mainwindow/MainWindow.h"

#include "core/Program.h"
#include "core/SettingsKeys.h"
#include "gui/GuiMenu.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "richtext/RichTextEditor.h"

using namespace zumbra;

// Most cases call one operation and return. An id without a case leaves the switch and is tested
// against the ranges below it; an id that fits neither does nothing.
void MainWindow::onCommand(AppWindow* window, std::uint16_t command)
{
    // May be null when the command comes from a window without a document. Closing checks this
    // here; documentCommand receives the pointer as it is.
    OpenDocument* document = documentOfWindow(window);
    switch (command) {
    case kCmdNewDatabase:
        askSaveThen(FollowUp::NewDatabase);
        return;
    case kCmdOpenDatabase:
        askSaveThen(FollowUp::OpenDatabase);
        return;
    case kCmdQuit:
        askSaveThen(FollowUp::Quit);
        return;
    case kCmdCloseDocument:
        if (document) {
            closeDocument(*document, true);
        }
        return;
    case kCmdSave:
    case kCmdNewDocument:
    case kCmdDocumentInfo:
    case kCmdNewValue:
    case kCmdNewWithChosenForm:
    case kCmdNewWithoutForm:
    case kCmdAnswer:
    case kCmdInsertImage:
    case kCmdInsertAttachment:
        documentCommand(document, command);
        return;
    case kCmdOpenDocument:
        // With nothing selected there is no id to open, so the command quietly does nothing.
        if (shell.documentList->selectedCount() > 0) {
            openListEntry(shell.documentList->selectedId());
        }
        return;
    case kCmdOpenAttachment:
    case kCmdSaveAttachmentAs:
    case kCmdShowAttachment:
        openObjectCommand(command);
        return;
    case kCmdUnsorted:
        shell.documentList->sortBy(-1, true);
        requestRedraw();
        return;
    case kCmdNewFolder:
        // The empty string means no parent, so the folder is made at the top level.
        askNewFolder(std::string());
        return;
    case kCmdNewSubfolder:
        // The parent is the folder remembered by the last right click in the navigation, not
        // necessarily the one whose documents are listed.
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
        // Paired commands share one operation, and the comparison gives it its flag: true for
        // kCmdMarkRead, false for kCmdMarkUnread. The other paired cases below work the same way.
        markSelectedRead(command == kCmdMarkRead);
        return;
    case kCmdMarkAllRead:
        markAllRead();
        return;
    case kCmdResetColumnWidths:
        resetColumnWidths();
        return;
    case kCmdReplicate:
    case kCmdReplicateAll:
        startReplication(command == kCmdReplicate, std::string(), false);
        return;
    case kCmdNewReplica:
        searchLanForReplica();
        return;
    case kCmdGrants:
        showGrantsDialog();
        return;
    case kCmdNewForm:
    case kCmdNewView:
        askNewDesign(command == kCmdNewView);
        return;
    case kCmdResolveConflict:
        // The document in the window that sent the command comes first; the list's selection
        // counts only when that window has none.
        askResolveConflict(document ? document->documentId : selectedDocument());
        return;
    case kCmdRenameDatabase:
        askRenameDatabase();
        return;
    case kCmdDatabaseInfo:
        showKbInfo();
        return;
    case kCmdDeleteDatabase:
        askDeleteDatabase();
        return;
    case kCmdCopyDatabase:
        askCopyDatabase();
        return;
    case kCmdEmptyTrash:
    case kCmdPurge:
        askPurge(command == kCmdEmptyTrash);
        return;
    case kCmdArchive:
        askArchive();
        return;
    case kCmdIdentity:
        showIdentityDialog();
        return;
    case kCmdReplicationLog:
        showReplicationLog();
        return;
    case kCmdCopyLink:
        copyDocumentLink();
        return;
    case kCmdRenameDocument:
    case kCmdMoveToTrash:
    case kCmdRestore:
    case kCmdFileIntoFolder:
    case kCmdDuplicate:
    case kCmdEncrypt:
    case kCmdPasteDocuments:
    case kCmdCopyDocuments:
    case kCmdRenameFolder:
    case kCmdDeleteFolder:
        // The window goes along because renaming and moving to the trash depend on where the
        // command was given.
        selectionCommand(window, command);
        return;
    default:
        break;
    }
    // Editor commands and the forms offered for new documents are recognised by a test instead of
    // a case each. The form range includes both of its ends, and the document may be null here
    // too.
    if (IsEditorCommand(command) || (command >= kCmdNewWithFormFirst && command <= kCmdNewWithFormLast)) {
        documentCommand(document, command);
    }
}

// Sorts the notifications of all widgets by kind and then, where several widgets can send the same
// kind, by the widget that sent it.
void MainWindow::onGuiNotify(AppWindow* window, GuiEvent* event)
{
    switch (event->command) {
    case kCommandButton:
        // Only the two buttons of the search row are handled here; a click on another button
        // passes without effect.
        if (event->source == search.closeButton) {
            showSearch(false);
        } else if (event->source == search.goButton) {
            runSearch();
        }
        return;
    case kCommandContextMenu:
        buildContextMenu(window, event->source);
        return;
    case kCommandFilesDropped:
        for (const std::string& path : window->root->droppedFiles) {
            SDL_Log("Abgelegt: %s", path.c_str());
        }
        // The order decides the target: a window that is neither the main window nor a document's
        // gets a hint, a document window takes the files into its document, and only the main
        // window reaches the last branch, where each file becomes a document.
        if (!isMainWindow(window) && !documentOfWindow(window)) {
            setStatus("Bilder und Anhänge im Fenster eines Dokuments ablegen");
        } else if (OpenDocument* document = documentOfWindow(window)) {
            dropFilesOnDocument(*document, window->root->droppedFiles);
        } else {
            dropFilesOnList(window, event->source, window->root->droppedFiles);
        }
        return;
    case kCommandComboBoxChanged:
        // The window number, not the pointer, is handed on; a combo box outside a document window
        // is ignored.
        if (OpenDocument* document = documentOfWindow(window)) {
            pageChanged(document->windowNumber);
        }
        return;
    case kCommandDragEnded:
        dropOnNavigation(window, event);
        return;
    case kCommandTreeListColumnResized:
        // Without this check, dragging a column in another list would store the documents list's
        // widths again for no reason.
        if (event->source == shell.documentList) {
            rememberColumnWidths();
        }
        return;
    case kCommandTreeListSelected:
        if (event->source == shell.documentList) {
            updatePreview();
        }
        return;
    case kCommandTreeListExpanded:
        if (event->source == shell.documentList) {
            followRowExpansion(int(event->value));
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

// Flips the one flag and then brings everything that depends on it into line: the menu's tick, the
// preview and the settings. The flag must change first, as each of them reads it.
void MainWindow::toggleFitImages()
{
    display.fitImages = !display.fitImages;
    if (shell.fitImagesItem) {
        shell.fitImagesItem->checkable = true;
        shell.fitImagesItem->checked = display.fitImages;
    }
    // There may be no preview editor at this moment; the flag in display still holds the choice.
    if (preview.editor) {
        preview.editor->setFitImages(display.fitImages);
    }
    // Written as "1" or "0" and saved at once, so the choice does not depend on the program ending
    // properly.
    config.settings.set(kSectionDocuments, "PreviewFitImage", display.fitImages ? "1" : "0");
    saveSettings();
    SDL_Log("Bilder einpassen: %s", display.fitImages ? "an" : "aus");
    requestRedraw();
}
