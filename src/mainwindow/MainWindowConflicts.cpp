// Resolving a conflict: every current head of a document side by side in the conflict dialog, then
// either one kept unchanged (a new revision whose parents are all the shown heads, written at once) or
// one taken into an editor, where the next save resolves the conflict over the same heads. A head that
// arrives while the dialog is open stays in conflict and is said so.
// State: owns designEdit; reads db.
#include "mainwindow/MainWindow.h"

#include "gui/GuiWindow.h"
#include "mainwindow/ConflictDialog.h"
#include "mainwindow/DesignRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

void MainWindow::askResolveConflict(const std::string& documentUuid)
{
    if (!db.knowledgeBase || documentUuid.empty()) {
        return;
    }
    if (!db.knowledgeBase->isWritable()) {
        setStatus("Nur lesbar: zum Lösen die ID entsperren (Extras → ID ...)");
        return;
    }
    std::vector<ConflictVersion> versions;
    std::string error;
    if (!db.knowledgeBase->conflictVersions(documentUuid, versions, error)) {
        ShowError("Konflikt", error);
        return;
    }
    if (versions.size() < 2) {
        setStatus("Dieses Dokument hat keinen Konflikt");
        return;
    }
    if (OpenDocument* open = documentByNumber(documentRowId(documentUuid)); open && open->modified) {
        SDL_RaiseWindow(open->window->sdlWindow.get());
        setStatus("Erst speichern (das löst den Konflikt) oder die Änderungen verwerfen");
        return;
    }
    designEdit.conflictDocument = documentUuid;
    designEdit.conflictChoices = versions;
    designEdit.conflictHeads.clear();
    std::vector<ConflictRow> rows;
    for (const ConflictVersion& version : versions) {
        designEdit.conflictHeads.push_back(version.revision.revision_uuid);
        ConflictRow row{version, replicaName(version.revision.replica_uuid),
                        LocalTimeText(version.revision.created_at)};
        // A version that only brought the document back from the trash shows text that another
        // revision wrote: its author and replica are named, the restore's replica beside them.
        if (KbRevisionInfo origin;
            db.knowledgeBase->restoredOrigin(version.revision.revision_uuid, origin) &&
            (origin.replica_uuid != version.revision.replica_uuid || origin.author_id != version.revision.author_id)) {
            row.version.revision.author = origin.author;
            row.version.revision.author_id = origin.author_id;
            row.replicaText = replicaName(origin.replica_uuid) + " (wiederhergestellt: " + row.replicaText + ")";
        }
        rows.push_back(std::move(row));
    }
    const std::string title = versions[0].document.title.empty() ? "Ohne Titel" : versions[0].document.title;
    SDL_Log("Konflikt: %s, %zu Fassungen", title.c_str(), versions.size());
    const std::string message = "\"" + title + "\" hat " + std::to_string(versions.size()) +
                                " Fassungen. Links die gewählte, rechts die davor gewählte:";
    awaitDialog(DialogKind::ResolveConflict,
                ConflictDialog::open(message, rows, [this](RichTextEditor* editor) { setUpObjects(editor, nullptr); }));
}

std::string MainWindow::replicaName(const std::string& replicaUuid) const
{
    if (!db.knowledgeBase) {
        return replicaUuid;
    }
    if (replicaUuid == db.knowledgeBase->replicaUuid()) {
        return "diese Datei";
    }
    ReplicationPartner partner;
    if (db.knowledgeBase->findPartner(replicaUuid, partner)) {
        return partner.name;
    }
    return replicaUuid.substr(0, 8);
}

void MainWindow::conflictClosed(ConflictDialog& dialog, int result)
{
    // The dialog goes a few turns from now; nothing may point into its editors by then.
    forgetWidget(&dialog, &dialog);
    const int index = dialog.leftIndex;
    if (result != ConflictDialog::kKeepResult && result != ConflictDialog::kMergeResult) {
        return;
    }
    if (!db.knowledgeBase || index < 0 || index >= int(designEdit.conflictChoices.size())) {
        return;
    }
    const ConflictVersion chosen = designEdit.conflictChoices[std::size_t(index)];
    const std::string& title = chosen.document.title;
    const std::string label = ConflictVersionLabel(index);
    if (OpenDocument* open = documentByNumber(documentRowId(designEdit.conflictDocument))) {
        closeDocument(*open, false);
    }
    if (result == ConflictDialog::kMergeResult) {
        SDL_Log("Konflikt zusammenführen: %s, Fassung %s", title.c_str(), label.c_str());
        if (chosen.document.isDesign() && !chosen.revision.deleted) {
            editForm(designEdit.conflictDocument, &chosen.document);
        } else {
            openDocument(designEdit.conflictDocument, &chosen);
        }
        return;
    }
    std::string error;
    if (!db.knowledgeBase->resolveConflict(designEdit.conflictDocument,
                                           chosen.revision.deleted ? nullptr : &chosen.document,
                                           designEdit.conflictHeads, error)) {
        ShowError("Konflikt nicht gelöst", error);
        return;
    }
    const bool stillInConflict = db.knowledgeBase->heads(designEdit.conflictDocument).size() > 1;
    SDL_Log("Konflikt gelöst: %s, Fassung %s behalten%s%s", title.c_str(), label.c_str(),
            chosen.revision.deleted ? " (Papierkorb)" : "",
            stillInConflict ? "; eine neuere Fassung bleibt im Konflikt" : "");
    // The list's rebuild shows its count in the status bar, so it comes before the result.
    refreshList();
    setStatus("Konflikt gelöst: " + title + (chosen.revision.deleted ? " liegt im Papierkorb" : "") +
              (stillInConflict ? " (eine inzwischen angekommene Fassung bleibt im Konflikt)" : ""));
}
