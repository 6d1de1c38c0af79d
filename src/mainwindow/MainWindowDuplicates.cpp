// Documents that break a "unique" rule of their form. Saving refuses a new duplicate, but replicas can
// still bring two documents with one value together; the window finds them at every navigation rebuild
// and keeps one entry per document, which the node "Doppelte Werte", the row marker and the document
// windows read until the next rebuild.
// State: owns duplicates; reads db, documents.
#include "mainwindow/MainWindow.h"

#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

void MainWindow::findDuplicateValues(bool designStands)
{
    std::map<std::string, DuplicateValue> found;
    if (db.knowledgeBase) {
        for (const KbForm& form : loadForms(designStands)) {
            if (std::none_of(form.fields.begin(), form.fields.end(),
                             [](const KbFormField& field) { return field.unique; })) {
                continue;
            }
            RuleDocumentValues values;
            CreationTimes createdAt;
            if (!db.knowledgeBase->formFieldValues(form.allNames(), values, createdAt)) {
                // The form's duplicates stay unknown, which must not read as "none".
                SDL_Log("Doppelte Werte der Maske %s nicht gelesen", form.name.c_str());
                continue;
            }
            for (DuplicateValue& duplicate : FindDuplicateValues(form, values, createdAt)) {
                const std::string document = duplicate.document;
                found.try_emplace(document, std::move(duplicate));
            }
        }
    }

    bool changed = found.size() != duplicates.values.size();
    for (auto entry = found.begin(); !changed && entry != found.end(); ++entry) {
        changed = !duplicates.values.count(entry->first);
    }
    duplicates.values = std::move(found);
    if (!changed) {
        return;
    }
    const std::size_t count = duplicates.values.size();
    SDL_Log("Doppelte Werte: %zu", count);
    if (count > duplicates.reportedCount) {
        duplicates.notice = std::to_string(count) + (count == 1 ? " Dokument" : " Dokumente") +
                            " mit doppelten Werten – Ansicht \"Doppelte Werte\"";
        setStatus(duplicates.notice);
    }
    duplicates.reportedCount = count;
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        updateDocumentStatus(*document);
    }
}

std::vector<KbDocumentInfo> MainWindow::duplicateValueDocuments()
{
    std::vector<KbDocumentInfo> listed;
    if (!db.knowledgeBase || duplicates.values.empty()) {
        return listed;
    }
    for (const KbDocumentInfo& info : allDocuments()) {
        if (duplicates.values.count(info.document_uuid)) {
            listed.push_back(info);
        }
    }
    return listed;
}
