// Document windows: opening a stored document in its window (or raising the one that shows it), the
// window itself with its cascade, title and status line, the modified mark, and closing with the
// question whether to save. A window is found by its number, the document's list row id, so callbacks
// and dialogs that outlive it find nothing instead of a dangling pointer.
// State: owns documents; reads shell, dialogs, db, designEdit, preview.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiComboBox.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/DesignRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"
#include "store/KbRevisionInfo.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

namespace {

const char* const kLockedHint = "Nur lesbar, bis die ID entsperrt ist – Strg+S entsperrt sie";

// What the one-line widgets of a page show: title, tags and each form row, in order.
std::vector<std::string> PageTexts(const MainWindow::OpenDocument& document)
{
    // Each widget has a fixed place, and a missing one gives an empty string, so two results can
    // be compared as a whole. Title "A", tags "x; y" and one combo box showing "Offen" give {"A",
    // "x; y", "Offen"}.
    std::vector<std::string> texts;
    texts.push_back(document.titleField ? document.titleField->text : std::string());
    texts.push_back(document.tagsField ? document.tagsField->text : std::string());
    for (const MainWindow::FormRow& row : document.formRows) {
        texts.push_back(row.textField ? row.textField->text : row.comboBox ? row.comboBox->selectedText() : "");
    }
    return texts;
}

// Climbs from the object through its parents, so a widget lies within itself and within each of
// its ancestors. A null object gives false, which lets forgetWidget pass an empty focus or hover
// unchecked.
bool LiesWithin(const GuiObject* object, const GuiObject* widget)
{
    for (const GuiObject* each = object; each; each = each->parent) {
        if (each == widget) {
            return true;
        }
    }
    return false;
}

} // namespace

// False also when no knowledge base is open. This is the state of the database; whether a
// particular document may be edited is in its readOnly flag, and callers combine the two.
bool MainWindow::databaseWritable() const
{
    return db.knowledgeBase && db.knowledgeBase->isWritable();
}

// A version is given when the user picked one side of a conflict to merge from; its content then
// replaces the loaded one. The document is loaded first in either case, because the base revision,
// the deleted state and the unread mark come from the stored information.
void MainWindow::openDocument(const std::string& documentId, const ConflictVersion* version)
{
    if (!db.knowledgeBase || documentId.empty()) {
        return;
    }
    const int number = documentRowId(documentId);
    if (OpenDocument* shown = documentByNumber(number)) {
        SDL_RestoreWindow(shown->window->sdlWindow.get());
        SDL_RaiseWindow(shown->window->sdlWindow.get());
        return;
    }
    auto record = std::make_unique<OpenDocument>();
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase->loadDocument(documentId, record->document, info, error)) {
        ShowError("Dokument nicht geladen", error);
        return;
    }
    const KbdDocument& loaded = record->document;
    // Forms and views go to their own editor, but only when they can be edited there: not deleted,
    // in conflict, encrypted or of a newer format, and with the database writable. The field must
    // hold exactly one value, so ["form", "view"] opens as an ordinary document, as does a form in
    // a locked database.
    if (!version) {
        const KbdField* designField = loaded.findField("$Design");
        if (designField && !info.deleted && !info.conflict && loaded.version <= 1 && !loaded.encrypted &&
            databaseWritable() && designField->values.size() == 1 &&
            (designField->values[0] == json("form") || designField->values[0] == json("view"))) {
            editForm(documentId, nullptr);
            return;
        }
    }
    record->windowNumber = number;
    record->documentId = documentId;
    // The revision this window starts from, also when the content is then taken from a chosen
    // version.
    record->baseRevision = info.revision_uuid;
    record->inConflict = info.conflict;
    if (record->inConflict) {
        record->conflictHeads = db.knowledgeBase->heads(documentId);
    }
    // Covers only what lies in the document, not a locked database, because that can be unlocked
    // while the window is open. A document of version 2 counts as newer and is read-only; version
    // 1 is not.
    record->readOnly = info.deleted || loaded.version > 1 || loaded.encrypted;
    if (version) {
        record->document = version->document;
        record->inConflict = true;
        // The heads the user saw in the dialog, not those of now: a version that arrived since stays in
        // conflict after the save instead of being superseded unseen.
        record->conflictHeads = designEdit.conflictHeads;
        // Worked out again from the chosen version, as its format and encryption may differ from
        // those of the loaded document.
        record->readOnly = version->document.version > 1 || version->document.encrypted;
    }
    // The default line, which the first matching case below replaces. The order is a ranking: an
    // encrypted document in the trash shows the trash text. Only the last case, a readable
    // document with readers, adds to the line instead of replacing it.
    std::string status = "Geändert " + LocalTimeText(info.changed_at) + " von " + info.author;
    if (info.deleted) {
        status = "Im Papierkorb – nur lesbar (Wiederherstellen im Kontextmenü der Liste)";
    } else if (record->document.encrypted) {
        status = readersText(record->document) + " – nur sie können es lesen";
    } else if (record->document.version > 1) {
        status = "Aus einer neueren Tovix-Version – nur lesbar";
    } else if (info.conflict) {
        status = conflictHint(documentId, true);
    } else if (!record->document.readers.empty()) {
        status += " · " + readersText(record->document);
    }
    if (version) {
        // The place of the version among the choices gives its label in the status line. It is
        // looked up by revision, and stays 0 if no choice matches.
        const std::vector<ConflictVersion>& versions = designEdit.conflictChoices;
        std::size_t place = 0;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            if (versions[i].revision.revision_uuid == version->revision.revision_uuid) {
                place = i;
            }
        }
        status = "Zusammenführen: Fassung " + ConflictVersionLabel(int(place)) + " von " + version->revision.author +
                 "; Speichern löst den Konflikt (" + std::to_string(record->conflictHeads.size()) + " Fassungen)";
    }
    // Kept as the base text; updateDocumentStatus adds folders and the lock hint, or shows
    // something more urgent in its place.
    record->statusText = status;
    openDocumentWindow(std::move(record));
    // The record has been moved away, so the window is looked up by number. If it could not be
    // created, the lookup finds nothing and the document stays unread.
    if (info.unread && documentByNumber(number)) {
        SDL_Log("Gelesen: %s", info.title.c_str());
        cancelReadMark(documentId);
        setReadMarks({documentId}, true);
    }
}

// Takes over the record. If the window cannot be created, the record is destroyed on return and
// documents.open stays as it was. The form is settled first, because both the title and the page
// depend on it.
void MainWindow::openDocumentWindow(std::unique_ptr<OpenDocument> document)
{
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(GuiEngine::mainWindow->sdlWindow.get(), &x, &y);
    // Shifts each new window by 30 according to the number already open: 3 open windows give 90, 7
    // give 210, and with 8 the shift starts again at 0.
    const int cascade = 30 * int(documents.open.size() % 8);
    const std::vector<KbForm> available = loadForms();
    if (const KbForm* form = formFor(available, document->document)) {
        // Copied, because formFor returns a pointer into the local list, which ends with this
        // method.
        document->form = *form;
        document->hasForm = true;
    }
    const std::string title = windowTitleFor(*document, document->document.title) + " – Tovix";
    AppWindow* window = createWindow(title, x + 80 + cascade, y + 60 + cascade, 900, 700,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE, SDL_Color{200, 200, 200, 255});
    if (!window) {
        ShowError("Fenster nicht geöffnet", SDL_GetError());
        return;
    }
    document->window = window;
    // Created before fitDocumentPage, which places the page below the bar's height.
    document->menuBar = createDocumentMenuBar(*document);
    document->page = new GuiPanel(nullptr, -1, 0, 0, 100, 100, kPaneGrey, "", nullptr);
    window->root->add(document->page);
    document->page->name = "document_page";
    fillDocumentPage(*document, document->page);
    // The move below hands over the pointer while the record itself stays where it is, so this
    // reference remains valid.
    OpenDocument& shown = *document;
    documents.open.push_back(std::move(document));
    fitDocumentPage(shown);
    updateDocumentStatus(shown);
    window->root->setFocus(shown.editor);
    SDL_RaiseWindow(window->sdlWindow.get());
    requestRedraw();
}

// Looks only at the first value of the field and returns the first form that has this name. The
// pointer leads into the caller's list and is valid only as long as that list lives and is
// unchanged. A missing, empty or non-text value gives null, and the page then has no form.
const KbForm* MainWindow::formFor(const std::vector<KbForm>& available, const KbdDocument& document) const
{
    const KbdField* field = document.findField("$Form");
    if (!field || field->values.empty() || !field->values[0].is_string()) {
        return nullptr;
    }
    const std::string name = field->values[0].get<std::string>();
    for (const KbForm& form : available) {
        if (form.hasName(name)) {
            return &form;
        }
    }
    return nullptr;
}

// Gives the page the window's area below the menu bar. With a root height of 700 and a bar of 24
// it starts at 24 and is 676 high; in a window lower than the bar the height stays at 1 instead of
// going negative.
void MainWindow::fitDocumentPage(OpenDocument& document)
{
    if (!document.window || !document.page) {
        return;
    }
    GuiWindow* root = document.window->root.get();
    const int top = document.menuBar ? document.menuBar->height : 0;
    if (document.editor) {
        // The base from which the page's sizer stretches the editor over the free height.
        document.editor->height = 80;
    }
    document.page->setGeometry(0, top, root->width, std::max(1, root->height - top));
    requestRedraw();
}

// The title is passed separately because it may be text typed but not yet saved. A form's template
// goes before the plain title. If nothing but blanks remains, the fallback is used, so a window
// has a readable name; the callers add the program's name.
std::string MainWindow::windowTitleFor(const OpenDocument& document, const std::string& title) const
{
    std::string text = title;
    if (document.hasForm && !document.form.windowTitleTemplate.empty()) {
        text = document.form.windowTitle(document.document, title);
    }
    text = Trimmed(ShownLine(text));
    return text.empty() ? std::string("Ohne Titel") : text;
}

// Uses the text in the title field, not the title stored in the record.
void MainWindow::updateWindowTitle(OpenDocument& document)
{
    if (!document.window || !document.titleField) {
        return;
    }
    document.window->setTitle(windowTitleFor(document, Trimmed(document.titleField->text)) + " – Tovix");
}

// Shows one message by rank: unsaved changes, then a duplicate value, then the text from opening
// with its additions. Call it after a change to any of these, as the label keeps its old text
// until then.
void MainWindow::updateDocumentStatus(OpenDocument& document)
{
    if (!document.statusLabel) {
        return;
    }
    const std::string note = duplicateValueNote(document.documentId);
    std::string line;
    if (document.modified) {
        line = "Ungespeicherte Änderungen – Strg+S speichert";
    } else if (!note.empty()) {
        line = note;
    } else {
        line = document.statusText;
        const std::string folders = folderPathsText(document.documentId);
        if (!folders.empty()) {
            line += " · Ordner: " + folders;
        }
        // The hint appears only where unlocking would help: a database is open but locked, and the
        // document itself is editable. For a read-only document it would promise something that
        // unlocking cannot give.
        if (!document.readOnly && db.knowledgeBase && !databaseWritable()) {
            line += " · " + std::string(kLockedHint);
        }
    }
    document.statusLabel->setValueText(line);
    // A narrow window cuts the line; its whole text stays at hand over it.
    document.statusLabel->tooltip = line;
    document.statusLabel->invalidate();
    requestRedraw();
}

void MainWindow::updateAllDocumentStatus()
{
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        updateDocumentStatus(*document);
    }
}

// Empty when there is no duplicate or the document has no id. The other document is named by its
// title if the list has an entry for it, otherwise in general words. With field "Nr" and value
// "17" the note begins "Doppelt: Nr 17 hat auch".
std::string MainWindow::duplicateValueNote(const std::string& documentId)
{
    std::string field;
    std::string value;
    std::string other;
    if (documentId.empty() || !duplicateValueOf(documentId, field, value, other)) {
        return std::string();
    }
    const ListEntry* entry = listEntry(documentRowId(other));
    const std::string naming = entry ? "\"" + entry->info.title + "\"" : std::string("ein anderes Dokument");
    return "Doppelt: " + field + " " + value + " hat auch " + naming + " – Dokument → Neuen Wert vergeben";
}

// Without a database the count falls back to 2, the fewest versions that can be in conflict. The
// closing remark is for a place where saving settles the conflict, as in the document window
// opened by openDocument.
std::string MainWindow::conflictHint(const std::string& documentId, bool savingResolves)
{
    const std::size_t count = db.knowledgeBase ? db.knowledgeBase->heads(documentId).size() : 2;
    return "Konflikt: " + std::to_string(count) + " Fassungen – Dokument → Konflikt lösen ..." +
           (savingResolves ? " (Speichern übernimmt diese als Lösung)" : "");
}

void MainWindow::markModified(OpenDocument& document)
{
    markModifiedByNumber(document.windowNumber);
}

// For changes that the widgets of the page do not show and a comparison would miss. The flag keeps
// the document modified, even if the text is put back, until rememberSavedPage clears it.
void MainWindow::markModifiedByNumber(int windowNumber)
{
    OpenDocument* document = documentByNumber(windowNumber);
    if (!document || document->readOnly) {
        return;
    }
    document->changedBeyondPage = true;
    pageChanged(windowNumber);
}

// Compares the page with its last snapshot instead of merely noting that something happened:
// typing a letter and deleting it again removes the modified mark.
void MainWindow::pageChanged(int windowNumber)
{
    OpenDocument* document = documentByNumber(windowNumber);
    if (!document || document->readOnly) {
        return;
    }
    // The comparison of the whole body comes last and is skipped once an earlier test has found a
    // change. The two null tests must stay ahead of it, as it dereferences both pointers.
    const bool modified = document->changedBeyondPage || PageTexts(*document) != document->savedPage ||
                          !document->savedBody || !document->editor ||
                          !(document->editor->document == *document->savedBody);
    // Most keystrokes leave the state as it was; returning here spares the status line and the
    // list a redraw.
    if (modified == document->modified) {
        return;
    }
    document->modified = modified;
    updateDocumentStatus(*document);
    showUnsavedMark(windowNumber);
}

// Makes the present content the reference for pageChanged. It leaves document.modified alone, so a
// caller whose document was modified has to reset that itself.
void MainWindow::rememberSavedPage(OpenDocument& document)
{
    document.savedPage = PageTexts(document);
    document.savedBody = document.editor ? std::make_shared<const RtDocument>(document.editor->document) : nullptr;
    document.changedBeyondPage = false;
}

// With ask set, a modified document is not closed here: the question is shown and the method
// returns with the window still open. closeQuestionAnswered then calls it again with ask false.
void MainWindow::closeDocument(OpenDocument& document, bool ask)
{
    if (ask && document.modified && !document.readOnly) {
        dialogs.closingWindowNumber = document.windowNumber;
        const std::string title = document.titleField ? Trimmed(document.titleField->text) : document.document.title;
        awaitDialog(DialogKind::CloseDocument,
                    ShowMessageBox("Änderungen an \"" + title + "\" speichern?", "Dokument schließen",
                                   GuiMessageBoxDialog::kYesButton | GuiMessageBoxDialog::kNoButton |
                                       GuiMessageBoxDialog::kCancelButton | GuiMessageBoxDialog::kQuestionIcon |
                                       GuiMessageBoxDialog::kCentred,
                                   -1, -1));
        return;
    }
    // Of the list only the unsaved mark on the document's row depends on its window; a new document
    // has no row yet.
    const bool rowLosesMark = document.modified && !document.isNew;
    // Copied before closing, because closeDocumentNow destroys the record and the reference must
    // not be used after it.
    const int rowId = document.windowNumber;
    closeDocumentNow(document);
    SDL_RaiseWindow(GuiEngine::mainWindow->sdlWindow.get());
    // Runs after the window is gone, so that the row is drawn without its unsaved changes.
    if (rowLosesMark) {
        showUnsavedMark(rowId);
    }
}

// "No" closes without saving, and "Yes" closes only if the save succeeds. After a cancel or a
// failed save the window stays open and comes to the front, so no changes are lost.
void MainWindow::closeQuestionAnswered(int result)
{
    OpenDocument* document = documentByNumber(dialogs.closingWindowNumber);
    dialogs.closingWindowNumber = 0;
    if (!document) {
        return;
    }
    if (result == kResultNo || (result == kResultYes && saveDocument(*document))) {
        closeDocument(*document, false);
        return;
    }
    SDL_RaiseWindow(document->window->sdlWindow.get());
}

// Destroys the record, so the caller's reference is invalid afterwards. What still needs the
// window's number or content is settled first, then the record leaves the list, and the window is
// closed last. Returning straight after that matters, as the erase has made the loop's iterator
// invalid.
void MainWindow::closeDocumentNow(OpenDocument& document)
{
    for (auto it = documents.open.begin(); it != documents.open.end(); ++it) {
        if (it->get() != &document) {
            continue;
        }
        // A file insertion still under way for this window would lose its target.
        if (preview.fileInsert.windowNumber == document.windowNumber) {
            cancelFileInsert();
        }
        dropUnsavedBlobs(document);
        // The record keeps the bar's menus, so the window goes first.
        std::unique_ptr<OpenDocument> closing = std::move(*it);
        documents.open.erase(it);
        if (closing->window) {
            // Run on the root, this clears the focus and the editable pointers for every widget of
            // the window before the window takes them down.
            forgetWidget(closing->window->root.get(), closing->window->root.get());
            closeAppWindow(closing->window->id);
        }
        ForgetClosedWindow(closing->menus);
        preview.plaintextCopies.windowClosed(closing->windowNumber);
        requestRedraw();
        return;
    }
}

// Stops at the first save that fails: of three modified windows with the second failing, the first
// is saved, the third is untouched and the result is false. With nothing to save the result is
// true.
bool MainWindow::saveAllModified()
{
    // By number: a save may open a dialog, and a window may go while the loop runs.
    std::vector<int> numbers;
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        if (document->modified) {
            numbers.push_back(document->windowNumber);
        }
    }
    for (int number : numbers) {
        OpenDocument* document = documentByNumber(number);
        // Checked again, because an earlier save in this loop may have closed this window or left
        // it unmodified.
        if (document && document->modified && !saveDocument(*document)) {
            return false;
        }
    }
    return true;
}

// Drops the pointers to a widget or anything inside it. It has to run before the widget is
// destroyed, while the chain of parents can still be followed.
void MainWindow::forgetWidget(GuiWindow* window, const GuiObject* widget)
{
    if (!window || !widget) {
        return;
    }
    if (LiesWithin(window->focus, widget)) {
        window->setFocus(nullptr);
    }
    if (LiesWithin(window->hover, widget)) {
        window->hover = nullptr;
    }
    if (LiesWithin(window->capture, widget)) {
        window->capture = nullptr;
    }
    // The editable pointers have another type, so a cast finds the object behind them. A null
    // pointer stays null and counts as lying outside.
    if (LiesWithin(dynamic_cast<GuiObject*>(focusedEditable), widget)) {
        focusedEditable = nullptr;
    }
    if (LiesWithin(dynamic_cast<GuiObject*>(savedEditable), widget)) {
        savedEditable = nullptr;
    }
}

// If no row has the id, the index stays at -1 and that is passed on as the selection. A row that
// is already current is not selected again.
void MainWindow::selectDocumentRow(int rowId)
{
    if (!shell.documentList) {
        return;
    }
    int index = -1;
    for (int i = 0; i < shell.documentList->itemCount(); ++i) {
        if (shell.documentList->itemId(i) == rowId) {
            index = i;
        }
    }
    if (index != shell.documentList->currentIndex()) {
        shell.documentList->select(index, false);
    }
    requestRedraw();
}

// Looks at what the editors hold now, so an image inserted but not yet saved counts as used. The
// content is converted back to a body because the search for references works on a document; the
// temporary one has nothing but that body.
bool MainWindow::blobInOpenDocuments(const std::string& blobId)
{
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        if (!document->editor) {
            continue;
        }
        KbdDocument shown;
        shown.body = RtDocumentToBody(document->editor->document);
        for (const std::string& blob : shown.referencedBlobs()) {
            if (blob == blobId) {
                return true;
            }
        }
    }
    return false;
}

// Brings open windows in line after the database has been locked or unlocked. The readOnly flag of
// a record is read but not changed, so unlocking does not make a deleted or encrypted document
// editable.
void MainWindow::applyDocumentEditability()
{
    const bool writable = databaseWritable();
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        const bool editable = writable && !document->readOnly;
        if (document->titleField) {
            document->titleField->readOnly = !editable;
        }
        if (document->tagsField) {
            document->tagsField->readOnly = !editable;
        }
        if (document->editor) {
            document->editor->setReadOnly(!editable);
        }
        for (const FormRow& row : document->formRows) {
            // Rows with another way of showing keep the state they were built with. The background
            // changes along with the lock, white for editable and grey for locked.
            if (row.textField && row.field.show == "edit") {
                row.textField->readOnly = !editable;
                row.textField->colour = editable ? SDL_Color{255, 255, 255, 255} : SDL_Color{236, 236, 236, 255};
                row.textField->invalidate();
            }
        }
        if (document->formatTools) {
            for (const GuiToolBar::Tool& tool : document->formatTools->tools) {
                // Separators have the id 0 and nothing to enable.
                if (tool.id != 0) {
                    document->formatTools->setEnabled(tool.id, editable);
                }
            }
        }
        updateDocumentStatus(*document);
    }
}

// The document is null when the command does not come from a document window. Some commands then
// act on the list's selection or start a new document, while those that need an open document do
// nothing.
void MainWindow::documentCommand(OpenDocument* document, std::uint16_t command)
{
    switch (command) {
    case kCmdSave:
        // What a save changes it draws itself: in place, or every window whole.
        if (document && saveDocument(*document)) {
            GuiEngine::keepEventInPlace();
        }
        return;
    case kCmdInsertImage:
    case kCmdInsertAttachment:
        if (document) {
            askInsertFile(*document,
                          command == kCmdInsertImage ? DialogKind::InsertImage : DialogKind::InsertAttachment);
        }
        return;
    case kCmdNewDocument:
        newDocumentCommand();
        return;
    case kCmdNewWithChosenForm:
        askChooseForm();
        return;
    case kCmdNewWithoutForm:
        newDocument(nullptr);
        return;
    case kCmdAnswer:
        newAnswer(document);
        return;
    case kCmdDocumentInfo:
        if (document) {
            showOpenDocumentInfo(*document);
        } else {
            showSelectedDocumentInfo();
        }
        return;
    // Notes the target for assignNextNumber: the document of this window, or else the one selected
    // in the list. In the second case it may also be open in a window; the number 0 means that it
    // is not.
    case kCmdNewValue:
        if (document) {
            documents.infoDocumentId = document->documentId;
            documents.infoWindowNumber = document->windowNumber;
        } else {
            const std::string selected = selectedDocument();
            if (selected.empty()) {
                return;
            }
            documents.infoDocumentId = selected;
            const OpenDocument* open = documentByNumber(documentRowId(selected));
            documents.infoWindowNumber = open ? open->windowNumber : 0;
        }
        assignNextNumber();
        return;
    default:
        break;
    }
    // The forms in the menu have a range of ids instead of a case each. What is left over is a
    // command for the editor and needs a document.
    if (command >= kCmdNewWithFormFirst && command <= kCmdNewWithFormLast) {
        newDocumentWithMenuForm(command);
    } else if (document) {
        editorCommand(*document, command);
    }
}
