// Document information: the texts that describe a document beyond its title (its readers, its
// folders), the rows of the information dialog, and changing or removing a stored field from there:
// in the working copy of an open window (saved later with Ctrl+S), else at once as a new revision.
// State: owns nothing; reads shell, dialogs, db, documents.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiMessageBox.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/DocumentInfoDialog.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KbRevisionInfo.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

// Shows a document's information in a dialog and carries the user's answer back into the document.
// An open window, a selected list row and a refresh all end in showDocumentInfo, which gathers the
// rows and notes the document id and window number in documents before the dialog opens. The
// answer comes later through documentInfoAnswered and removeFieldAnswered, which rely on those
// notes to know what was shown. applyFieldChange then picks its target by the window number: 0
// means the stored document, any other number the working copy in that window.
std::string MainWindow::readersText(const KbdDocument& document)
{
    std::map<std::string, std::string> names;
    if (db.knowledgeBase) {
        for (const KbEncryptionKey& key : db.knowledgeBase->encryptionKeys()) {
            names[key.identityUuid] = key.name;
        }
    }
    std::string joined;
    for (const std::string& reader : document.readers) {
        const auto found = names.find(reader);
        // A reader without a known or non-empty name is shown by the first eight characters of its
        // id: "3f2a91c07b" becomes "3f2a91c0".
        const std::string name = found != names.end() && !found->second.empty() ? found->second : reader.substr(0, 8);
        joined += (joined.empty() ? "" : ", ") + name;
    }
    // documentInfoRows cuts this text apart again at the first ": " and at each ", ", so the two
    // must change together.
    return "Verschlüsselt für: " + joined;
}

std::string MainWindow::folderPathsText(const std::string& documentId)
{
    if (!db.knowledgeBase || documentId.empty()) {
        return std::string();
    }
    std::vector<std::string> paths;
    for (const std::string& folder : db.knowledgeBase->foldersOf(documentId)) {
        paths.push_back(folderPath(folder));
    }
    // Sorted so that the text does not depend on the order in which the store names the folders.
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string& path : paths) {
        if (!path.empty()) {
            text += (text.empty() ? "" : ", ") + path;
        }
    }
    return text;
}

// Builds the dialog's rows: first the ones derived from title, tags, store and list, their names
// starting with "$", then the document's own fields. Without an open database only title, tags and
// stored fields remain.
std::vector<KbdField> MainWindow::documentInfoRows(const std::string& documentId, const std::string& revisionId,
                                                   const std::string& title,
                                                   const std::vector<std::vector<std::string>>& tags,
                                                   const KbdDocument& document)
{
    std::vector<KbdField> rows;
    AddInfoRow(rows, "$Title", "text", {json(title)});
    std::vector<json> tagValues;
    // Joined one tag at a time, so that each tag becomes a value of its own instead of one long
    // text.
    for (const std::vector<std::string>& tag : tags) {
        tagValues.push_back(JoinTagPaths({tag}));
    }
    AddInfoRow(rows, "$Tags", "text", std::move(tagValues));
    if (db.knowledgeBase) {
        std::string author;
        std::string authorId;
        std::string changed;
        // -1 stands for unknown and leaves the size row out, while a size of 0 is shown.
        std::int64_t size = -1;
        if (!revisionId.empty()) {
            KbdDocument revision;
            KbRevisionInfo info;
            std::string error;
            // A revision that cannot be loaded is no error here: its rows simply stay without
            // values.
            if (db.knowledgeBase->loadRevision(revisionId, revision, info, error)) {
                author = info.author;
                authorId = info.author_id;
                changed = info.created_at;
            }
        }
        // The list's record is used only when it describes the very revision shown; a window based
        // on an older revision would otherwise get the author, time and size of a newer one. The
        // author's id is not in this record and comes from the revision alone.
        if (const ListEntry* entry = documentId.empty() ? nullptr : listEntry(documentRowId(documentId));
            entry && entry->info.revision_uuid == revisionId) {
            author = entry->info.author;
            changed = entry->info.changed_at;
            size = entry->info.size;
        }
        // An empty text gives a row without values rather than a row with one empty value.
        const auto one = [](const std::string& text) {
            return text.empty() ? std::vector<json>{} : std::vector<json>{json(text)};
        };
        AddInfoRow(rows, "$Author", "text", one(author));
        AddInfoRow(rows, "$AuthorId", "text", one(authorId));
        AddInfoRow(rows, "$Created", "datetime",
                   one(documentId.empty() ? "" : db.knowledgeBase->createdAt(documentId)));
        AddInfoRow(rows, "$Changed", "datetime", one(changed));
        if (size >= 0) {
            AddInfoRow(rows, "$Size", "number", {json(size)});
        }
        std::vector<std::string> paths;
        for (const std::string& folder :
             documentId.empty() ? std::vector<std::string>{} : db.knowledgeBase->foldersOf(documentId)) {
            paths.push_back(folderPath(folder));
        }
        std::sort(paths.begin(), paths.end());
        AddInfoRow(rows, "$Folders", "text", std::vector<json>(paths.begin(), paths.end()));
        if (!document.readers.empty()) {
            const std::string readers = readersText(document);
            std::vector<json> names;
            // Takes the names back out of the readers' text: "Verschlüsselt für: Anna, Ben" leaves
            // "Anna, Ben", the loop takes "Anna", and "Ben" is added after it. Without the ": "
            // find would give npos, and npos + 2 wraps to 1, so the first character would be lost.
            std::string rest = readers.substr(readers.find(": ") + 2);
            for (std::size_t cut = rest.find(", "); cut != std::string::npos; cut = rest.find(", ")) {
                names.push_back(rest.substr(0, cut));
                rest = rest.substr(cut + 2);
            }
            names.push_back(rest);
            AddInfoRow(rows, "$Encrypted", "text", std::move(names));
        }
    }
    // A copy is ordered, so the document's own field order stays as it is.
    std::vector<KbdField> stored = document.fields;
    OrderInfoFields(stored);
    rows.insert(rows.end(), stored.begin(), stored.end());
    return rows;
}

// An empty documentId means a document not saved yet, and windowNumber 0 one that is shown from
// the store without a window.
void MainWindow::showDocumentInfo(const std::string& documentId, const std::string& revisionId,
                                  const std::string& title, bool editable, int windowNumber,
                                  const std::vector<std::vector<std::string>>& tags, const KbdDocument& document)
{
    const std::string databaseId = db.knowledgeBase ? db.knowledgeBase->databaseUuid() : std::string();
    const std::string signature = db.knowledgeBase && !revisionId.empty()
                                      ? DescribeSignature(db.knowledgeBase->checkSignature("rev", revisionId))
                                      : std::string();
    SDL_Log("Informationen: Dokument-Id %s, Datenbank-Id %s, %s", documentId.c_str(), databaseId.c_str(),
            signature.c_str());
    const std::vector<KbdField> rows = documentInfoRows(documentId, revisionId, title, tags, document);
    // Runs parallel to rows: the text at an index belongs to the row at the same index, so a row
    // must not be skipped here.
    std::vector<std::string> valueTexts;
    for (const KbdField& row : rows) {
        std::string text;
        for (const json& value : row.values) {
            // The first value is told by its address and not by an empty text: the values "" and
            // "b" give "; b", where a test of the text would lose the empty value.
            text += (&value == &row.values.front() ? "" : "; ") + valueText(row, value);
        }
        SDL_Log("Feld %s (%s): %s", row.name.c_str(), row.type.c_str(), text.c_str());
        valueTexts.push_back(text);
    }
    // Noted for the answer, which arrives after this method has returned; applyFieldChange and
    // refreshDocumentInfo read both.
    documents.infoDocumentId = documentId;
    documents.infoWindowNumber = windowNumber;
    const bool saved = !documentId.empty();
    const std::string unsaved = "(noch nicht gespeichert)";
    awaitDialog(DialogKind::DocumentInfo,
                OpenDocumentInfoDialog(title, saved ? documentId : unsaved, databaseId,
                                       saved ? folderPathsText(documentId) : std::string(), saved ? signature : unsaved,
                                       rows, valueTexts, editable));
}

// Title and tags come from the window's fields as typed, saved or not, while the revision is the
// one the window is based on.
void MainWindow::showOpenDocumentInfo(OpenDocument& document)
{
    const bool editable = databaseWritable() && !document.readOnly;
    showDocumentInfo(document.documentId, document.baseRevision, Trimmed(document.titleField->text), editable,
                     document.windowNumber, SplitTagPaths(document.tagsField->text), document.document);
}

void MainWindow::showSelectedDocumentInfo()
{
    const GuiTreeListCtrl::Item* current = shell.documentList ? shell.documentList->currentItem() : nullptr;
    const ListEntry* entry = current ? listEntry(current->id) : nullptr;
    if (!entry || !db.knowledgeBase) {
        return;
    }
    const std::string documentId = entry->info.document_uuid;
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase->loadDocument(documentId, document, info, error)) {
        ShowError("Informationen", error);
        return;
    }
    // A document open in a window is shown from that window: its working copy may hold unsaved
    // changes, and a field changed in the dialog must go there and not past it into the store.
    for (const std::unique_ptr<OpenDocument>& open : documents.open) {
        if (open->documentId == documentId) {
            showOpenDocumentInfo(*open);
            return;
        }
    }
    showListedDocumentInfo(document, info);
}

void MainWindow::showListedDocumentInfo(const KbdDocument& document, const KbDocumentInfo& info)
{
    // A field changed here is saved at once, so deleted and encrypted documents and those with a
    // version above 1 can just be looked at.
    const bool editable = databaseWritable() && !info.deleted && document.version <= 1 && !document.encrypted;
    showDocumentInfo(info.document_uuid, info.revision_uuid, info.title, editable, 0, document.tags, document);
}

// Opens the information again after a question or a change, with fresh values. An empty fieldName
// selects no field.
void MainWindow::refreshDocumentInfo(const std::string& fieldName, const std::string& statusText)
{
    if (documents.infoWindowNumber != 0) {
        // If the window was closed in the meantime, nothing is opened again.
        if (OpenDocument* open = documentByNumber(documents.infoWindowNumber)) {
            showOpenDocumentInfo(*open);
        }
    } else {
        // A document that has left the list, for example because the change took it out of the
        // view shown, is not opened again.
        if (!db.knowledgeBase || !listEntry(documentRowId(documents.infoDocumentId))) {
            return;
        }
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        if (!db.knowledgeBase->loadDocument(documents.infoDocumentId, document, info, error)) {
            return;
        }
        showListedDocumentInfo(document, info);
    }
    // The dialog just opened is reached through dialogs.active; the cast gives null if another
    // dialog or none is active, and then there is nothing to select or label.
    if (auto* dialog = dynamic_cast<DocumentInfoDialog*>(dialogs.active)) {
        if (!fieldName.empty()) {
            dialog->selectField(fieldName);
        }
        dialog->setStatus(statusText);
    }
}

// One method for three changes: an empty oldName adds field, a null field removes oldName, and
// both together replace one by the other. False means nothing was changed.
bool MainWindow::applyFieldChange(const std::string& oldName, const KbdField* field, std::string& error)
{
    const auto change = [&](KbdDocument& document) {
        if (!oldName.empty()) {
            // The old field goes before the new one is set, so a rename from "Ort" to "Stadt"
            // leaves no "Ort" behind. The name is lowered for the comparison, in ASCII letters
            // only.
            RemoveFieldsNamed(document.fields, AsciiLower(oldName));
        }
        if (field) {
            document.setField(field->name, field->type, field->values);
        }
    };
    if (documents.infoWindowNumber != 0) {
        OpenDocument* open = documentByNumber(documents.infoWindowNumber);
        // Checked again although the dialog was opened as editable: the window can have closed
        // since.
        if (!open || open->readOnly) {
            error = "Das Dokument ist nicht mehr offen";
            return false;
        }
        change(open->document);
        // The form is filled anew from the changed document, and the mark makes the window count
        // as unsaved; nothing is written to the store here.
        fillFormRows(*open);
        markModified(*open);
        return true;
    }
    if (!db.knowledgeBase) {
        return false;
    }
    KbdDocument document;
    KbDocumentInfo info;
    // Loaded anew instead of using what the dialog showed, so the change is applied to the current
    // content and saved on top of the revision just read. If saving fails, only this local copy
    // was changed and nothing needs undoing.
    if (!db.knowledgeBase->loadDocument(documents.infoDocumentId, document, info, error)) {
        return false;
    }
    change(document);
    std::string newRevision;
    if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, newRevision, error)) {
        return false;
    }
    refreshList();
    return true;
}

// Results other than these three need no action. The chosen name is copied out first, as the next
// step opens another dialog.
void MainWindow::documentInfoAnswered(GuiWindow* dialog, int result)
{
    const std::string chosen = static_cast<DocumentInfoDialog*>(dialog)->chosenFieldName;
    if (result == kInfoAddField) {
        askField(std::string());
    } else if (result == kInfoChangeField) {
        askField(chosen);
    } else if (result == kInfoRemoveField) {
        // Kept for removeFieldAnswered, which is given the button pressed but not the field.
        documents.infoFieldName = chosen;
        awaitDialog(DialogKind::RemoveField,
                    ShowMessageBox("Feld \"" + chosen + "\" entfernen?", "Feld entfernen", kYesNoQuestion, -1, -1));
    }
}

void MainWindow::removeFieldAnswered(int result)
{
    const std::string name = documents.infoFieldName;
    // Any answer but Yes leads back to the information, with the same field selected.
    if (result != kResultYes) {
        refreshDocumentInfo(name, std::string());
        return;
    }
    std::string error;
    if (!applyFieldChange(name, nullptr, error)) {
        ShowError("Feld nicht entfernt", error);
        return;
    }
    SDL_Log("Feld entfernt: %s", name.c_str());
    // The removed field can no longer be selected, hence the empty name. The hint about Ctrl+S
    // appears only for a window, whose change is still unsaved; a document without one has already
    // been stored.
    refreshDocumentInfo(std::string(),
                        "Feld " + name + " entfernt" + (documents.infoWindowNumber != 0 ? " – Strg+S speichert" : ""));
}
