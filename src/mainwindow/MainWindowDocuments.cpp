// Document windows as the shell knows them: opening one with its menu bar and page, and closing it,
// asking first when it holds unsaved changes. What the page shows comes with the document pages.
#include "mainwindow/MainWindow.h"

#include "gui/GuiMenuBar.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiPanel.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindowHelpers.h"

using namespace zumbra;

void MainWindow::openDocumentWindow(std::unique_ptr<OpenDocument> document)
{
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(GuiEngine::mainWindow->sdlWindow.get(), &x, &y);
    const int cascade = 30 * int(documents.open.size() % 8);
    const std::string title = (document->title.empty() ? std::string("Ohne Titel") : document->title) + " – Tovix";
    AppWindow* window = createWindow(title, x + 80 + cascade, y + 60 + cascade, 900, 700,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE, SDL_Color{212, 208, 200, 255});
    if (!window) {
        ShowError("Fenster nicht geöffnet", SDL_GetError());
        return;
    }
    document->window = window;
    document->menuBar = createDocumentMenuBar(*document);
    const int top = document->menuBar->height;
    document->page = new GuiPanel(nullptr, -1, 0, top, 900, 700 - top, SDL_Color{212, 208, 200, 255}, "", uiFont);
    window->root->add(document->page);
    document->page->name = "document_page";
    OpenDocument& shown = *document;
    documents.open.push_back(std::move(document));
    SDL_RaiseWindow(shown.window->sdlWindow.get());
    requestRedraw();
}

void MainWindow::closeDocument(OpenDocument& document, bool ask)
{
    if (ask && document.modified && !document.readOnly) {
        dialogs.closingWindowNumber = document.windowNumber;
        awaitDialog(DialogKind::CloseDocument,
                    ShowMessageBox("\"" + (document.title.empty() ? std::string("Ohne Titel") : document.title) +
                                       "\" hat ungespeicherte Änderungen. Speichern?",
                                   "Dokument schließen",
                                   GuiMessageBoxDialog::kYesButton | GuiMessageBoxDialog::kNoButton |
                                       GuiMessageBoxDialog::kCancelButton | GuiMessageBoxDialog::kQuestionIcon |
                                       GuiMessageBoxDialog::kCentred,
                                   -1, -1));
        return;
    }
    closeDocumentNow(document);
}

void MainWindow::closeDocumentNow(OpenDocument& document)
{
    for (auto it = documents.open.begin(); it != documents.open.end(); ++it) {
        if (it->get() != &document) {
            continue;
        }
        // The record keeps the bar's menus, so the window goes first.
        std::unique_ptr<OpenDocument> closing = std::move(*it);
        documents.open.erase(it);
        if (closing->window) {
            closeAppWindow(closing->window->id);
        }
        ForgetClosedWindow(closing->menus);
        requestRedraw();
        return;
    }
}
