// Showing documents and following links. A stored document opens in its own window, or its open
// window comes to the front; a link leads to a document of this database, to a web or mail address
// handed to the desktop's handler, or nowhere with a status message. Addresses come from other
// authors' documents, so only three schemes pass, never with blanks or control characters, and a
// plain click in the preview on a link of another author's document asks first.
#include "mainwindow/MainWindow.h"

#include "gui/GuiMessageBox.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ObjectRules.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

namespace {

// Whether the loaded document is a form or view definition the form editor takes.
bool IsEditableDesign(const KbdDocument& document)
{
    const KbdField* design = document.findField("$Design");
    return design && design->values.size() == 1 && design->values.front().is_string() &&
           (design->values.front() == "form" || design->values.front() == "view");
}

} // namespace

void MainWindow::openListEntry(int rowId)
{
    if (const ListEntry* entry = listEntry(rowId)) {
        openDocument(entry->info.document_uuid);
    }
}

void MainWindow::openDocument(const std::string& documentId)
{
    if (!db.knowledgeBase) {
        return;
    }
    const int number = documentRowId(documentId);
    if (OpenDocument* open = documentByNumber(number)) {
        SDL_RestoreWindow(open->window->sdlWindow.get());
        SDL_RaiseWindow(open->window->sdlWindow.get());
        return;
    }
    auto document = std::make_unique<OpenDocument>();
    KbdDocument content;
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase->loadDocument(documentId, content, info, error)) {
        ShowError("Dokument nicht geladen", error);
        return;
    }
    const bool writable = !id.identity.id.empty() && id.identity.isUnlocked();
    if (content.findField("$Design") && !info.deleted && !info.conflict && content.version <= 1 && !content.encrypted &&
        writable && IsEditableDesign(content)) {
        editForm(documentId);
        return;
    }
    document->windowNumber = number;
    document->documentId = documentId;
    document->title = content.title;
    document->readOnly = info.deleted || content.version > 1 || content.encrypted;

    std::string status = "Geändert " + LocalTimeText(info.changed_at) + " von " + info.author;
    if (info.deleted) {
        status = "Im Papierkorb – nur lesbar (Wiederherstellen im Kontextmenü der Liste)";
    } else if (content.encrypted) {
        status = readersText(content) + " – nur sie können es lesen";
    } else if (content.version > 1) {
        status = "Aus einer neueren Tovix-Version – nur lesbar";
    } else if (info.conflict) {
        status = conflictHint(documentId, true);
    } else if (!content.readers.empty()) {
        status += " · " + readersText(content);
    }
    prepareDocument(*document, std::move(content), info, status);
    openDocumentWindow(std::move(document));
    if (info.unread && documentByNumber(number)) {
        SDL_Log("Gelesen: %s", info.title.c_str());
        cancelReadMark(documentId);
        setReadMarks({documentId}, true);
    }
}

void MainWindow::linkClicked(const RtStyle& link, bool fromPreview)
{
    // Followed once the click has been handled (followPendingLink): following may replace the editor
    // whose event is still running.
    preview.link = link;
    preview.linkPending = true;
    preview.linkFromPreview = fromPreview;
}

void MainWindow::followPendingLink()
{
    if (!preview.linkPending) {
        return;
    }
    preview.linkPending = false;
    const RtStyle link = preview.link;
    openLink(link, preview.linkFromPreview);
}

void MainWindow::openLink(const RtStyle& link, bool fromPreview)
{
    if (!link.document.empty()) {
        if (!db.knowledgeBase) {
            return;
        }
        if (!link.documentDatabase.empty() && link.documentDatabase != db.knowledgeBase->databaseUuid()) {
            setStatus("Der Link zeigt in eine andere Datenbank");
            return;
        }
        if (!fromPreview) {
            openDocument(link.document);
            return;
        }
        const int row = documentRowId(link.document);
        if (!listEntry(row)) {
            showAllDocuments();
        }
        selectDocumentRow(row);
        updatePreview();
        return;
    }
    openAddress(link.link, fromPreview);
}

void MainWindow::openAddress(const std::string& url, bool fromPreview)
{
    switch (CheckLinkAddress(url)) {
    case LinkVerdict::UnsafeCharacters:
        SDL_Log("Link abgelehnt: Leer- oder Steuerzeichen in der Adresse");
        setStatus("Diese Adresse enthält Leer- oder Steuerzeichen und wird nicht geöffnet");
        return;
    case LinkVerdict::OtherScheme:
        setStatus("Diese Adresse öffnet Tovix nicht: " + url);
        return;
    case LinkVerdict::Open:
        break;
    }
    if (fromPreview && preview.byOtherAuthor) {
        preview.confirmUrl = url;
        awaitDialog(DialogKind::ConfirmLink,
                    ShowMessageBox("Der Link stammt aus dem Dokument eines anderen Autors. Diese Adresse öffnen?\n\n" +
                                       url,
                                   "Link öffnen",
                                   GuiMessageBoxDialog::kYesButton | GuiMessageBoxDialog::kNoButton |
                                       GuiMessageBoxDialog::kQuestionIcon | GuiMessageBoxDialog::kCentred,
                                   -1, -1));
        return;
    }
    SDL_Log("Link geöffnet: %s", url.c_str());
    handOver(url);
}

void MainWindow::linkQuestionClosed(int result)
{
    const std::string url = std::move(preview.confirmUrl);
    preview.confirmUrl.clear();
    if (result != kResultYes || url.empty()) {
        return;
    }
    SDL_Log("Link geöffnet: %s", url.c_str());
    handOver(url);
}

void MainWindow::handOver(const std::string& url)
{
    if (!config.openWithSystem) {
        SDL_Log("Testlauf, nicht an das System übergeben: %s", url.c_str());
        return;
    }
    // The desktop's handler (xdg-open) runs detached; a type it cannot open gives no message here.
    SDL_OpenURL(url.c_str());
}

// Stand-in for selectDocumentRow of the document commands (built with them).
void MainWindow::selectDocumentRow(int rowId)
{
    GuiTreeListCtrl* list = shell.documentList;
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->item(i)->id == rowId) {
            list->select(i, false);
            return;
        }
    }
}

// Stand-in for showAllDocuments of the lists (built with them): the navigation's first node.
void MainWindow::showAllDocuments()
{
    GuiTreeListCtrl* tree = shell.navigation;
    for (int i = 0; i < tree->itemCount(); ++i) {
        if (tree->item(i)->id == 1) {
            tree->select(i, false);
            db.currentNode = 1;
            search.text.clear();
            refreshList();
            return;
        }
    }
}

// Stand-in for editForm of the form editor (built with it).
void MainWindow::editForm(const std::string& documentId)
{
    SDL_Log("Maske bearbeiten: %s", documentId.c_str());
    notYetAvailable("Maske bearbeiten");
}

// Stand-in for the fields of a document window that its page shows (working copy, base revision,
// conflict heads, status text), which come with the document windows.
void MainWindow::prepareDocument(OpenDocument& document, KbdDocument content, const KbDocumentInfo& info,
                                 const std::string& status)
{
    (void)content;
    SDL_Log("Dokument %s, Fassung %s: %s", document.documentId.c_str(), info.revision_uuid.c_str(), status.c_str());
}
