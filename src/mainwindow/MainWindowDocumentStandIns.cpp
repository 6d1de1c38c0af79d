// Small stand-ins for operations of document windows, the preview, attachments and design elements
// that the document commands call. Each does the least that keeps the commands sound until the real
// operation takes its place.
#include "mainwindow/MainWindow.h"

#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/Attachments.h"
#include "model/FieldValues.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

// The document window's title field takes the text.
void MainWindow::setDocumentTitleStandIn(OpenDocument& document, const std::string& text)
{
    document.title = text;
}

// The document window's status line follows its document.
void MainWindow::updateDocumentStatusStandIn(OpenDocument&) {}

void MainWindow::updateAllDocumentStatusStandIn() {}

// Saving a document window; until it exists a window with changes is never saved.
bool MainWindow::saveDocumentStandIn(OpenDocument&)
{
    notYetAvailable("Speichern");
    return false;
}

// The revision the window was opened on.
std::string MainWindow::windowBaseRevisionStandIn(OpenDocument&, const std::string& listed)
{
    return listed;
}

// "Verschlüsselt für: " and the readers' names (else the first 8 characters of their UUIDs).
std::string MainWindow::readersTextStandIn(const KbdDocument& document)
{
    std::map<std::string, std::string> names;
    if (db.knowledgeBase) {
        for (const KbEncryptionKey& key : db.knowledgeBase->encryptionKeys()) {
            names[key.identityUuid] = key.name;
        }
    }
    std::string text;
    for (const std::string& reader : document.readers) {
        auto known = names.find(reader);
        text += (text.empty() ? "" : ", ") +
                (known != names.end() && !known->second.empty() ? known->second : reader.substr(0, 8));
    }
    return "Verschlüsselt für: " + text;
}

// Another design element of the kind bears the name as its name or an alias, ASCII case ignored.
bool MainWindow::findDesignNamedStandIn(const std::string& kind, const std::string& name, const std::string& exceptId)
{
    const std::string key = AsciiLower(name);
    for (const auto& [id, element] : designElements()) {
        if (id == exceptId || element.kind != kind) {
            continue;
        }
        if (AsciiLower(element.name) == key) {
            return true;
        }
        for (const std::string& alias : element.aliases) {
            if (AsciiLower(alias) == key) {
                return true;
            }
        }
    }
    return false;
}

// The copy of a form or view gets a name of its own.
void MainWindow::copyDesignDefinitionStandIn(KbdDocument&) {}

// The temporary copy of an image or attachment; none yet, so copies put titles on the clipboard.
std::string MainWindow::attachmentTempFileStandIn(const RtBlock&)
{
    return std::string();
}

// Stores the file as an image or attachment blob and gives its block; reports a failure itself.
bool MainWindow::loadAttachmentFileStandIn(const std::string& path, int, RtBlock& block)
{
    std::string blobId;
    std::string error;
    if (!db.knowledgeBase || !db.knowledgeBase->importBlobFile(path, blobId, error)) {
        ShowError("Nicht eingefügt", "\"" + FileBaseName(path) + "\": " + error);
        return false;
    }
    const std::string mime = MimeTypeForFile(path);
    std::int64_t size = 0;
    try {
        size = db.knowledgeBase->blobSizeOrThrow(blobId);
    } catch (const std::exception&) {
    }
    block = IsImageMimeType(mime) ? MakeImageBlock(blobId, FileBaseName(path), mime)
                                  : MakeAttachmentBlock(blobId, FileBaseName(path), mime, size);
    return true;
}

// Stores a pasted image as an image blob and gives its block.
bool MainWindow::storePastedImageStandIn(SDL_Surface*, RtBlock&)
{
    notYetAvailable("Bild aus der Zwischenablage");
    return false;
}

void MainWindow::selectDocumentRowStandIn(int rowId)
{
    for (int i = 0; i < shell.documentList->itemCount(); ++i) {
        if (shell.documentList->item(i)->id == rowId) {
            shell.documentList->select(i, false);
            return;
        }
    }
}

// The navigation switches to all documents.
void MainWindow::showAllDocumentsStandIn()
{
    for (int i = 0; i < shell.navigation->itemCount(); ++i) {
        if (shell.navigation->item(i)->id == 1) {
            shell.navigation->select(i, false);
            db.currentNode = 1;
            return;
        }
    }
}

void MainWindow::forgetPreviewStandIn() {}

void MainWindow::updatePreviewStandIn() {}

// The attachments list the widget belongs to: false while there are none; else `object` is the JSON
// of the row under the point (selected first), empty without one.
bool MainWindow::attachmentsObjectAtStandIn(AppWindow*, GuiObject*, int, int, std::string&)
{
    return false;
}

void MainWindow::openAttachmentStandIn(const std::string&)
{
    notYetAvailable(std::uint16_t(0x610));
}

void MainWindow::askSaveAttachmentAsStandIn(const std::string&)
{
    notYetAvailable(std::uint16_t(0x611));
}

void MainWindow::showAttachmentInTextStandIn(OpenDocument&, const std::string&)
{
    notYetAvailable(std::uint16_t(0x612));
}
