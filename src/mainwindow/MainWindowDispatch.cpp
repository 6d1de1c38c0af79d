// The router of every event of every window: the one modal dialog first, then close requests, keys
// for an open menu, Escape in a document window, the Ctrl shortcuts and the main window's keys and
// clicks; everything else goes to the window's root. Commands from widgets go to the command switch
// or the notifications.
// State: owns input; reads shell, search, dialogs, documents.
#include "mainwindow/MainWindow.h"

#include "gui/GuiDialog.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/Shortcuts.h"

#include <algorithm>

using namespace zumbra;

namespace {

// Works as a chain of early returns: dispatch offers an event to one handler after another, and a
// handler that answers true ends the chain, so the order of the checks decides who gets a key or a
// click. The shared flag closeRequested carries a close request: a handler clears it to keep the
// program running and leaves it set to let the close go on. Clicks in the documents list take two
// steps: handleMainWindowKeys notes in input what a press means, and dispatch acts on it once the
// window's root has handled the same event. Where afterEvent follows a handler, the document is
// looked up anew, as the handler may have closed it.
bool IsCloseRequest(const SDL_Event& sdl, bool closeRequested)
{
    return sdl.type == SDL_WINDOWEVENT && sdl.window.event == SDL_WINDOWEVENT_NONE && closeRequested;
}

// Looks at Ctrl, Shift and Alt alone: Num Lock and Caps Lock do not count as modifiers, and
// neither does the GUI key, so a caller that cares about that one tests KMOD_GUI itself.
bool NoModifier(Uint16 modifiers)
{
    return (modifiers & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT)) == 0;
}

} // namespace

// The null test comes first so that a null window is not taken for the main window while that is
// null too.
bool MainWindow::isMainWindow(const AppWindow* window) const
{
    return window && window == GuiEngine::mainWindow;
}

// The result points into documents.open, which owns the document: it holds until that document is
// removed there, so it must not be kept across a call that may close one.
MainWindow::OpenDocument* MainWindow::documentOfWindow(const AppWindow* window) const
{
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        if (document->window == window) {
            return document.get();
        }
    }
    return nullptr;
}

// A window number can be kept while a dialog is open, where a pointer could dangle: once the
// window is closed the lookup gives null.
MainWindow::OpenDocument* MainWindow::documentByNumber(int windowNumber) const
{
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        if (document->windowNumber == windowNumber) {
            return document.get();
        }
    }
    return nullptr;
}

void MainWindow::dispatch(AppWindow* window, GuiEvent* event)
{
    // Tested before the modal branch, which would drop this command, as it passes on button
    // commands alone.
    if (event->kind == kEventCommand && event->command == kCommandModalClosed) {
        pendingCloses.push_back(unsigned(event->windowId));
        // Only the awaited dialog has an answer to deliver; another modal window that closes is
        // just queued for closing.
        if (event->source && event->source == dialogs.active) {
            takeDialogResult(static_cast<GuiWindow*>(dialogs.active), event->controlId);
        }
        return;
    }
    if (modalDialog) {
        dispatchModal(window, event);
        return;
    }
    trackDropTarget(window, event);
    OpenDocument* document = documentOfWindow(window);
    if (event->kind == kEventCommand) {
        if (event->command == kCommandMenu && event->source) {
            onCommand(window, std::uint16_t(event->controlId));
        } else {
            onGuiNotify(window, event);
        }
        // The pointer from above may be stale here: the command can have closed the document, so
        // it is looked up again.
        afterEvent(window, documentOfWindow(window));
        return;
    }
    // Command events have returned by now. They may come without an SDL event, so sdl must not be
    // read any earlier.
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_WINDOWEVENT &&
        (sdl.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || sdl.window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
        requestRedraw();
    }
    // A false answer means the main window may close with nothing to ask: closeRequested stays set
    // and the event takes the rest of its way.
    if (IsCloseRequest(sdl, closeRequested) && handleCloseRequest(window, document)) {
        return;
    }
    if (sdl.type == SDL_WINDOWEVENT && sdl.window.event == SDL_WINDOWEVENT_CLOSE) {
        // The run is ending: every window hears it once, and nothing is left to ask.
        return;
    }
    if (sdl.type == SDL_KEYDOWN) {
        const SDL_KeyboardEvent& key = sdl.key;
        GuiWindow* root = window->root.get();
        if (root->inputPopup) {
            // An open menu takes every key first: Escape closes it and nothing behind it.
            root->handleEvent(event);
            afterEvent(window, documentOfWindow(window));
            return;
        }
        // Escape closes the document only when nothing nearer could want it: no open popup, no
        // mouse capture, no drag. Repeats are left out so that a key held down after closing a
        // menu does not close the document as well.
        if (document && key.keysym.sym == SDLK_ESCAPE && NoModifier(key.keysym.mod) &&
            (key.keysym.mod & KMOD_GUI) == 0 && !key.repeat && !root->capture && root->popups.empty() &&
            !root->dragging) {
            SDL_Log("Escape: Dokument schließen");
            closeDocument(*document, true);
            return;
        }
        if (handleShortcut(window, document, key)) {
            return;
        }
    }
    trackFolderDrag(window, sdl);
    if (sdl.type == SDL_WINDOWEVENT && sdl.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        if (isMainWindow(window)) {
            layoutPanes();
        } else if (document) {
            fitDocumentPage(*document);
        }
    }
    // Mouse presses come back false even when they were noted in input, so the root below still
    // gets them and can move the selection.
    if (isMainWindow(window) && handleMainWindowKeys(window, sdl)) {
        return;
    }
    if (document && attachmentListEvent(window, *document, sdl)) {
        return;
    }
    window->root->handleEvent(event);
    // The open command carries no row, so it waits until the root has handled the press. The row
    // is checked again because that handling may have changed the list. Resetting
    // lastClickedListRow keeps a third quick click from opening again: after two clicks on row 5
    // it is -1, so the third finds 5 != -1 and merely notes row 5.
    if (isMainWindow(window) && input.openRowAfterEvent >= 0) {
        const int row = input.openRowAfterEvent;
        input.openRowAfterEvent = -1;
        input.lastClickedListRow = -1;
        if (shell.documentList->item(row)) {
            onCommand(window, kCmdOpenDocument);
            return;
        }
    }
    if (isMainWindow(window) && input.clearSelectionAfterEvent) {
        input.clearSelectionAfterEvent = false;
        clearSelection();
    }
    afterEvent(window, documentOfWindow(window));
}

// Answers true on every path: while a dialog is modal, no event reaches the shortcuts, the list or
// the documents behind it.
bool MainWindow::dispatchModal(AppWindow* window, GuiEvent* event)
{
    GuiDialog* dialog = modalDialog;
    const bool ofDialog = window->root.get() == static_cast<GuiWindow*>(dialog);
    if (event->kind == kEventCommand) {
        // Button commands pass unless a window event set them off; menu and other commands are
        // swallowed.
        if (event->command != kCommandButton || (event->sdl && event->sdl->type == SDL_WINDOWEVENT)) {
            return true;
        }
        // The command goes to the dialog of the window it came from, not to modalDialog, which may
        // be another one.
        auto* root = dynamic_cast<GuiDialog*>(window->root.get());
        if (!root) {
            return true;
        }
        // The control id doubles as the result: kResultOk confirms, 0 cancels, and any other id is
        // a button the dialog handles itself.
        if (event->controlId == kResultOk) {
            root->onOk();
        } else if (event->controlId == 0) {
            root->onCancel();
        } else {
            root->onCommand(event);
        }
        return true;
    }
    const SDL_Event& sdl = *event->sdl;
    if (IsCloseRequest(sdl, closeRequested)) {
        // The window manager's close of a dialog is its Cancel; it must not end the program, which
        // would then quit without asking about unsaved documents.
        closeRequested = false;
        // A close request for a window behind the dialog is dropped, and the dialog stays open.
        if (ofDialog) {
            dialog->onCancel();
        }
        return true;
    }
    if (sdl.type == SDL_WINDOWEVENT && sdl.window.event == SDL_WINDOWEVENT_CLOSE) {
        return true;
    }
    if (!ofDialog) {
        return true;
    }
    // Escape and Return are taken before the dialog's controls see them. A focus that wants Return
    // for itself says so through enterPressesFocus; the keypad's Enter is not matched here and
    // goes to the controls.
    if (sdl.type == SDL_KEYDOWN && sdl.key.keysym.sym == SDLK_ESCAPE) {
        dialog->onCancel();
        return true;
    }
    if (sdl.type == SDL_KEYDOWN && sdl.key.keysym.sym == SDLK_RETURN && !dialog->enterPressesFocus()) {
        dialog->onOk();
        return true;
    }
    dialog->handleEvent(event);
    return true;
}

// Answers true when the request has been dealt with and closeRequested cleared, false when the
// main window may close and the flag must stand.
bool MainWindow::handleCloseRequest(AppWindow* window, OpenDocument* document)
{
    if (document) {
        closeRequested = false;
        closeDocument(*document, true);
        return true;
    }
    if (isMainWindow(window)) {
        // With unsaved documents the request is withdrawn first and the question asked; quitting
        // is then the follow-up to its answer. Once discardApproved is set, the next request
        // passes without a question.
        if (hasUnsavedDocuments() && !dialogs.discardApproved) {
            closeRequested = false;
            askSaveThen(FollowUp::Quit);
            return true;
        }
        return false;
    }
    // A window that is neither the main window nor a document's closes alone.
    closeRequested = false;
    // Queued like a closed dialog rather than closed here, where the window is still handling its
    // event.
    pendingCloses.push_back(window->id);
    return true;
}

bool MainWindow::handleShortcut(AppWindow* window, OpenDocument* document, const SDL_KeyboardEvent& key)
{
    const ShortcutWindow kind = isMainWindow(window) ? ShortcutWindow::Main
                                : document           ? ShortcutWindow::Document
                                                     : ShortcutWindow::Other;
    GuiObject* focus = window->root->focus;
    // The same key can mean something else inside the documents list, so ShortcutCommand is told
    // whether the focus lies there.
    const bool inList = focus && IsWithin(focus, shell.documentList);
    const std::uint16_t command = ShortcutCommand(key.keysym.sym, key.keysym.mod, kind, inList);
    if (command == 0) {
        return false;
    }
    onCommand(window, command);
    afterEvent(window, documentOfWindow(window));
    return true;
}

// Answers true when a key is used up. The order matters: Enter in the navigation must be caught
// before the general Enter further down, which would open a document.
bool MainWindow::handleMainWindowKeys(AppWindow* window, const SDL_Event& sdl)
{
    GuiWindow* root = window->root.get();
    GuiObject* focus = root->focus;
    if (sdl.type == SDL_KEYDOWN) {
        const SDL_Keysym& key = sdl.key.keysym;
        const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
        if (key.sym == SDLK_F6 && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0 && root->popups.empty()) {
            focusNextPane((key.mod & KMOD_SHIFT) == 0);
            return true;
        }
        // The navigation shows its node as soon as a row becomes current; Enter goes on into the list.
        if (enter && NoModifier(key.mod) && focus == static_cast<GuiObject*>(shell.navigation)) {
            focusDocumentList();
            return true;
        }
        // The cast of a null focus gives null, so these keys also work while nothing has the
        // focus. In an editable field Enter, Delete and F2 are left to the field.
        if (!dynamic_cast<IEditable*>(focus)) {
            if (enter && (key.mod & KMOD_ALT) && !(key.mod & (KMOD_CTRL | KMOD_SHIFT)) && focus &&
                IsWithin(focus, shell.documentList)) {
                onCommand(window, kCmdDocumentInfo);
                return true;
            }
            if (NoModifier(key.mod)) {
                const std::uint16_t command = key.sym == SDLK_F2       ? kCmdRenameDocument
                                              : enter                  ? kCmdOpenDocument
                                              : key.sym == SDLK_DELETE ? kCmdMoveToTrash
                                                                       : 0;
                if (command != 0) {
                    onCommand(window, command);
                    return true;
                }
            }
        }
        if (search.isOpen && focus == static_cast<GuiObject*>(search.field)) {
            if (enter) {
                runSearch();
                return true;
            }
            if (key.sym == SDLK_ESCAPE && NoModifier(key.mod) && root->popups.empty()) {
                showSearch(false);
                return true;
            }
            // Down carries on from the search into its hits, starting at the first row.
            if (key.sym == SDLK_DOWN && shell.documentList->itemCount() > 0) {
                focusDocumentList();
                return true;
            }
        }
        // Reached with the focus in the list; an Escape in the open search field has already
        // closed the search above.
        if (key.sym == SDLK_ESCAPE && NoModifier(key.mod) && focus && IsWithin(focus, shell.documentList)) {
            clearSelection();
            return true;
        }
        return false;
    }
    if (sdl.type == SDL_MOUSEBUTTONDOWN && sdl.button.button == SDL_BUTTON_LEFT && root->popups.empty()) {
        const int row = shell.documentList->itemAt(sdl.button.x, sdl.button.y);
        // A first click, or one that hits no row, starts afresh. The selection is cleared only for
        // a press in the empty part of the row area, not on the header, the scroll bars or
        // elsewhere in the window.
        if (sdl.button.clicks <= 1 || row < 0) {
            input.lastClickedListRow = row;
            input.clearSelectionAfterEvent = row < 0 && inListRowArea(sdl.button.x, sdl.button.y);
        } else if (row == input.lastClickedListRow) {
            input.openRowAfterEvent = row;
        } else {
            input.lastClickedListRow = row;
        }
    }
    return false;
}

// Gives a list without a current row its first one, so the arrow keys and the preview have a
// starting point; an existing current row is kept.
void MainWindow::focusDocumentList()
{
    GuiTreeListCtrl* list = shell.documentList;
    if (list->itemCount() > 0 && list->currentIndex() < 0) {
        list->select(0, false);
    }
    GuiEngine::mainWindow->root->setFocus(list);
    updatePreview();
    requestRedraw();
}

void MainWindow::focusNextPane(bool forward)
{
    // The panes in reading order; the search row counts while it is open.
    std::vector<GuiObject*> panes = {shell.navigation};
    if (search.isOpen && search.field) {
        panes.push_back(search.field);
    }
    panes.push_back(shell.documentList);
    GuiWindow* root = GuiEngine::mainWindow->root.get();
    auto at = std::find_if(panes.begin(), panes.end(), [&](GuiObject* pane) { return IsWithin(root->focus, pane); });
    const std::size_t count = panes.size();
    // A focus outside the panes counts as the last pane, so F6 starts at the first. With three
    // panes, forward from 2 gives (2 + 1) % 3 = 0 and back from 0 gives (0 + 3 - 1) % 3 = 2;
    // adding count before subtracting keeps the unsigned value from wrapping below zero.
    const std::size_t now = at == panes.end() ? count - 1 : std::size_t(at - panes.begin());
    GuiObject* next = panes[forward ? (now + 1) % count : (now + count - 1) % count];
    // The list is entered through focusDocumentList, which also sees to the current row and the
    // preview.
    if (next == shell.documentList) {
        focusDocumentList();
        return;
    }
    root->setFocus(next);
    requestRedraw();
}

// Brings dependent parts up to date after an event; document may be null. The link is followed for
// any window, the navigation synced just for the main one.
void MainWindow::afterEvent(AppWindow* window, OpenDocument* document)
{
    if (document) {
        UpdateFormatTools(*document);
    }
    followPendingLink();
    if (!isMainWindow(window) || !shell.navigation) {
        return;
    }
    syncNavigationNode();
}
