// Saving a document window: what the title, tags, form rows and editor show becomes a new document,
// a revision on top of the one the window was opened with, or the resolution of a conflict over every
// head the window knew. Numbering and unique rules run first, on a copy: the window changes only once
// the database has taken the revision, so every failure leaves its edits and its state as they were.
// A document saved again is drawn again only where it shows.
// State: owns documents; reads id, db.
#include "mainwindow/MainWindow.h"

#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <optional>

using namespace zumbra;

namespace {

std::string FirstValueText(const KbdDocument& document, const std::string& name)
{
    const KbdField* field = document.findField(name);
    return field && !field->values.empty() ? FieldValueText(field->values.front()) : std::string();
}

} // namespace

bool MainWindow::saveDocument(OpenDocument& record)
{
    if (!db.knowledgeBase || record.readOnly || !record.titleField || !record.editor) {
        return false;
    }
    if (!databaseWritable()) {
        offerUnlockForSave(record);
        return false;
    }
    KbdDocument document = record.document;
    const std::vector<std::pair<std::string, std::string>> linksBefore = record.document.documentLinks();
    const bool wasDesign = record.document.isDesign();
    std::string title = Trimmed(record.titleField->text);
    if (title.empty()) {
        title = "Ohne Titel";
    }
    document.title = title;
    document.tags = SplitTagPaths(record.tagsField->text);
    document.body.blocks = RtDocumentToBody(record.editor->document).blocks;
    const bool isNew = record.isNew;
    const bool wasInConflict = record.inConflict;
    std::string error;
    if (!collectFieldValues(record, document, error) ||
        (record.hasForm && !assignSequenceNumbers(record.form, record.documentId, record.document, document, error))) {
        ShowError("Dokument nicht gespeichert", error);
        return false;
    }
    std::string newRevision;
    KbDocumentInfo info;
    if (isNew) {
        std::string newId;
        if (!db.knowledgeBase->createDocument(document, newId, error)) {
            ShowError("Dokument nicht angelegt", error);
            return false;
        }
        // The new document's list row keeps the window's number.
        db.documentRowIds[newId] = record.windowNumber;
        record.documentId = newId;
        record.isNew = false;
        SDL_Log("Dokument angelegt: %s", title.c_str());
        // New documents are shown among all documents; the one rebuild below brings the list there.
        selectAllDocumentsNode();
    } else if (wasInConflict) {
        if (!db.knowledgeBase->resolveConflict(record.documentId, &document, record.conflictHeads, error)) {
            ShowError("Dokument nicht gespeichert", error);
            return false;
        }
    } else if (!db.knowledgeBase->saveDocument(record.baseRevision, document, newRevision, info, error)) {
        ShowError("Dokument nicht gespeichert", error);
        return false;
    }

    // A new document's preview shows what is read back here; a document saved again needs its row alone,
    // which the save handed back, and the window holds what it stored.
    KbdDocument reloaded;
    std::string reloadError;
    const bool reloadedRow = isNew ? db.knowledgeBase->loadDocument(record.documentId, reloaded, info, reloadError)
                             : wasInConflict ? db.knowledgeBase->documentRow(record.documentId, info, reloadError)
                                             : true;
    // A document saved again shows in what the windows hold already: its row, its lines, the counts
    // and the preview, each drawn where it stands. A new one brings the list to another node.
    std::optional<RedrawInPlace> inPlace;
    if (!isNew && reloadedRow) {
        inPlace.emplace();
    }
    if (reloadedRow) {
        record.baseRevision = !wasInConflict && !newRevision.empty() ? newRevision : info.revision_uuid;
        record.inConflict = info.conflict;
        record.conflictHeads = info.conflict ? db.knowledgeBase->heads(record.documentId) : std::vector<std::string>{};
        record.statusText = info.conflict ? conflictHint(record.documentId, true)
                                          : "Gespeichert " + LocalTimeText(info.changed_at) + " von " + info.author;
    }
    record.document = document;
    if (record.hasForm) {
        fillFormRows(record);
    }
    record.modified = false;
    record.editor->modified = false;
    rememberSavedPage(record);
    SDL_Log("Dokument gespeichert: %s", title.c_str());
    noteDocumentSaved();
    updateDocumentStatus(record);
    updateWindowTitle(record);
    // The navigation (counts, a new document's node) and the list, each rebuilt once; a document that
    // keeps its row in the list shown has only that row renewed.
    if (isNew || !reloadedRow) {
        refreshList();
    } else {
        std::vector<std::pair<std::string, std::string>> linksAfter = document.documentLinks();
        std::vector<std::pair<std::string, std::string>> linksKept = linksBefore;
        std::sort(linksAfter.begin(), linksAfter.end());
        std::sort(linksKept.begin(), linksKept.end());
        // The revision this ID has just written needs no reading back for the preview.
        refreshAfterSave(info, linksAfter == linksKept && !wasDesign && !document.isDesign(),
                         wasInConflict ? nullptr : &document);
    }
    if (isNew) {
        selectDocumentRow(record.windowNumber);
        updatePreview(reloadedRow ? &reloaded : nullptr, &info);
    }
    setStatus((isNew ? "Angelegt: " : "Gespeichert: ") + title);
    requestRedraw();
    return true;
}

bool MainWindow::assignSequenceNumbers(const KbForm& form, const std::string& documentId, const KbdDocument& stored,
                                       KbdDocument& document, std::string& error)
{
    const bool hasRules = std::any_of(form.fields.begin(), form.fields.end(),
                                      [](const KbFormField& field) { return field.sequence || field.unique; });
    if (!hasRules || !db.knowledgeBase) {
        return true;
    }
    RuleDocumentValues values;
    CreationTimes createdAt;
    if (!db.knowledgeBase->formFieldValues(form.allNames(), values, createdAt)) {
        // Skipping the rules here would store a duplicate or an unnumbered document unnoticed.
        error = "Die Werte der Maske \"" + form.name +
                "\" ließen sich nicht lesen: Nummern und eindeutige Werte "
                "sind nicht prüfbar";
        return false;
    }
    for (const KbFormField& field : form.fields) {
        if (field.sequence) {
            const RuleGroup group = RuleGroupKey(document, field.sequencePer);
            const bool complete =
                std::all_of(group.begin(), group.end(), [](const auto& entry) { return !entry.second.empty(); });
            const bool moved = !documentId.empty() && group != RuleGroupKey(stored, field.sequencePer);
            if (complete && (FirstValueText(document, field.name).empty() || moved)) {
                const int64_t next = NextSequenceValue(field, values, group, documentId);
                document.setField(field.name, field.type, {json(next)});
                SDL_Log("Fortlaufend: %s = %lld", field.name.c_str(), static_cast<long long>(next));
            }
        }
        if (!field.unique) {
            continue;
        }
        const std::string value = FirstValueText(document, field.name);
        if (value.empty()) {
            continue;
        }
        const RuleGroup group = RuleGroupKey(document, field.uniquePer);
        if (value == FirstValueText(stored, field.name) && group == RuleGroupKey(stored, field.uniquePer)) {
            continue;
        }
        const std::string other = FindSameValueDocument(field, values, value, group, documentId);
        if (other.empty()) {
            continue;
        }
        error = field.label + " " + value + " gibt es schon";
        if (const ListEntry* entry = listEntry(documentRowId(other))) {
            error += " (in \"" + entry->info.title + "\")";
        }
        return false;
    }
    return true;
}

void MainWindow::offerUnlockForSave(OpenDocument& document)
{
    if (id.identity.id.empty() || !id.identity.isProtected || id.identity.isUnlocked()) {
        ShowError("Dokument nicht gespeichert", "Ohne ID mit privatem Schlüssel lässt sich nichts speichern.");
        return;
    }
    documents.saveAfterUnlock = document.windowNumber;
    askUnlock("Zum Speichern die ID \"" + id.identity.name + "\" entsperren:", Pending::SaveDocument);
}

void MainWindow::saveAfterUnlock(bool unlocked)
{
    const int number = documents.saveAfterUnlock;
    documents.saveAfterUnlock = 0;
    applyDocumentEditability();
    OpenDocument* document = documentByNumber(number);
    if (!document) {
        return;
    }
    if (!unlocked) {
        setStatus("ID bleibt gesperrt: nichts gespeichert");
        return;
    }
    if (document->modified) {
        saveDocument(*document);
        return;
    }
    document->window->root->setFocus(document->editor);
    setStatus("ID entsperrt: das Dokument lässt sich bearbeiten");
}
