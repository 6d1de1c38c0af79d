// Keeping the databases: the information dialog with its clean-up and the offer to other computers,
// the one-time removal of old revisions, deleting a database into "Gelöscht", emptying the trash,
// purging and archiving, and the replication log's viewer. Destructive commands collect their targets,
// ask, and act only on Yes with what was collected.
// State: owns admin; reads shell, dialogs, config, id, db, documents, lists.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/KbInfoDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ReplicationLogDialog.h"
#include "model/Attachments.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"
#include "store/KnowledgeBaseArchive.h"

#include <cerrno>
#include <cstring>
#include <set>

using namespace zumbra;

namespace {

// From this many superseded revisions on the one-time pruning takes longer than a frame may and runs
// on the pruner's thread.
constexpr std::int64_t kPruneOffFrameRevisions = 2000;

std::string DocumentCountText(std::size_t count)
{
    return count == 1 ? std::string("1 Dokument") : std::to_string(count) + " Dokumente";
}

// Moves the file into `folder` under its own name, else "<stem> 2<ext>", "<stem> 3<ext>" ...; a name
// that exists, or appears meanwhile, is never replaced. Empty with `error` set when it did not move.
std::string MoveIntoFolder(const std::string& path, const std::string& folder, std::string& error)
{
    const std::filesystem::path source = Utf8ToPath(path);
    const std::string stem = PathToUtf8(source.stem());
    const std::string extension = PathToUtf8(source.extension());
    // The first try keeps the file's own name, the later ones count from 2: "Notizen.db", "Notizen
    // 2.db", "Notizen 3.db". The existence check only skips names known to be taken; the rename
    // that refuses to replace is what decides.
    for (int n = 1;; ++n) {
        const std::string candidate = PathToUtf8(
            Utf8ToPath(folder) / Utf8ToPath(n == 1 ? stem + extension : stem + " " + std::to_string(n) + extension));
        if (PathExists(candidate)) {
            continue;
        }
        if (RenameFileNoReplace(path, candidate)) {
            return candidate;
        }
        // EEXIST means the name was taken between the check and the rename, so the next number is
        // tried. Other errors would come back with each number and must end the loop.
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return std::string();
        }
    }
}

} // namespace

// ---- Information and clean-up ----

void MainWindow::showKbInfo()
{
    // Opens the dialog, connects its callbacks to this window and fills it through refreshKbInfo.
    // Without an open database only the status line answers.
    if (!db.knowledgeBase) {
        setStatus("Keine Datenbank geöffnet");
        return;
    }
    KbInfoDialog* dialog = KbInfoDialog::open("\"" + db.knowledgeBase->name() + "\" (Datei " +
                                              LastPathComponent(db.knowledgeBase->path()) + "):");
    if (!dialog) {
        return;
    }
    // This pointer is how the other methods reach the dialog. It is valid only while the dialog is
    // open, and maintenanceAnswered sets it back to null, so each use has to test it first.
    admin.kbInfoDialog = dialog;
    awaitDialog(DialogKind::DatabaseInfo, dialog);
    dialog->onCleanUp = [this] { cleanUpDatabase(); };
    // Reading the setting can throw. The dialog then still opens and shows replication as not
    // allowed.
    bool allowed = false;
    try {
        allowed = db.knowledgeBase->netReplication();
    } catch (const std::exception& e) {
        SDL_Log("Replikationseinstellung nicht gelesen: %s", e.what());
    }
    dialog->setNetAllow(allowed);
    dialog->onNetAllow = [this](bool allow) { setNetReplication(allow); };
    // The dialog is looked up again through admin instead of being captured, since it may be gone
    // once openUnusedBlob returns.
    dialog->onOpenUnused = [this](const KbUnusedBlob& blob) {
        const std::string status = openUnusedBlob(blob);
        if (admin.kbInfoDialog) {
            admin.kbInfoDialog->setStatus(status);
        }
    };
    refreshKbInfo();
}

// Reads the statistics afresh and sets the status line along with them, so a caller with a message
// of its own has to set it afterwards. Does nothing when the dialog or the database is gone.
void MainWindow::refreshKbInfo()
{
    KbInfoDialog* dialog = admin.kbInfoDialog;
    if (!dialog || !db.knowledgeBase) {
        return;
    }
    KbStatistics stats;
    std::string error;
    if (db.knowledgeBase->statistics(stats, error)) {
        dialog->setStatistics(stats, std::int64_t(designElements().size()));
        dialog->setStatus(!stats.unused.empty() || stats.freeBytes != 0
                              ? "Aufräumen löscht die Bilder und Anhänge der unteren Liste und verdichtet die Datei"
                              : "Nichts aufzuräumen");
    } else {
        dialog->setStatus("Informationen nicht gelesen: " + error);
    }
    requestRedraw();
}

// Deletes the blobs no document uses and reports the result in the dialog. It refuses to run
// during a replication or while any document window is open.
void MainWindow::cleanUpDatabase()
{
    KbInfoDialog* dialog = admin.kbInfoDialog;
    if (!dialog || !db.knowledgeBase) {
        return;
    }
    if (isReplicating()) {
        dialog->setStatus("Während der Replikation nicht möglich, bitte danach noch einmal");
        return;
    }
    // A picture inserted in an open window may not belong to a stored document yet and would count
    // as unused, hence the check for all open windows and not just changed ones.
    if (!documents.open.empty()) {
        dialog->setStatus("Erst alle Dokumentfenster schließen (darin eingefügte Bilder wären sonst weg)");
        return;
    }
    KbCleanupResult result;
    std::string error;
    const bool ok = db.knowledgeBase->removeUnusedBlobs({}, result, error);
    SDL_Log("Aufgeräumt: %lld BLOB(s), %lld Byte; Datei %lld -> %lld Byte%s%s", (long long)result.blobsDeleted,
            (long long)result.bytesDeleted, (long long)result.sizeBefore, (long long)result.sizeAfter,
            ok ? "" : "; Fehler: ", ok ? "" : error.c_str());
    // Must come before the result is shown: the refresh writes its own status, which the setStatus
    // call below then replaces.
    refreshKbInfo();
    // Built for success and failure alike, since a clean-up that stopped with an error may have
    // deleted something already. Three blobs of 2048 bytes in all read "3 Bilder/Anhänge (2 KB)
    // gelöscht".
    const std::string what = result.blobsDeleted >= 1
                                 ? std::to_string(result.blobsDeleted) +
                                       (result.blobsDeleted == 1 ? " Bild/Anhang" : " Bilder/Anhänge") + " (" +
                                       SizeText(result.bytesDeleted) + ") gelöscht"
                                 : std::string("nichts gelöscht");
    dialog->setStatus(ok ? "Aufgeräumt: " + what + ", Datei " + SizeText(result.sizeBefore) + " → " +
                               SizeText(result.sizeAfter)
                         : "Aufräumen unvollständig (" + what + "): " + error);
    requestRedraw();
}

// Stores whether this database may replicate with other computers. Both the information dialog's
// switch and a Yes to the AllowNetReplication question end here, so the dialog may or may not be
// open.
void MainWindow::setNetReplication(bool allow)
{
    if (!db.knowledgeBase) {
        setStatus("Zuerst eine Datenbank anlegen oder öffnen");
        requestRedraw();
        return;
    }
    // A failed read leaves its text in `error`. That skips the comparison below and leads to the
    // "Nicht geändert" branch without trying to write.
    bool current = false;
    std::string error;
    try {
        current = db.knowledgeBase->netReplication();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Setting the value it already has ends here, without a log entry, a status message or a new
    // offer.
    if (error.empty() && allow == current) {
        return;
    }
    if (!error.empty() || !db.knowledgeBase->setNetReplication(allow, error)) {
        setStatus("Nicht geändert: " + error);
        if (admin.kbInfoDialog) {
            admin.kbInfoDialog->setStatus("Nicht geändert: " + error);
        }
    } else {
        const std::string name = db.knowledgeBase->name();
        // Being outside the folder does not prevent the setting from being stored; it only adds a
        // remark to the log line and, when allowing, to the status.
        const bool inFolder = KbDirectory::contains(config.databaseFolder, db.knowledgeBase->path());
        SDL_Log("Mit anderen Rechnern replizieren %s: %s%s", allow ? "erlaubt" : "nicht erlaubt", name.c_str(),
                inFolder ? "" : " (nicht im Tovix-Verzeichnis)");
        admin.replicationLog.append(
            "Partner", name + (allow ? ": mit anderen Rechnern replizieren" : ": nicht mehr mit anderen Rechnern"));
        std::string text = name + (allow ? ": wird mit anderen Rechnern repliziert"
                                         : ": wird nicht mehr mit anderen Rechnern repliziert");
        if (allow && !inFolder) {
            text += ", liegt aber nicht im Tovix-Verzeichnis";
        }
        setStatus(text);
        if (admin.kbInfoDialog) {
            admin.kbInfoDialog->setStatus(text);
        }
        updateNetOffer();
    }
    // Shows the stored value and not the requested one, so the switch goes back after a failed
    // change. If it cannot be read, it shows as not allowed.
    if (admin.kbInfoDialog && db.knowledgeBase) {
        try {
            admin.kbInfoDialog->setNetAllow(db.knowledgeBase->netReplication());
        } catch (const std::exception&) {
            admin.kbInfoDialog->setNetAllow(false);
        }
    }
    requestRedraw();
}

// Removes superseded revisions in one of two ways: many of them go to the pruner's thread, whose
// end pollPruning handles, and fewer are deleted within this call. Nothing starts while the pruner
// is running.
void MainWindow::keepOnlyCurrentRevisions()
{
    if (!db.knowledgeBase || admin.pruner.running()) {
        return;
    }
    int documentCount = 0;
    int revisions = 0;
    std::string error;
    std::int64_t superseded = 0;
    // 1999 superseded revisions are still deleted in this call, 2000 go to the thread. A failed
    // check leaves `error` set and is caught after this block.
    if (db.knowledgeBase->oneTimePruningDue(superseded, error) && superseded >= kPruneOffFrameRevisions) {
        // Collects the blobs that the open editors show at this moment, unsaved changes included,
        // and hands them to the pruner as the ones to keep. The body is converted from the editor
        // because the stored document may not refer to them yet.
        std::set<std::string> keptBlobs;
        for (const std::unique_ptr<OpenDocument>& document : documents.open) {
            if (document->editor) {
                KbdDocument shown;
                shown.body = RtDocumentToBody(document->editor->document);
                for (const std::string& blob : shown.referencedBlobs()) {
                    keptBlobs.insert(blob);
                }
            }
        }
        SDL_Log("Alte Fassungen werden gelöscht: %lld ältere Fassungen", static_cast<long long>(superseded));
        // From here on the window's own connection holds back writes, with this text as the
        // reason. Each way out of a pruning must lift the hold with an empty text, as pollPruning
        // and stopPruning do.
        db.knowledgeBase->holdWrites("Tovix löscht gerade die alten Fassungen dieser Datenbank; gleich noch einmal "
                                     "versuchen");
        // The thread gets the path and not db.knowledgeBase, because it works on a connection of
        // its own.
        admin.pruner.start(db.knowledgeBase->path(), id.identity, std::move(keptBlobs));
        // pollPruning computes the elapsed seconds from this start time and compares them with the
        // seconds last shown.
        admin.pruningSince = SDL_GetTicks();
        admin.pruningShownSeconds = 0;
        setStatus("Alte Fassungen werden gelöscht …");
        requestRedraw();
        return;
    }
    if (!error.empty()) {
        SDL_Log("Alte Fassungen nicht gelöscht: %s", error.c_str());
        return;
    }
    if (!db.knowledgeBase->pruneOldRevisionsOnce(documentCount, revisions, error)) {
        SDL_Log("Alte Fassungen nicht gelöscht: %s", error.c_str());
        return;
    }
    reportPruning(documentCount, revisions);
}

// Shared end of both ways of pruning. When no revision was deleted it stays silent and leaves the
// status line as it was.
void MainWindow::reportPruning(int documentCount, int revisions)
{
    if (revisions >= 1) {
        SDL_Log("Alte Fassungen gelöscht: %d in %d Dokumenten", revisions, documentCount);
        setStatus("Nur noch die aktuellen Fassungen: " + std::to_string(revisions) + " ältere gelöscht");
        requestRedraw();
    }
}

// Has to be called again and again while the pruner runs: until the thread is done it only updates
// the elapsed time, then it collects the result once and lifts the write hold.
void MainWindow::pollPruning()
{
    if (!admin.pruner.running()) {
        return;
    }
    if (!admin.pruner.finished()) {
        const Uint32 seconds = (SDL_GetTicks() - admin.pruningSince) / 1000;
        // Integer division makes 2500 ms count as 2 s, so the text and the redraw change once a
        // second and not on each call.
        if (seconds != admin.pruningShownSeconds) {
            admin.pruningShownSeconds = seconds;
            setStatus("Alte Fassungen werden gelöscht … " + std::to_string(seconds) + " s");
            requestRedraw();
        }
        return;
    }
    int documentCount = 0;
    int revisions = 0;
    std::string error;
    // The hold is lifted right after the result is taken and before the outcome is looked at;
    // otherwise a failed pruning would leave the database unwritable.
    const bool pruned = admin.pruner.take(documentCount, revisions, error);
    if (db.knowledgeBase) {
        db.knowledgeBase->holdWrites({});
    }
    if (!pruned) {
        SDL_Log("Alte Fassungen nicht gelöscht: %s", error.c_str());
        setStatus("Alte Fassungen nicht gelöscht: " + error);
        requestRedraw();
        return;
    }
    // The pruning committed on a connection of its own; this refresh shows what it left, and the
    // outside-change poll must not report the window's own pruning as a change from outside.
    if (db.knowledgeBase) {
        db.knowledgeBase->changedElsewhere();
    }
    refreshList();
    reportPruning(documentCount, revisions);
}

// Ends a running pruning early. take() follows cancel() to collect the ended run, and only then is
// the write hold lifted. Without a running pruner nothing happens.
void MainWindow::stopPruning()
{
    if (!admin.pruner.running()) {
        return;
    }
    admin.pruner.cancel();
    int documentCount = 0;
    int revisions = 0;
    std::string error;
    admin.pruner.take(documentCount, revisions, error);
    SDL_Log("Alte Fassungen: Löschen abgebrochen (%s)", error.c_str());
    if (db.knowledgeBase) {
        db.knowledgeBase->holdWrites({});
    }
}

// ---- Deleting a database ----

void MainWindow::closeCurrentDatabase()
{
    // The loop counts on closeDocumentNow to take the window out of documents.open. Changes are
    // not asked about here, so the caller checks for unsaved documents beforehand, as
    // deleteDatabase does.
    while (!documents.open.empty()) {
        closeDocumentNow(*documents.open.back());
    }
    shell.documentList->select(-1, false);
    // Row ids belong to the documents of one database. The counter behind them is not reset here,
    // so a later document does not get an id already handed out.
    db.documentRowIds.clear();
    // Must come before the reset: stopPruning still needs the database to lift the write hold, and
    // the pruner has the same file open through its own connection.
    stopPruning();
    db.knowledgeBase.reset();
    GuiEngine::mainWindow->title = "Tovix – Quelmora";
    SDL_SetWindowTitle(GuiEngine::mainWindow->sdlWindow.get(), "Tovix – Quelmora");
    // The shell owns the placeholder; without a database it names that state.
    shell.placeholderText = "Keine Datenbank geöffnet";
    showPreviewPlaceholder();
    // Folder node ids are tied to this database's folders, just as the row ids are to its
    // documents.
    db.folderNodeIds.clear();
    lists.lastListSpec.clear();
    // With no database left, this only empties the list and db.listedDocuments.
    refreshList();
}

// Moves the file into the folder "Gelöscht" beside it instead of erasing it. Replication, the
// window's connection and the network server are stopped before the move, and the server starts
// again afterwards if it ran before.
void MainWindow::deleteDatabase(const std::string& path)
{
    const bool current = isCurrentDatabase(path);
    if (current && hasUnsavedDocuments()) {
        ShowError("Datenbank nicht gelöscht", "Erst die geänderten Dokumente speichern oder schließen.");
        return;
    }
    KbFileInfo info;
    std::string error;
    // The name has to be read while the file is still in its old place; if that fails, the file
    // name without its extension serves.
    const std::string name = KnowledgeBase::readFileInfo(path, info, error) ? info.name : FileStem(path);
    cancelReplication();
    if (current) {
        closeCurrentDatabase();
    }
    // Remembered because the server has to come back on both ways out, after a failed move as well
    // as after a successful one.
    const bool serverRan = isOfferedOnNetwork();
    if (serverRan) {
        stopNet();
    }
    const std::string last = lastDatabasePath();
    std::error_code sameError;
    // Has to be settled before the move, since afterwards the old path no longer leads to a file
    // to compare. equivalent() also recognises the same file under another spelling or through a
    // symbolic link, and with the error code it returns false instead of throwing.
    const bool lastIsDeleted =
        !last.empty() && (last == path || std::filesystem::equivalent(Utf8ToPath(last), Utf8ToPath(path), sameError));
    const std::string folder = PathToUtf8(Utf8ToPath(path).parent_path() / "Gelöscht");
    CreateDirectories(folder);
    const std::string target = MoveIntoFolder(path, folder, error);
    if (target.empty()) {
        if (serverRan) {
            startNet();
        }
        SDL_Log("Nicht gelöscht: %s: %s", path.c_str(), error.c_str());
        ShowError("Datenbank nicht gelöscht", error);
        return;
    }
    // SQLite finds these companion files by the database's name, and the write-ahead log can hold
    // committed data not yet in the main file. They therefore take the target's full name:
    // "Notizen 2.db" gets "Notizen 2.db-wal".
    for (const char* suffix : {"-wal", "-shm"}) {
        if (PathExists(path + suffix)) {
            RenameFileNoReplace(path + suffix, target + suffix);
        }
    }
    if (serverRan) {
        startNet();
    }
    SDL_Log("Datenbank gelöscht: %s → %s", path.c_str(), target.c_str());
    admin.replicationLog.append("Partner", "Gelöscht: " + name + " (" + path + " → " + target + ")");
    // Otherwise the settings would go on naming a path where the database no longer lies.
    if (lastIsDeleted) {
        config.settings.set(kSectionKnowledgeBase, "Last", "");
        saveSettings();
    }
    updateNetOffer();
    setStatus("„" + name + "“ gelöscht (liegt im Ordner „Gelöscht“)");
    requestRedraw();
}

// ---- Emptying the trash, purging and archiving ----

void MainWindow::closeWindowsOf(const std::vector<std::string>& documentUuids)
{
    const std::set<std::string> listed(documentUuids.begin(), documentUuids.end());
    // Runs from the back because closing a window shortens the vector. The second test of `i`
    // covers a close that removes more than one entry.
    for (std::size_t i = documents.open.size(); i-- > 0;) {
        if (i < documents.open.size() && listed.count(documents.open[i]->documentId)) {
            closeDocumentNow(*documents.open[i]);
        }
    }
}

// Collects the documents to purge and asks; nothing is deleted here. The targets wait in
// admin.purgeList until maintenanceAnswered gets the answer, so a selection changed meanwhile has
// no effect.
void MainWindow::askPurge(bool wholeTrash)
{
    admin.purgeList.clear();
    if (!db.knowledgeBase) {
        return;
    }
    std::vector<std::string> list;
    std::set<std::string> seen;
    // Keeps the order and drops repeats. An answer selected together with its parent document is
    // met twice below but counted once in the question.
    const auto take = [&](const std::string& uuid) {
        if (seen.insert(uuid).second) {
            list.push_back(uuid);
        }
    };
    if (wholeTrash) {
        for (const KbDocumentInfo& document : db.knowledgeBase->listDocuments(kKbListTrash)) {
            take(document.document_uuid);
        }
    } else {
        for (const ListEntry* row : selectedRows()) {
            // Selected documents that are not in the trash are passed over. If nothing else is
            // selected, the status says that only documents in the trash can be purged.
            if (!row->info.deleted) {
                continue;
            }
            take(row->info.document_uuid);
            for (const std::string& answer : db.knowledgeBase->trashedResponses(row->info.document_uuid, false)) {
                take(answer);
            }
        }
    }
    if (list.empty()) {
        setStatus(wholeTrash ? "Der Papierkorb ist leer" : "Endgültig löschen lassen sich nur Dokumente im Papierkorb");
        requestRedraw();
        return;
    }
    // Purging closes the windows of its documents without asking, so unsaved changes in any open
    // document stop it here.
    if (hasUnsavedDocuments()) {
        setStatus("Zuerst die offenen Dokumente speichern oder schließen");
        requestRedraw();
        return;
    }
    const std::string text = DocumentCountText(list.size()) +
                             " endgültig löschen?\n\nSie werden auch auf allen anderen Rechnern gelöscht, mit denen "
                             "diese Datenbank repliziert, mit allen Fassungen, Bildern und Anhängen. Das lässt sich "
                             "nicht rückgängig machen.";
    admin.purgeList = std::move(list);
    awaitDialog(DialogKind::Purge,
                ShowMessageBox(text, wholeTrash ? "Papierkorb leeren" : "Endgültig löschen", kYesNoQuestion, -1, -1));
    // If the question did not become the current dialog, no answer to it will arrive, and the
    // targets must not be left for a later one.
    if (dialogs.kind != DialogKind::Purge) {
        admin.purgeList.clear();
    }
}

// Acts on the list the question was asked about. It is moved out and the member cleared at once,
// so a second call finds nothing to do.
void MainWindow::purgeDocuments()
{
    std::vector<std::string> list = std::move(admin.purgeList);
    admin.purgeList.clear();
    if (!db.knowledgeBase || list.empty()) {
        return;
    }
    // The windows go first, so that none is left showing a document that no longer exists.
    closeWindowsOf(list);
    int purged = 0;
    std::string error;
    if (!db.knowledgeBase->purgeDocuments(list, purged, error)) {
        ShowError("Nicht endgültig gelöscht", error);
        return;
    }
    SDL_Log("Endgültig gelöscht: %d Dokument(e)", purged);
    refreshList();
    setStatus(purged == 1 ? std::string("1 Dokument endgültig gelöscht")
                          : std::to_string(purged) + " Dokumente endgültig gelöscht");
    requestRedraw();
}

// The counterpart of askPurge for archiving: it plans the move, describes its consequences in the
// question and stores the targets in admin.archiveList. Here it is the documents in the trash that
// are passed over.
void MainWindow::askArchive()
{
    admin.archiveList.clear();
    if (!db.knowledgeBase) {
        return;
    }
    std::vector<std::string> selection;
    for (const ListEntry* row : selectedRows()) {
        if (!row->info.deleted) {
            selection.push_back(row->info.document_uuid);
        }
    }
    if (selection.empty()) {
        setStatus("Zum Archivieren Dokumente wählen (nicht im Papierkorb)");
        requestRedraw();
        return;
    }
    if (hasUnsavedDocuments()) {
        setStatus("Zuerst die offenen Dokumente speichern oder schließen");
        requestRedraw();
        return;
    }
    // This plan serves the question only. It can leave out selected documents, each with a problem
    // text, and the question goes ahead as long as one document remains.
    const ArchivePlan plan = PlanArchive(*db.knowledgeBase, selection);
    for (const std::string& problem : plan.problems) {
        SDL_Log("Nicht archivierbar: %s", problem.c_str());
    }
    if (plan.documents.empty()) {
        setStatus(plan.problems.empty() ? "Nichts zu archivieren" : "Nicht archivierbar: " + plan.problems.front());
        requestRedraw();
        return;
    }
    std::string text = DocumentCountText(plan.documents.size());
    if (plan.responses >= 1) {
        text += plan.responses == 1 ? std::string(" (mit 1 Antwort)")
                                    : " (mit " + std::to_string(plan.responses) + " Antworten)";
    }
    text += " in die Datenbank \"" + ArchiveTitle(db.knowledgeBase->name()) +
            "\" verschieben?\n\nSie werden hier gelöscht, auch auf allen anderen Rechnern, mit denen diese "
            "Datenbank repliziert.";
    if (plan.encryptedForOthers >= 1) {
        // The parentheses are needed because + binds tighter than ?:, so the choice between
        // singular and plural has to be made before the line breaks are put in front.
        text += "\n\n" +
                (plan.encryptedForOthers == 1
                     ? std::string("1 verschlüsseltes Dokument ist")
                     : std::to_string(plan.encryptedForOthers) + " verschlüsselte Dokumente sind") +
                " im Archiv nur noch für Sie lesbar, nicht mehr für die anderen Empfänger.";
    }
    if (!plan.problems.empty()) {
        text += "\n\nNicht archiviert (bleiben hier): " + std::to_string(plan.problems.size()) + ", zum Beispiel " +
                plan.problems.front();
    }
    SDL_Log("Archivieren: %zu Dokument(e), %d Antwort(en), %d für andere verschlüsselt, %zu nicht",
            plan.documents.size(), plan.responses, plan.encryptedForOthers, plan.problems.size());
    // Stores the planned documents, not the selection, so that those named as problems are not
    // tried again after a Yes.
    admin.archiveList = plan.documents;
    awaitDialog(DialogKind::Archive, ShowMessageBox(text, "Archivieren", kYesNoQuestion, -1, -1));
    if (dialogs.kind != DialogKind::Archive) {
        admin.archiveList.clear();
    }
}

// Runs after a Yes and takes its list out of the member just as purgeDocuments does.
void MainWindow::archiveDocuments()
{
    std::vector<std::string> list = std::move(admin.archiveList);
    admin.archiveList.clear();
    if (!db.knowledgeBase || list.empty()) {
        return;
    }
    closeWindowsOf(list);
    // Planned anew from the stored list, because the database may have changed while the question
    // was open. If nothing is left to move, that is reported as an error.
    const ArchivePlan plan = PlanArchive(*db.knowledgeBase, list);
    if (plan.documents.empty()) {
        refreshList();
        ShowError("Nicht archiviert", "Nichts zu archivieren");
        return;
    }
    ArchiveResult result;
    std::string error;
    const bool ok = ArchiveDocuments(*db.knowledgeBase, defaultDirectory(), plan, result, error);
    // Comes before the check of `ok`, so the list matches the database after a failure too.
    refreshList();
    if (!ok) {
        ShowError("Nicht archiviert", error.empty() ? std::string("Nichts zu archivieren") : error);
        return;
    }
    SDL_Log("Archiviert: %d Dokument(e) nach %s%s", result.archived, result.title.c_str(),
            result.created ? " (neu angelegt)" : "");
    setStatus(DocumentCountText(std::size_t(result.archived)) + " archiviert in \"" + result.title + "\"");
    requestRedraw();
}

// Receives the closing of the dialogs this part opened. The questions act only on Yes, while their
// target lists are emptied after any answer; for the two windows only the stored pointer is given
// up.
void MainWindow::maintenanceAnswered(DialogKind kind, int result)
{
    switch (kind) {
    case DialogKind::Purge:
        if (result == kResultYes) {
            purgeDocuments();
        }
        admin.purgeList.clear();
        return;
    case DialogKind::Archive:
        if (result == kResultYes) {
            archiveDocuments();
        }
        admin.archiveList.clear();
        return;
    case DialogKind::DatabaseInfo:
        // The dialog is closed now. Without this reset, refreshKbInfo and setNetReplication would
        // go on using it.
        admin.kbInfoDialog = nullptr;
        return;
    case DialogKind::ReplicationLog:
        admin.replicationLogDialog = nullptr;
        return;
    // Any answer other than Yes leaves the stored setting as it is.
    case DialogKind::AllowNetReplication:
        if (result == kResultYes) {
            setNetReplication(true);
        }
        return;
    default:
        return;
    }
}

// ---- The replication log ----

void MainWindow::showReplicationLog()
{
    // An empty path means the log has no file, and the heading then says that it lasts for this
    // session only.
    std::string where = admin.replicationLog.filePath();
    if (where.empty()) {
        where = "nur für diese Sitzung nicht gespeichert (ohne Einstellungen)";
    }
    ReplicationLogDialog* dialog =
        ShowReplicationLogDialog("Replikationen, Server, Freigaben und Partner (" + where + "):");
    if (!dialog) {
        return;
    }
    // Set before refreshReplicationLog, which finds the dialog through this pointer and would
    // otherwise return without filling it.
    admin.replicationLogDialog = dialog;
    awaitDialog(DialogKind::ReplicationLog, dialog);
    dialog->onClear = [this] { ClearReplicationLog(); };
    refreshReplicationLog();
}

void MainWindow::refreshReplicationLog()
{
    ReplicationLogDialog* dialog = admin.replicationLogDialog;
    if (!dialog) {
        return;
    }
    // The count is taken before the entries are read. An entry added in between then leaves the
    // noted count behind, instead of passing as shown.
    dialog->shownChangeCount = admin.replicationLog.changeCount();
    std::vector<ReplicationLogEntry> entries = admin.replicationLog.readEntries(2000);
    // Only this copy gets local times for display; the log keeps its entries as they were written.
    for (ReplicationLogEntry& entry : entries) {
        entry.time = LocalTimeText(entry.time);
    }
    dialog->setEntries(entries);
    dialog->setStatus(entries.empty()       ? "Keine Einträge"
                      : entries.size() == 1 ? "1 Eintrag"
                                            : std::to_string(entries.size()) + " Einträge");
    requestRedraw();
}

// When clearing fails, the reason goes to the log window's status line if that window is open, and
// its entries stay as shown.
void MainWindow::ClearReplicationLog()
{
    std::string error;
    if (!admin.replicationLog.clear(error)) {
        if (admin.replicationLogDialog) {
            admin.replicationLogDialog->setStatus("Nicht geleert: " + error);
        }
        return;
    }
    SDL_Log("Replikationsprotokoll geleert");
}
