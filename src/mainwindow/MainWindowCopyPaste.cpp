// Copying, duplicating, pasting and dropping documents in the documents list. A copy takes the
// content of every image and attachment along, so its paste works in any database, even after the
// source is gone; a duplicate is made in place from the blobs already there. Pasting makes copies only
// while the clipboard still holds what the copy put there; otherwise it turns a clipboard image, or
// the files another program put on the clipboard as a file list, into new documents.
// State: owns commands; reads shell, db.
#include "mainwindow/KbInfoDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/ClipboardFiles.h"
#include "gui/ClipboardImage.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/Attachments.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <memory>

using namespace zumbra;

namespace {

// SDL hands over the text for the caller to free with SDL_free, which the smart pointer does on
// every way out. A null result becomes an empty string.
std::string ClipboardText()
{
    std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), &SDL_free);
    return text ? std::string(text.get()) : std::string();
}

// A clipboard may turn line breaks into "\r\n". With the returns removed, "A\r\nB" and "A\nB"
// compare as equal, so a copy is still recognised as ours.
std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

} // namespace

// Collects everything in local variables first and publishes it at the end. If a document or blob
// cannot be read, the method returns early, and the clipboard and the earlier copy stay as they
// were.
void MainWindow::copySelectedDocuments()
{
    if (!db.knowledgeBase) {
        return;
    }
    const std::vector<const ListEntry*> rows = selectedDocumentRows();
    if (rows.empty()) {
        return;
    }
    std::vector<DocumentCommandsState::CopiedDocument> copied;
    std::string paths;
    std::string titles;
    std::vector<RtParagraph> paragraphs;
    for (const ListEntry* entry : rows) {
        DocumentCommandsState::CopiedDocument copy;
        KbDocumentInfo info;
        std::string error;
        if (!db.knowledgeBase->loadDocument(entry->info.document_uuid, copy.document, info, error)) {
            ShowError("Nicht kopiert", "\"" + entry->info.title + "\": " + error);
            return;
        }
        for (const RtObjectEntry& object : RtDocumentObjects(RtDocumentFromBody(copy.document.body))) {
            // An image or attachment used several times in a document is read and listed only
            // once.
            if (copy.blobs.count(object.block.blob)) {
                continue;
            }
            std::string data;
            if (!db.knowledgeBase->readBlob(object.block.blob, data, error)) {
                ShowError("Nicht kopiert", "\"" + object.block.filename + "\": " + error);
                return;
            }
            copy.blobs[object.block.blob] = std::move(data);
            std::string ignored;
            // The temporary file only supplies a path for the clipboard text. If it cannot be
            // made, the path is left out and the copy still succeeds, because the content is
            // already in copy.blobs.
            const std::string path = attachmentTempFile(object.block, ignored);
            if (!path.empty()) {
                paths += (paths.empty() ? "" : "\n") + path;
            }
        }
        titles += (titles.empty() ? "" : "\n") + entry->info.title;
        // Each document also becomes a paragraph with its title as a link, made of the database id
        // and the document id. This is what pasting into an editor uses.
        RtParagraph paragraph;
        RtSpan span;
        span.text = entry->info.title;
        span.style.documentDatabase = db.knowledgeBase->databaseUuid();
        span.style.document = entry->info.document_uuid;
        paragraph.spans.push_back(std::move(span));
        paragraphs.push_back(std::move(paragraph));
        copied.push_back(std::move(copy));
    }
    // One path is enough to replace the titles: with two documents of which one holds an image,
    // the plain text is just that image's path.
    const std::string text = paths.empty() ? titles : paths;
    SetRichClipboard(text, RtDocument(std::move(paragraphs)));
    commands.copiedDocuments = std::move(copied);
    // Kept as the mark by which pasteCopiedDocuments recognises that the clipboard still holds
    // this copy.
    commands.copiedClipboardText = WithoutCarriageReturns(text);
    SDL_Log("Kopiert: %d Dokument(e)", int(rows.size()));
    const std::string what =
        rows.size() == 1 ? "\"" + rows[0]->info.title + "\"" : std::to_string(rows.size()) + " Dokumente";
    setStatus(what + " kopiert – in der Liste Strg+V legt Kopien an, im Editor Links");
}

// Makes the copies one after the other and stops at the first failure. Copies made before it
// remain and are shown and counted like a full run.
void MainWindow::duplicateDocuments()
{
    // Without a database the rows are empty, so the check below covers both cases and the later
    // uses of the database are reached only when it is open.
    const std::vector<const ListEntry*> rows =
        db.knowledgeBase ? selectedDocumentRows() : std::vector<const ListEntry*>();
    if (rows.empty()) {
        setStatus("Zuerst ein Dokument wählen");
        return;
    }
    if (!db.knowledgeBase->isWritable()) {
        setStatus("Nur lesbar: zum Kopieren die ID entsperren (Extras → ID ...)");
        return;
    }
    if (db.currentNode == NodeId(NavNode::Trash)) {
        setStatus("Im Papierkorb wird nicht kopiert (erst wiederherstellen)");
        return;
    }
    const auto elements = designElements();
    std::string lastCopy;
    int made = 0;
    for (const ListEntry* entry : rows) {
        const std::string source = entry->info.document_uuid;
        const std::string failed = "\"" + entry->info.title + "\": ";
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        if (!db.knowledgeBase->loadDocument(source, document, info, error)) {
            ShowError("Keine Kopie erstellt", failed + error);
            break;
        }
        const bool isDesign = elements.count(source) > 0;
        if (isDesign) {
            // Must happen before createDocument, which stores the document in the form it has
            // then.
            copyDesignDefinition(document);
        }
        std::string copyId;
        if (!db.knowledgeBase->createDocument(document, copyId, error)) {
            ShowError("Keine Kopie erstellt", failed + error);
            break;
        }
        // Ordinary copies go into every folder of their source; designs are not filed. A failed
        // filing is only logged, since the copy itself already exists.
        if (!isDesign) {
            for (const std::string& folder : db.knowledgeBase->foldersOf(source)) {
                if (!db.knowledgeBase->addToFolder(folder, copyId, error)) {
                    SDL_Log("In den Ordner: %s", error.c_str());
                }
            }
        }
        SDL_Log("Kopie erstellt: %s", document.title.c_str());
        // The copy was loaded from the database, so changes still unsaved in an open window are
        // not in it; the log records that.
        if (const OpenDocument* open = documentByNumber(documentRowId(source)); open && open->modified) {
            SDL_Log("Kopie ohne ungespeicherte Änderungen: %s", document.title.c_str());
        }
        lastCopy = copyId;
        ++made;
    }
    if (made == 0) {
        return;
    }
    // The list is rebuilt first, since the new row must exist before it can be selected, and the
    // preview then follows that selection. The status comes last because the rebuild writes its
    // own.
    refreshList();
    selectDocumentRow(documentRowId(lastCopy));
    updatePreview();
    setStatus(made == 1 ? "Kopie erstellt" : std::to_string(made) + " Kopien erstellt");
}

// Checks that a database is open and writable. It puts the reason in the status bar itself, so
// callers just return on false. The action is a German noun that completes the sentence, such as
// "zum Einfügen die ID entsperren".
bool MainWindow::mayAddDocuments(const std::string& action)
{
    if (!db.knowledgeBase) {
        setStatus("Zuerst eine Datenbank anlegen oder öffnen");
        return false;
    }
    if (!db.knowledgeBase->isWritable()) {
        setStatus("Nur lesbar: zum " + action + " die ID entsperren (Extras → ID ...)");
        return false;
    }
    return true;
}

// Tries the sources in a fixed order: our own copied documents, an image, then a file list. The
// first that applies ends the search.
void MainWindow::pasteDocuments()
{
    // The copies are tried only once adding is allowed. A true result means the clipboard was
    // ours, even if storing failed, so the other sources are not tried.
    if (!mayAddDocuments("Einfügen") || pasteCopiedDocuments()) {
        return;
    }
    // An image counts only when the clipboard has no text beside it. If reading it yields nothing,
    // the search goes on with the file list.
    if (ClipboardText().empty() && ClipboardHasImage()) {
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> image(ReadClipboardImage(), &SDL_FreeSurface);
        if (image) {
            pasteImageDocument(image.get());
            return;
        }
    }
    // A file list counts only as such: text that happens to name paths must not pull files in.
    std::string uriList;
    std::vector<std::string> paths;
    if (ReadClipboardFileList(uriList) && ParseClipboardFileList(uriList, paths)) {
        createDocumentsFromFiles(paths, currentFolder(), "aus der Zwischenablage");
        return;
    }
    setStatus("Nichts zum Einfügen (Dokumente, Dateien oder ein Bild in der Zwischenablage)");
}

// Stores the image first and then creates a document whose body gets the resulting block. The
// surface stays with the caller, which frees it; the database must be open, as pasteDocuments has
// checked.
void MainWindow::pasteImageDocument(SDL_Surface* image)
{
    RtBlock block;
    if (!storePastedImage(image, block)) {
        return;
    }
    KbdDocument document;
    document.title = "Untitled";
    document.body.blocks.push_back(block);
    std::string documentId;
    std::string error;
    if (!db.knowledgeBase->createDocument(document, documentId, error)) {
        ShowError("Dokument nicht angelegt", error);
        return;
    }
    const std::string folder = currentFolder();
    if (!folder.empty() && !db.knowledgeBase->addToFolder(folder, documentId, error)) {
        SDL_Log("In den Ordner: %s", error.c_str());
    }
    SDL_Log("Dokument aus Bild der Zwischenablage: %dx%d", image->w, image->h);
    // A document without a folder is shown under all documents; the switch comes before the
    // rebuild so that the new row can be found and selected.
    if (folder.empty()) {
        selectAllDocumentsNode();
    }
    refreshList();
    selectDocumentRow(documentRowId(documentId));
    updatePreview();
    setStatus("Dokument \"Untitled\" mit dem Bild aus der Zwischenablage angelegt");
}

// Returns false when nothing was copied here or the clipboard has changed since, and the caller
// then tries other sources. Otherwise it makes copies from memory, without reading the source
// database.
bool MainWindow::pasteCopiedDocuments()
{
    const std::string text = ClipboardText();
    // An empty clipboard is ruled out separately, so it cannot match a remembered text that is
    // empty too.
    if (commands.copiedDocuments.empty() || text.empty() ||
        WithoutCarriageReturns(text) != commands.copiedClipboardText) {
        return false;
    }
    const std::string folder = currentFolder();
    std::string lastCopy;
    int made = 0;
    for (const DocumentCommandsState::CopiedDocument& copied : commands.copiedDocuments) {
        std::string error;
        bool stored = true;
        // The blobs go in before the document that refers to them. If one fails, the document is
        // not created and the whole paste stops there.
        for (const auto& [blobId, data] : copied.blobs) {
            std::string storedId;
            if (!db.knowledgeBase->putBlob(data, storedId, error)) {
                ShowError("Nicht eingefügt", error);
                stored = false;
                break;
            }
        }
        if (!stored) {
            break;
        }
        KbdDocument document = copied.document;
        // Asks the copied document itself, because its source may lie in a database that is no
        // longer open.
        const bool isDesign = document.isDesign();
        if (isDesign) {
            copyDesignDefinition(document);
        }
        std::string copyId;
        if (!db.knowledgeBase->createDocument(document, copyId, error)) {
            ShowError("Dokument nicht angelegt", error);
            break;
        }
        if (!isDesign && !folder.empty() && !db.knowledgeBase->addToFolder(folder, copyId, error)) {
            SDL_Log("In den Ordner: %s", error.c_str());
        }
        SDL_Log("Kopie angelegt: %s", document.title.c_str());
        lastCopy = copyId;
        ++made;
    }
    if (made > 0) {
        if (folder.empty()) {
            selectAllDocumentsNode();
        }
        refreshList();
        selectDocumentRow(documentRowId(lastCopy));
        updatePreview();
        setStatus(made == 1 ? "1 Kopie angelegt" : std::to_string(made) + " Kopien angelegt");
    }
    // True even when no copy was made: the clipboard was ours and the error has been shown, so
    // nothing else should be pasted in its place.
    return true;
}

// Makes a document of each file, titled with the file's name and holding the file as its block,
// and returns how many were made. The folder may be empty for none. The text in how goes into the
// status line between the count and "angelegt".
int MainWindow::createDocumentsFromFiles(const std::vector<std::string>& paths, const std::string& folder,
                                         const std::string& how)
{
    std::string lastMade;
    int made = 0;
    for (const std::string& path : paths) {
        RtBlock block;
        // A file that cannot be loaded ends the loop. The files after it are skipped, while
        // documents made before it are kept and shown.
        if (!loadAttachmentFile(path, 0, block)) {
            break;
        }
        KbdDocument document;
        document.title = FileBaseName(path);
        document.body.blocks.push_back(block);
        std::string documentId;
        std::string error;
        if (!db.knowledgeBase->createDocument(document, documentId, error)) {
            ShowError("Dokument nicht angelegt", error);
            break;
        }
        bool filed = false;
        // Filing is a step of its own: if it fails, the document exists without the folder, and
        // filed keeps the log line from naming one.
        if (!folder.empty()) {
            filed = db.knowledgeBase->addToFolder(folder, documentId, error);
            if (!filed) {
                SDL_Log("In den Ordner: %s", error.c_str());
            }
        }
        SDL_Log("Dokument aus Datei: %s (%s)%s", document.title.c_str(),
                block.type == RtBlock::kImage ? "Bild" : "Anhang",
                filed ? (" in Ordner " + folderPath(folder)).c_str() : "");
        lastMade = documentId;
        ++made;
    }
    if (made == 0) {
        return 0;
    }
    // Brings the list to where the documents went: another folder is selected, the current folder
    // needs no change, and without a folder all documents are shown.
    if (!folder.empty() && folder != currentFolder()) {
        selectFolderNode(folder);
    } else if (folder.empty()) {
        selectAllDocumentsNode();
    }
    refreshList();
    selectDocumentRow(documentRowId(lastMade));
    updatePreview();
    std::string status = CountText(std::size_t(made), "Dokument ", "Dokumente ") + how + " angelegt";
    if (!folder.empty()) {
        status += " (in \"" + folderPath(folder) + "\")";
    }
    setStatus(status);
    return made;
}

// Chooses the folder and leaves the rest to createDocumentsFromFiles. The window must have a root,
// whose drop position is read here.
void MainWindow::dropFilesOnList(AppWindow* window, GuiObject* widget, const std::vector<std::string>& paths)
{
    if (!mayAddDocuments("Ablegen")) {
        return;
    }
    // The current folder is the default. A drop on a folder in the navigation replaces it; a drop
    // beside the rows or on a row that is no folder keeps it.
    std::string folder = currentFolder();
    if (widget && IsWithin(widget, shell.navigation)) {
        const int index = shell.navigation->itemAt(window->root->dropX, window->root->dropY);
        const std::string under = index >= 0 ? folderOfNode(shell.navigation->item(index)->id) : std::string();
        if (!under.empty()) {
            folder = under;
        }
    }
    createDocumentsFromFiles(paths, folder, "abgelegt,");
}
