// Renaming, trashing and restoring from the documents list. A rename gives a document a new title, or
// a form or view a new name (with the old name kept as an alias of a form, so references still find
// it). Trashing takes every answer along; restoring brings back only the answers trashed with or
// after their main document. Each writes new signed revisions and refreshes the list.
// State: owns commands; reads shell, db.
#include "mainwindow/KbInfoDialog.h"
#include "mainwindow/MainWindow.h"

#include "gui/GuiInputDialog.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/DefinitionText.h"
#include "model/FieldValues.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <set>

using namespace zumbra;

namespace {

// The alias list a form keeps after a rename: the old aliases minus the new name, then the old name
// unless an alias already says it.
std::vector<std::string> RenamedAliases(const std::vector<std::string>& aliases, const std::string& oldName,
                                        const std::string& newName)
{
    // Without aliases there is nothing to filter, so the old name becomes the whole list.
    if (aliases.empty()) {
        return {oldName};
    }
    std::vector<std::string> kept;
    bool oldKept = false;
    for (const std::string& alias : aliases) {
        // An alias equal to the new name, apart from ASCII case, is dropped, since the form's own
        // name now says it. With aliases {"Rechnung", "Beleg"}, old name "Faktura" and new name
        // "beleg", the result is {"Rechnung", "Faktura"}.
        if (AsciiLower(alias) == AsciiLower(newName)) {
            continue;
        }
        // An alias that already says the old name stays in its own spelling and place, and the old
        // name is then not added a second time.
        oldKept = oldKept || AsciiLower(alias) == AsciiLower(oldName);
        kept.push_back(alias);
    }
    if (!oldKept) {
        kept.push_back(oldName);
    }
    return kept;
}

} // namespace

// Null when there is no list, no current row, or no entry behind the row's id, so callers check
// before they use it.
const MainWindow::ListEntry* MainWindow::currentListEntry() const
{
    const GuiTreeListCtrl::Item* current = shell.documentList ? shell.documentList->currentItem() : nullptr;
    return current ? listEntry(current->id) : nullptr;
}

std::vector<const MainWindow::ListEntry*> MainWindow::selectedDocumentRows() const
{
    // A view may list one document in several rows; each counts once.
    std::vector<const ListEntry*> rows;
    std::set<std::string> seen;
    for (const ListEntry* entry : selectedRows()) {
        // The insert succeeds only for the first row of a document, so the rows keep the order of
        // the selection and the first one stands for the document.
        if (seen.insert(entry->info.document_uuid).second) {
            rows.push_back(entry);
        }
    }
    return rows;
}

// Gives the folder that a command is meant for, or an empty string when the command belongs to the
// documents list. The window must be a main window, the focus must lie within the navigation tree,
// and the tree must have a current row.
std::string MainWindow::focusedFolderRow(AppWindow* window) const
{
    GuiObject* focus = window && window->root ? window->root->focus : nullptr;
    if (!isMainWindow(window) || !focus || !IsWithin(focus, shell.navigation)) {
        return std::string();
    }
    const GuiTreeListCtrl::Item* row = shell.navigation->currentItem();
    return row ? folderOfNode(row->id) : std::string();
}

void MainWindow::renameCommand(AppWindow* window)
{
    // F2 on a folder row of the navigation tree renames the folder; anywhere else the document.
    if (const std::string folder = focusedFolderRow(window); !folder.empty()) {
        askRenameFolder(folder);
        return;
    }
    askRenameDocument();
}

void MainWindow::trashCommand(AppWindow* window)
{
    // The same choice as in renameCommand: a folder row with the focus takes the command,
    // otherwise it goes to the selected documents.
    if (const std::string folder = focusedFolderRow(window); !folder.empty()) {
        askDeleteFolder(folder);
        return;
    }
    moveToTrash();
}

void MainWindow::askRenameDocument()
{
    const ListEntry* entry = currentListEntry();
    if (!entry || entry->info.deleted) {
        return;
    }
    // The dialog is answered later through renameDocumentAnswered, when another row may be
    // current, so the document is remembered by its id here.
    commands.renameDocumentId = entry->info.document_uuid;
    awaitDialog(DialogKind::RenameDocument, ShowInputDialog("Neuer Titel:", "Umbenennen", entry->info.title, 0));
}

void MainWindow::renameDocumentAnswered(GuiWindow* dialog, int result)
{
    if (result == kResultOk) {
        // The cast relies on this handler being reached only for the input dialog that
        // askRenameDocument opened.
        renameDocument(commands.renameDocumentId, static_cast<GuiInputDialog*>(dialog)->text());
    }
}

// Takes one of three ways: a form or view goes to renameDesign, an open document is changed
// through its window, and any other is loaded, given the title and saved directly. The design
// check comes first, so a form or view goes to renameDesign even when it is open.
void MainWindow::renameDocument(const std::string& documentId, const std::string& text)
{
    const auto& elements = designElements();
    if (auto element = elements.find(documentId); element != elements.end()) {
        renameDesign(documentId, element->second, text);
        return;
    }
    if (OpenDocument* open = documentByNumber(documentRowId(documentId))) {
        if (open->readOnly) {
            return;
        }
        // Read before the title is set, so that it tells of earlier edits and not of the rename
        // itself.
        const bool hadChanges = open->modified;
        if (open->titleField) {
            open->titleField->setText(text);
        }
        // With earlier edits pending, the new title waits in the window and is saved together with
        // them, so a rename does not write half-finished work. Without them the rename is the only
        // change and is saved at once.
        if (hadChanges) {
            updateDocumentStatus(*open);
        } else {
            saveDocument(*open);
        }
        return;
    }
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase || !db.knowledgeBase->loadDocument(documentId, document, info, error)) {
        ShowError("Dokument nicht geladen", error);
        return;
    }
    if (document.encrypted) {
        // Its content cannot be read here, so nothing could be written back but a loss.
        ShowError("Dokument nicht umbenannt", readersText(document) + ". Nur sie können es ändern.");
        return;
    }
    if (document.version > 1) {
        ShowError("Dokument nicht umbenannt", "Es stammt aus einer neueren Tovix-Version und ist nur lesbar.");
        return;
    }
    document.title = text;
    std::string revision;
    // The revision just loaded is handed over as the one this change builds on.
    if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, revision, error)) {
        ShowError("Dokument nicht gespeichert", error);
        return;
    }
    refreshList();
}

// The name stands both in the document's title and inside its definition, so both are changed and
// saved in one revision. All checks and rewriting work on local copies, and an early return leaves
// the stored document as it was.
void MainWindow::renameDesign(const std::string& documentId, const DesignElement& element, const std::string& text)
{
    const std::string newName = Trimmed(text);
    const std::string kindWord = element.kind == "view" ? "Ansicht" : "Maske";
    const std::string failed = kindWord + " nicht umbenannt";
    if (!element.valid) {
        ShowError(failed, "Die Definition ist fehlerhaft: " + element.error);
        return;
    }
    // An empty or unchanged name ends the rename without a message. The comparison is exact, so a
    // change of case alone still counts as a new name.
    if (newName.empty() || newName == element.name) {
        return;
    }
    if (!findDesignNamed(element.kind, newName, documentId).empty()) {
        ShowError(failed, "Eine " + kindWord + " \"" + newName + "\" gibt es schon.");
        return;
    }
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase || !db.knowledgeBase->loadDocument(documentId, document, info, error)) {
        ShowError(failed, error);
        return;
    }
    const KbdField* definition = document.findField("$Definition");
    // The definition has to be a single string value; anything else is turned down before the
    // rewriting starts.
    if (!definition || definition->values.size() != 1 || !definition->values[0].is_string()) {
        ShowError(failed, "Definition nicht lesbar");
        return;
    }
    std::string rewritten;
    if (!SetDefinitionName(definition->values[0].get<std::string>(), newName, rewritten)) {
        ShowError(failed, "Definition nicht lesbar");
        return;
    }
    std::string aliasText;
    // Only forms keep their old names as aliases; a renamed view gets none.
    if (element.kind == "form") {
        const std::vector<std::string> aliases = RenamedAliases(element.aliases, element.name, newName);
        std::string withAliases;
        // Works on the text that already carries the new name, so the result holds both changes.
        if (!SetDefinitionAliases(rewritten, aliases, withAliases)) {
            ShowError(failed, "Definition nicht lesbar");
            return;
        }
        rewritten = withAliases;
        for (const std::string& alias : aliases) {
            aliasText += (aliasText.empty() ? "" : ", ") + alias;
        }
        aliasText = " (Alias " + aliasText + ")";
    }
    document.title = newName;
    document.setField("$Definition", "text", {json(rewritten)});
    std::string revision;
    if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, revision, error)) {
        ShowError(failed, error);
        return;
    }
    // The old name is read from the element before refreshList, since the element belongs to the
    // design map and not to this method. After the refresh only local strings are used.
    SDL_Log("%s umbenannt: %s -> %s%s", kindWord.c_str(), element.name.c_str(), newName.c_str(), aliasText.c_str());
    refreshList();
    setStatus(kindWord + " umbenannt: " + newName + aliasText);
}

// Works in two passes: the first collects the selected documents, each followed by its answers,
// and the second saves, trashes and closes them one by one.
void MainWindow::moveToTrash()
{
    if (!db.knowledgeBase) {
        return;
    }
    // Holds copies, so the second pass does not depend on list rows or records while it saves and
    // closes documents.
    struct Entry
    {
        std::string id;
        std::string title;
        std::string revision;
    };
    std::vector<Entry> collected;
    std::set<std::string> taken;
    std::size_t answers = 0;
    // Finds the title and revision for an answer's id. The pointers lead into the list of all
    // documents and are used only while collecting, before anything is written.
    std::map<std::string, const KbDocumentInfo*> live;
    for (const KbDocumentInfo& info : allDocuments()) {
        live[info.document_uuid] = &info;
    }
    for (const ListEntry* entry : selectedRows()) {
        // Rows already in the trash are skipped, and so is a document met before, be it through a
        // second row or as an answer. With M and its answer A selected, M first, A comes in as an
        // answer and its own row is then passed over; with A first, it counts as a document of its
        // own.
        if (entry->info.deleted || !taken.insert(entry->info.document_uuid).second) {
            continue;
        }
        collected.push_back({entry->info.document_uuid, entry->info.title, entry->info.revision_uuid});
        for (const std::string& answer : db.knowledgeBase->responsesOf(entry->info.document_uuid)) {
            auto found = live.find(answer);
            if (found != live.end() && taken.insert(answer).second) {
                collected.push_back({answer, found->second->title, found->second->revision_uuid});
                ++answers;
            }
        }
    }
    if (collected.empty()) {
        return;
    }
    std::size_t trashed = 0;
    for (const Entry& entry : collected) {
        OpenDocument* open = documentByNumber(documentRowId(entry.id));
        // Pending edits are saved first, so the trashed document contains them. If that save
        // fails, the run stops with this document still open and not trashed.
        if (open && open->modified && !saveDocument(*open)) {
            break;
        }
        // An open document may have moved on from the revision noted while collecting, for
        // instance by the save just above, so its window's base revision takes precedence. The
        // noted one serves when the window has none.
        const std::string revision =
            open ? (open->baseRevision.empty() ? entry.revision : open->baseRevision) : entry.revision;
        std::string error;
        if (!db.knowledgeBase->moveToTrash(revision, error)) {
            ShowError("Dokument nicht in den Papierkorb gelegt", "\"" + entry.title + "\": " + error);
            break;
        }
        ++trashed;
        // The window closes only once the document is in the trash, so a failure leaves it open.
        if (open) {
            closeDocument(*open, false);
        }
    }
    if (trashed == 0) {
        return;
    }
    SDL_Log("In den Papierkorb: %zu Dokument(e)", trashed);
    if (answers == 0) {
        refreshList();
        if (trashed > 1) {
            setStatus(std::to_string(trashed) + " Dokumente in den Papierkorb gelegt");
        }
        return;
    }
    SDL_Log("Mit in den Papierkorb: %zu Antwort(en)", answers);
    refreshList();
    const std::size_t mains = trashed > answers ? trashed - answers : 0;
    setStatus(CountText(mains, "Dokument", "Dokumente") + " mit " + CountText(answers, "Antwort", "Antworten") +
              " in den Papierkorb gelegt");
}

void MainWindow::restoreFromTrash()
{
    if (!db.knowledgeBase) {
        return;
    }
    // Each id comes with a flag telling whether it was brought in as an answer, which decides
    // below how a failure is handled and which count goes up.
    std::vector<std::pair<std::string, bool>> collected;
    std::set<std::string> taken;
    for (const ListEntry* entry : selectedRows()) {
        // The reverse of moveToTrash: only deleted rows count here, and the set again keeps a
        // document from being collected twice.
        if (!entry->info.deleted || !taken.insert(entry->info.document_uuid).second) {
            continue;
        }
        collected.emplace_back(entry->info.document_uuid, false);
        for (const std::string& answer : db.knowledgeBase->trashedResponses(entry->info.document_uuid, true)) {
            if (taken.insert(answer).second) {
                collected.emplace_back(answer, true);
            }
        }
    }
    if (collected.empty()) {
        return;
    }
    std::size_t mains = 0;
    std::size_t answers = 0;
    for (const auto& [documentId, isAnswer] : collected) {
        // An open window still shows the trashed state, so it is closed before the restore.
        if (OpenDocument* open = documentByNumber(documentRowId(documentId))) {
            closeDocument(*open, false);
        }
        std::string error;
        if (!db.knowledgeBase->restoreFromTrash(documentId, error)) {
            // A failed main document stops the run, which also keeps the answers collected after
            // it in the trash. A failed answer is only logged and the rest go on.
            if (!isAnswer) {
                ShowError("Dokument nicht wiederhergestellt", error);
                break;
            }
            SDL_Log("Antwort nicht wiederhergestellt: %s", error.c_str());
            continue;
        }
        // Counts successes only: two documents with three answers, one of which fails, give 2 and
        // 2.
        ++(isAnswer ? answers : mains);
    }
    // When nothing came back, the list is unchanged and needs no refresh.
    if (mains + answers == 0) {
        return;
    }
    refreshList();
    if (answers > 0) {
        SDL_Log("Mit wiederhergestellt: %zu Antwort(en)", answers);
        setStatus(CountText(mains, "Dokument", "Dokumente") + " mit " + CountText(answers, "Antwort", "Antworten") +
                  " wiederhergestellt");
    } else if (mains > 1) {
        setStatus(std::to_string(mains) + " Dokumente wiederhergestellt");
    }
}
