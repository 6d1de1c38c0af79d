// Deletions for good. A replicated database cannot simply delete: what is gone here would come back
// with the next pull. A signed 'purg' record therefore erases a trashed document on every replica,
// and a signed 'prge' record empties superseded revisions on every replica while keeping their place
// in the revision graph. Heads, and the content behind a tombstone head, are never emptied.

#include <set>

#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"
#include "store/RecordCheck.h"

// Erases content for good while other replicas can still place what remains in the revision graph.
// For superseded revisions, a 'prge' list is written and emptyPurgedRevisions clears them; for a
// trashed document, purgeDocuments logs lists, tombstones and a 'purg' record in that order before
// removeDocumentForGood deletes the rest. Purges that cannot act yet stay in waiting_purges until
// settleWaitingPurges refuses them or carries them out. A revision with a NULL body and deleted 0
// counts as emptied throughout. purgeDocuments and pruneAllOldRevisions open the transaction; the
// erasing helpers open none.
void KnowledgeBase::purgeRevisions(const std::string& documentUuid, const std::vector<std::string>& revisions)
{
    const std::string listed = CanonicalRevisionList(revisions);
    const std::string createdAt = NowUtcTimestamp();
    writeOwnRecord("prge", Uuid::random().toString(),
                   {{"document_uuid", documentUuid},
                    {"revisions", listed},
                    {"identity_uuid", signer.id},
                    {"replica_uuid", replicaId},
                    {"created_at", createdAt}});
    // What the earlier lists named is empty already, but for revisions that were heads when a list
    // came: only those and the new list can change, so a save costs what it superseded, however often
    // the document was saved before.
    std::set<std::string> apply(revisions.begin(), revisions.end());
    const std::vector<std::string> heads = queryHeads(documentUuid);
    const std::set<std::string> kept(heads.begin(), heads.end());
    {
        // Candidates are the revisions that still have something to clear: a body, or the deleted
        // mark of a former tombstone head.
        Stmt content(statements, "SELECT revision_uuid FROM revisions WHERE document_uuid = ? AND "
                                 "(body IS NOT NULL OR deleted <> 0)");
        // The commas around both sides make only whole entries match: in ",a1,b2," the search for
        // ",b2," succeeds and ",b," does not.
        Stmt named(statements, "SELECT 1 FROM purged_revisions WHERE document_uuid = ? AND "
                               "instr(',' || revisions || ',', ',' || ? || ',') > 0");
        content.bindText(1, documentUuid);
        while (content.step()) {
            std::string revision = content.columnText(0);
            if (kept.count(revision) || apply.count(revision)) {
                continue;
            }
            named.bindText(1, documentUuid);
            named.bindText(2, revision);
            if (named.step()) {
                apply.insert(std::move(revision));
            }
            named.reset();
        }
    }
    // Heads are passed along so that a listed one is spared for now. If a list names r1 and r2
    // while r2 is a head, only r1 is emptied; a later call, with r2 superseded, finds r2 through
    // the query above.
    emptyPurgedRevisions(documentUuid, apply, kept);
    reindexDocument(documentUuid);
}

// Merges all lists of the document into one set. It may name heads and revisions not stored here,
// so callers must sort those out themselves.
std::set<std::string> KnowledgeBase::purgeListedRevisions(const std::string& documentUuid)
{
    std::set<std::string> listed;
    {
        Stmt stmt(statements, "SELECT revisions FROM purged_revisions WHERE document_uuid = ?");
        stmt.bindText(1, documentUuid);
        while (stmt.step()) {
            for (const std::string& revision : SplitComma(stmt.columnText(0))) {
                listed.insert(revision);
            }
        }
    }
    return listed;
}

// Works through everything ever listed, unlike purgeRevisions, which narrows the set first. It
// writes no record and does not reindex; the result tells the caller whether anything changed.
bool KnowledgeBase::applyPurgedRevisions(const std::string& documentUuid)
{
    const std::set<std::string> listed = purgeListedRevisions(documentUuid);
    if (listed.empty()) {
        return false;
    }
    const std::vector<std::string> heads = queryHeads(documentUuid);
    return emptyPurgedRevisions(documentUuid, listed, {heads.begin(), heads.end()});
}

// The caller must pass the current heads as kept, since this method does not look them up. The
// result is true when a revision was emptied and also when only a placeholder was added.
bool KnowledgeBase::emptyPurgedRevisions(const std::string& documentUuid, const std::set<std::string>& listed,
                                         const std::set<std::string>& kept)
{
    bool changed = false;
    std::vector<std::string> emptied;
    std::vector<std::string> blobs;
    {
        Stmt state(statements,
                   "SELECT document_uuid, body IS NULL AND deleted = 0 FROM revisions WHERE revision_uuid = ?");
        // A placeholder has the same NULL body and deleted 0 as an emptied revision, so applying
        // the same list again finds it done and reports no change.
        Stmt placeholder(statements, "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, "
                                     "created_at, deleted, body) VALUES (?, ?, '', '', '', 0, NULL)");
        Stmt resources(statements, "SELECT blob_id FROM revision_resources WHERE revision_uuid = ?");
        Stmt dropResources(statements, "DELETE FROM revision_resources WHERE revision_uuid = ?");
        Stmt empty(statements,
                   "UPDATE revisions SET body = NULL, encryption = NULL, signature = NULL, deleted = 0 WHERE "
                   "revision_uuid = ?");
        Stmt unlog(statements, "DELETE FROM log WHERE kind = ? AND record_uuid = ?");
        for (const std::string& revision : listed) {
            state.bindText(1, revision);
            const bool stored = state.step();
            const bool ours = stored && state.columnText(0) == documentUuid;
            const bool alreadyEmpty = stored && state.columnInt64(1) != 0;
            state.reset();
            if (!stored) {
                // Stands for a revision this file never received, so that children naming it as parent
                // can still be applied.
                placeholder.bindText(1, revision);
                placeholder.bindText(2, documentUuid);
                placeholder.run();
                placeholder.reset();
                changed = true;
                continue;
            }
            // A list reaches only revisions of its own document; a UUID stored under another
            // document is left as it is.
            if (!ours || alreadyEmpty || kept.count(revision)) {
                continue;
            }
            // The blob IDs must be read before dropResources deletes the rows that name them.
            resources.bindText(1, revision);
            while (resources.step()) {
                blobs.push_back(resources.columnText(0));
            }
            resources.reset();
            for (Stmt* stmt : {&dropResources, &empty}) {
                stmt->bindText(1, revision);
                stmt->run();
                stmt->reset();
            }
            unlog.bindText(1, "rev");
            unlog.bindText(2, revision);
            unlog.run();
            unlog.reset();
            emptied.push_back(revision);
            changed = true;
        }
    }
    // Runs after the loop's statements are closed, for the revisions emptied just now; their old
    // log entries were removed above. Placeholders are not among them.
    relogRevisions(emptied);

    // A blob goes only when no revision of any document refers to it, which is why the resource
    // rows had to go first. An ID collected twice does no harm, as the second DELETE finds no row.
    Stmt drop(statements,
              "DELETE FROM blobs WHERE blob_id = ? AND blob_id NOT IN (SELECT blob_id FROM revision_resources)");
    for (const std::string& blobId : blobs) {
        // When set, blobStillNeeded can hold back a blob that no revision refers to any more; when
        // unset, the SQL condition alone decides.
        if (blobStillNeeded && blobStillNeeded(blobId)) {
            continue;
        }
        drop.bindText(1, blobId);
        drop.run();
        drop.reset();
    }
    return changed;
}

// The join leaves out parents that have no row here or belong to another document; placeholders do
// count. Two revisions on the same parent yield it twice, so callers that need distinct values
// must remove duplicates.
std::vector<std::string> KnowledgeBase::parentsWithin(const std::string& documentUuid,
                                                      const std::vector<std::string>& revisions)
{
    std::vector<std::string> found;
    Stmt parents(statements, "SELECT p.parent_uuid FROM revision_parents p JOIN revisions r ON "
                             "r.revision_uuid = p.parent_uuid WHERE p.revision_uuid = ? AND r.document_uuid = ?");
    for (const std::string& revision : revisions) {
        parents.bindText(1, revision);
        parents.bindText(2, documentUuid);
        while (parents.step()) {
            found.push_back(parents.columnText(0));
        }
        parents.reset();
    }
    return found;
}

void KnowledgeBase::listTrashBeforePurge(const std::string& documentUuid, const std::vector<std::string>& tombstones)
{
    // A partner that never held what the tombstones stand on learns it from the purge lists as
    // placeholders; the tombstones follow the lists in the log, the purge follows them. What a list
    // here names already needs no second one.
    const std::set<std::string> listed = purgeListedRevisions(documentUuid);
    // With parents p1 and p2 and p1 already listed, only p2 goes into a new list.
    std::vector<std::string> unlisted;
    for (std::string& parent : parentsWithin(documentUuid, tombstones)) {
        if (!listed.count(parent)) {
            unlisted.push_back(std::move(parent));
        }
    }
    if (!unlisted.empty()) {
        purgeRevisions(documentUuid, unlisted);
    }
    // Needed even when no new list was written: the tombstones must still come after the earlier
    // lists and before the purge record the caller writes next.
    relogRevisions(tombstones);
}

// Collects everything to erase before deleting anything, because the lookups read the very rows
// that go later. For a chain r1, r2, t with tombstone head t, the row of r1 is deleted, r2 stays
// as an empty placeholder, and t keeps its content and its link to r2.
void KnowledgeBase::removeDocumentForGood(const std::string& documentUuid, const std::vector<std::string>& tombstones)
{
    // The tombstone heads stay, signed and logged, with what they stand on as empty placeholders: a
    // partner that still holds the document live sees the trash through them before the purge, which
    // alone never erases what is live there.
    std::vector<std::string> keptList;
    {
        // A head passed in is kept only if it really is a tombstone of this document; any other is
        // erased with the rest.
        Stmt tombstone(statements, "SELECT 1 FROM revisions WHERE revision_uuid = ? AND document_uuid = ? AND "
                                   "deleted <> 0");
        for (const std::string& head : tombstones) {
            tombstone.bindText(1, head);
            tombstone.bindText(2, documentUuid);
            if (tombstone.step()) {
                keptList.push_back(head);
            }
            tombstone.reset();
        }
    }
    const std::set<std::string> kept(keptList.begin(), keptList.end());
    const std::vector<std::string> behind = parentsWithin(documentUuid, keptList);
    const std::set<std::string> placeholders(behind.begin(), behind.end());
    std::vector<std::pair<std::string, std::string>> records;
    std::vector<std::string> revisions;
    // A removal is recorded under the UUID of the entry it removes, so one UUID can be refused
    // both as 'fent' and as 'frem'. belongsToPurgedDocument relies on the 'fent' row to recognise
    // late removals.
    for (const auto& [kind, sql] : {
             std::pair<const char*, const char*>{"rev", "SELECT revision_uuid FROM revisions WHERE document_uuid = ?"},
             {"fent", "SELECT entry_uuid FROM folder_entries WHERE document_uuid = ?"},
             {"frem", "SELECT entry_uuid FROM folder_entry_removals WHERE entry_uuid IN "
                      "(SELECT entry_uuid FROM folder_entries WHERE document_uuid = ?)"},
             {"mark", "SELECT record_uuid FROM personal_marks WHERE document_uuid = ?"},
         }) {
        Stmt stmt(statements, sql);
        stmt.bindText(1, documentUuid);
        while (stmt.step()) {
            std::string uuid = stmt.columnText(0);
            if (std::string(kind) == "rev") {
                // Kept tombstones enter neither list, so they are not refused, not taken out of
                // the log and not deleted.
                if (kept.count(uuid)) {
                    continue;
                }
                revisions.push_back(uuid);
            }
            records.emplace_back(kind, std::move(uuid));
        }
    }
    std::vector<std::string> blobs;
    {
        // Has to run before the resource rows are deleted below; afterwards nothing would tell
        // which blobs the document used.
        Stmt stmt(statements, "SELECT DISTINCT blob_id FROM revision_resources WHERE revision_uuid = ?");
        std::set<std::string> seen;
        for (const std::string& revision : revisions) {
            stmt.bindText(1, revision);
            while (stmt.step()) {
                if (seen.insert(stmt.columnText(0)).second) {
                    blobs.push_back(stmt.columnText(0));
                }
            }
            stmt.reset();
        }
    }

    // A partner that still holds one of these records must not bring it back.
    const std::string now = NowUtcTimestamp();
    {
        Stmt reject(statements,
                    "INSERT OR REPLACE INTO rejected_records (kind, record_uuid, reason, seen_at) VALUES (?, ?, ?, ?)");
        Stmt unlog(statements, "DELETE FROM log WHERE kind = ? AND record_uuid = ?");
        // Revisions that stay as placeholders are refused too. The 'rev' rows also let
        // erasedHistory recognise the erased revisions later.
        for (const auto& [kind, uuid] : records) {
            reject.bindText(1, kind);
            reject.bindText(2, uuid);
            reject.bindText(3, RejectionText(KbRejection::Purged));
            reject.bindText(4, now);
            reject.run();
            reject.reset();
            unlog.bindText(1, kind);
            unlog.bindText(2, uuid);
            unlog.run();
            unlog.reset();
        }
    }
    // Must come before the revisions are deleted, because the subselect finds the changes through
    // them. It also clears the changes of the kept tombstones.
    if (tableExists("changes")) {
        Stmt stmt(statements, "DELETE FROM changes WHERE revision_uuid IN "
                              "(SELECT revision_uuid FROM revisions WHERE document_uuid = ?)");
        stmt.bindText(1, documentUuid);
        stmt.run();
    }
    // In this order for the foreign keys.
    for (const char* sql : {
             "DELETE FROM waiting_purges WHERE record_uuid IN "
             "(SELECT record_uuid FROM purged_documents WHERE document_uuid = ?)",
             "DELETE FROM heads WHERE document_uuid = ?",
             "DELETE FROM documents WHERE document_uuid = ?",
             "DELETE FROM folder_entry_removals WHERE entry_uuid IN "
             "(SELECT entry_uuid FROM folder_entries WHERE document_uuid = ?)",
             "DELETE FROM folder_entries WHERE document_uuid = ?",
             "DELETE FROM personal_marks WHERE document_uuid = ?",
         }) {
        Stmt stmt(statements, sql);
        stmt.bindText(1, documentUuid);
        stmt.run();
    }
    {
        Stmt dropResources(statements, "DELETE FROM revision_resources WHERE revision_uuid = ?");
        Stmt dropParents(statements, "DELETE FROM revision_parents WHERE revision_uuid = ?");
        Stmt empty(statements, "UPDATE revisions SET body = NULL, encryption = NULL, signature = NULL, deleted = 0 "
                               "WHERE revision_uuid = ?");
        Stmt drop(statements, "DELETE FROM revisions WHERE revision_uuid = ?");
        // All parent links go in a first pass, so that no revision row is deleted while another
        // erased revision still names it as parent. With r2 standing on r1, deleting r1 in a
        // single pass would leave the link of r2 pointing at nothing.
        for (const std::string& revision : revisions) {
            for (Stmt* stmt : {&dropResources, &dropParents}) {
                stmt->bindText(1, revision);
                stmt->run();
                stmt->reset();
            }
        }
        for (const std::string& revision : revisions) {
            // The parents of kept tombstones are emptied instead of deleted, so the tombstones'
            // own parent links still lead to a row.
            Stmt& last = placeholders.count(revision) ? empty : drop;
            last.bindText(1, revision);
            last.run();
            last.reset();
        }
    }
    // Blobs shared with another document survive, since its resource rows still name them.
    Stmt drop(statements,
              "DELETE FROM blobs WHERE blob_id = ? AND blob_id NOT IN (SELECT blob_id FROM revision_resources)");
    for (const std::string& blobId : blobs) {
        drop.bindText(1, blobId);
        drop.run();
        drop.reset();
    }
    reindexDocument(documentUuid);
}

// Decides the purges that wait for this document. True means the document was erased; false covers
// nothing waiting, every purge refused, or a purge that has to go on waiting. stats may be null
// when no import is running.
bool KnowledgeBase::settleWaitingPurges(const std::string& documentUuid, KbImportStats* stats)
{
    std::vector<std::pair<std::string, std::string>> waiting;
    {
        Stmt stmt(statements, "SELECT p.record_uuid, p.created_at FROM purged_documents p JOIN waiting_purges w "
                              "ON w.record_uuid = p.record_uuid WHERE p.document_uuid = ? ORDER BY p.record_uuid");
        stmt.bindText(1, documentUuid);
        while (stmt.step()) {
            waiting.emplace_back(stmt.columnText(0), stmt.columnText(1));
        }
    }
    if (waiting.empty()) {
        return false;
    }
    std::string newest;
    {
        // Emptied revisions keep their created_at and still count here, so pruning does not hide
        // that someone went on with the document. Placeholders for revisions never received have
        // an empty time, which sorts before any other.
        Stmt stmt(statements,
                  "SELECT COALESCE(MAX(created_at), '') FROM revisions WHERE document_uuid = ? AND deleted = 0");
        stmt.bindText(1, documentUuid);
        if (stmt.step()) {
            newest = stmt.columnText(0);
        }
    }
    bool anyLeft = false;
    for (const auto& [recordUuid, createdAt] : waiting) {
        // The times are compared as text, and a tie favours the purge. With the newest live
        // revision at 10:00, a purge from 09:00 is refused while one from 11:00 stays and may
        // still erase the document.
        if (newest <= createdAt) {
            anyLeft = true;
            continue;
        }
        // Someone went on with the document after it was purged elsewhere; every replica that sees
        // that revision refuses the purge alike. A trash after the purge agrees with it. The refusal
        // is remembered for the record as it came, so that no partner offers it here again.
        KbRecord purge;
        // The record has to be read before its rows are deleted, because rejectRecord needs all of
        // it, not just the UUID.
        const bool stored = readRecord(*FindRecordKind("purg"), recordUuid, purge);
        for (const char* sql :
             {"DELETE FROM waiting_purges WHERE record_uuid = ?", "DELETE FROM purged_documents WHERE record_uuid = ?",
              "DELETE FROM log WHERE kind = 'purg' AND record_uuid = ?"}) {
            Stmt stmt(statements, sql);
            stmt.bindText(1, recordUuid);
            stmt.run();
        }
        const std::string reason = "Dokument nach dem endgültigen Löschen geändert";
        // With stats the refusal is also counted for the import report. Without them, or when the
        // record could not be read, only the row in rejected_records is written.
        if (stats && stored) {
            rejectRecord(purge, reason, *stats);
        } else {
            writeRejection("purg", recordUuid, reason);
        }
    }
    if (!anyLeft) {
        return false;
    }
    // The purge acts only when the document has heads here and each of them is a tombstone. With
    // one live head beside a tombstone it stays in waiting_purges for a later call.
    const std::vector<std::string> heads = queryHeads(documentUuid);
    if (heads.empty()) {
        return false;
    }
    Stmt deleted(statements, "SELECT deleted FROM revisions WHERE revision_uuid = ?");
    for (const std::string& head : heads) {
        deleted.bindText(1, head);
        const bool tombstone = deleted.step() && deleted.columnInt64(0) != 0;
        deleted.reset();
        if (!tombstone) {
            return false;
        }
    }
    // A file that erases for a purge from elsewhere may hold tombstones on history the purging file
    // never had; it lists that history as a local purge does, or a fresh replica pulling from it could
    // not place them. A file without a usable ID can only erase, as files did before they listed.
    if (isWritable()) {
        publishProfileRecord();
        listTrashBeforePurge(documentUuid, heads);
    }
    // This also removes the document's rows from waiting_purges, so a further call finds nothing
    // to settle.
    removeDocumentForGood(documentUuid, heads);
    return true;
}

// Either source is enough: a 'rev' refusal left by removeDocumentForGood, or a mention in one of
// the document's purge lists.
bool KnowledgeBase::erasedHistory(const std::string& documentUuid, const std::string& revisionUuid)
{
    return erasedByPurge("rev", revisionUuid) || purgeListedRevisions(documentUuid).count(revisionUuid) != 0;
}

// Lets a revision be applied although its parents were erased. A missing parent that is not known
// as erased is skipped, so it still counts as missing for the caller. The result names what was
// placed here, for dropPlaceholders to undo.
std::vector<std::string> KnowledgeBase::placeErasedParents(const std::string& documentUuid,
                                                           const std::vector<std::string>& parents)
{
    std::vector<std::string> placed;
    Stmt placeholder(statements, "INSERT OR IGNORE INTO revisions (revision_uuid, document_uuid, author, replica_uuid, "
                                 "created_at, deleted, body) VALUES (?, ?, '', '', '', 0, NULL)");
    for (const std::string& parent : parents) {
        if (hasRecord("rev", parent) || !erasedHistory(documentUuid, parent)) {
            continue;
        }
        placeholder.bindText(1, parent);
        placeholder.bindText(2, documentUuid);
        placeholder.run();
        placeholder.reset();
        placed.push_back(parent);
    }
    return placed;
}

// Deletes without looking at the content, so it must be given only what placeErasedParents
// returned.
void KnowledgeBase::dropPlaceholders(const std::vector<std::string>& placeholders)
{
    Stmt drop(statements, "DELETE FROM revisions WHERE revision_uuid = ?");
    for (const std::string& revision : placeholders) {
        drop.bindText(1, revision);
        drop.run();
        drop.reset();
    }
}

// Makes the purges of the document wait again, because settleWaitingPurges looks only at records
// that have a row in waiting_purges. OR IGNORE leaves those already waiting alone.
void KnowledgeBase::reviveDocument(const std::string& documentUuid, KbImportStats& stats)
{
    {
        Stmt wait(statements, "INSERT OR IGNORE INTO waiting_purges (record_uuid) SELECT record_uuid FROM "
                              "purged_documents WHERE document_uuid = ?");
        wait.bindText(1, documentUuid);
        wait.run();
    }
    // The refusals do not say which document they were for; those of documents still purged come in
    // again only to be discarded again.
    Stmt forget(statements, "DELETE FROM rejected_records WHERE reason = ? AND kind IN ('fent', 'frem', 'mark', "
                            "'prge')");
    // Refusals of kind 'rev' stay, since erasedHistory needs them to tell erased parents from
    // parents that are merely missing.
    forget.bindText(1, RejectionText(KbRejection::Purged));
    forget.run();
    // The forgotten records lie behind the cursors, so they come in again only if the logs are
    // read from the start. pullAgain tells the caller that another pull is needed for that.
    exec("UPDATE replication_partners SET cursor_seq = 0, cursor_record = NULL");
    stats.pullAgain = true;
}

// All or nothing: the first loop checks every document before the second one writes, and a throw
// in either leaves the transaction without its commit. purged is then 0.
bool KnowledgeBase::purgeDocuments(const std::vector<std::string>& documentUuids, int& purged, std::string& error)
{
    purged = 0;
    int count = 0;
    const bool done = attempt(error, [&] {
        requireWritable();
        Transaction transaction(handle());
        publishProfileRecord();
        for (const std::string& documentUuid : documentUuids) {
            Stmt stmt(statements, "SELECT deleted, conflict FROM documents WHERE document_uuid = ?");
            stmt.bindText(1, documentUuid);
            if (!stmt.step()) {
                // Trashing it may have applied a purge that waited for the trash.
                if (isPurgedDocument(documentUuid)) {
                    continue;
                }
                throw std::runtime_error("Dokument nicht gefunden: " + documentUuid);
            }
            // The deleted column is 0 for a document outside the trash, and one such document
            // stops the whole batch.
            if (stmt.columnInt64(0) == 0) {
                throw std::runtime_error("Nur Dokumente im Papierkorb lassen sich endgültig löschen");
            }
            if (stmt.columnInt64(1) != 0) {
                // Only the newest head decides the trash; erasing the document would also erase a live
                // head written elsewhere beside the tombstone.
                Stmt live(statements, "SELECT 1 FROM heads h JOIN revisions r ON r.revision_uuid = h.revision_uuid "
                                      "WHERE h.document_uuid = ? AND r.deleted = 0");
                live.bindText(1, documentUuid);
                if (live.step()) {
                    throw std::runtime_error("Dokument hat im Konflikt noch eine nicht gelöschte Fassung; "
                                             "erst den Konflikt lösen: " +
                                             documentUuid);
                }
            }
        }
        for (const std::string& documentUuid : documentUuids) {
            // The first loop lets documents through that are already purged and have no documents
            // row any more; they must not get a second purge record and are not counted.
            if (isPurgedDocument(documentUuid)) {
                continue;
            }
            // Read once, before anything is erased, and used for both steps, so the tombstones put
            // back into the log are the ones that removeDocumentForGood keeps.
            const std::vector<std::string> tombstones = queryHeads(documentUuid);
            listTrashBeforePurge(documentUuid, tombstones);
            // Taken after the lists were written, so the purge is not dated before them. Other
            // replicas weigh this time against their newest live revision in settleWaitingPurges.
            const std::string createdAt = NowUtcTimestamp();
            writeOwnRecord("purg", Uuid::random().toString(),
                           {{"document_uuid", documentUuid},
                            {"identity_uuid", signer.id},
                            {"replica_uuid", replicaId},
                            {"created_at", createdAt}});
            removeDocumentForGood(documentUuid, tombstones);
            ++count;
        }
        // Done once for the whole batch, and before the commit, so that folders and marks never
        // show an erased document.
        rebuildFolders();
        rebuildMarkState();
        transaction.commit();
    });
    if (done) {
        purged = count;
    }
    return done;
}

// Finding nothing superseded is a success with both counts at 0, without a transaction or a
// compaction. The counts reach the caller only after the commit.
bool KnowledgeBase::pruneAllOldRevisions(int& documents, int& revisions, std::string& error)
{
    documents = 0;
    revisions = 0;
    int documentCount = 0;
    int revisionCount = 0;
    bool pruned = false;
    const bool done = attempt(error, [&] {
        requireWritable();
        const auto superseded = allObsoleteBodies();
        if (superseded.empty()) {
            return;
        }
        Transaction transaction(handle());
        publishProfileRecord();
        for (const auto& [documentUuid, list] : superseded) {
            purgeRevisions(documentUuid, list);
            ++documentCount;
            // Counts what was listed for purging, which is the size of each list and not a tally
            // of rows changed.
            revisionCount += static_cast<int>(list.size());
        }
        // This is SQLite's full-text command for merging the index into one structure, worthwhile
        // after many documents were reindexed.
        exec("INSERT INTO search_index (search_index) VALUES ('optimize')");
        transaction.commit();
        pruned = true;
    });
    if (!done) {
        return false;
    }
    if (pruned) {
        // Comes after the commit, when the transaction is closed, and only if something was
        // pruned. The pruning is already stored by then.
        compact();
    }
    documents = documentCount;
    revisions = revisionCount;
    return true;
}

// Success can also mean that nothing was done: the pruning ran before, keepOnlyCurrent is off or
// the file is not writable. In the last two cases the flag stays unset, so the pruning remains
// due.
bool KnowledgeBase::pruneOldRevisionsOnce(int& documents, int& revisions, std::string& error)
{
    documents = 0;
    revisions = 0;
    bool alreadyDone = false;
    if (!attempt(error, [&] {
            Stmt stmt(statements, "SELECT value FROM local_settings WHERE key = 'only_current'");
            alreadyDone = stmt.step() && stmt.columnText(0) == "1";
        })) {
        return false;
    }
    if (alreadyDone || !keepOnlyCurrent || !isWritable()) {
        return true;
    }
    if (!pruneAllOldRevisions(documents, revisions, error)) {
        return false;
    }
    // The flag is written only after the pruning succeeded, so a failed run is tried again. If
    // only this write fails, the call reports failure although the counts are filled, and the next
    // run simply looks for superseded revisions again.
    return attempt(error,
                   [&] { exec("INSERT OR REPLACE INTO local_settings (key, value) VALUES ('only_current', '1')"); });
}

// Applies the same three conditions as pruneOldRevisionsOnce but changes nothing. False can mean
// not due or a failed read. True with a count of 0 is possible; the pruning then only sets its
// flag.
bool KnowledgeBase::oneTimePruningDue(std::int64_t& supersededRevisions, std::string& error)
{
    supersededRevisions = 0;
    bool due = false;
    const bool read = attempt(error, [&] {
        {
            Stmt stmt(statements, "SELECT value FROM local_settings WHERE key = 'only_current'");
            due = !(stmt.step() && stmt.columnText(0) == "1") && keepOnlyCurrent && isWritable();
        }
        if (due) {
            // Counts non-heads that still have a body or a deleted mark. With r1 holding a body,
            // r2 already emptied and r3 as head, the result is 1.
            Stmt count(statements,
                       "SELECT count(*) FROM revisions r WHERE (r.body IS NOT NULL OR r.deleted <> 0) AND NOT EXISTS "
                       "(SELECT 1 FROM heads h WHERE h.revision_uuid = r.revision_uuid)");
            supersededRevisions = count.step() ? count.columnInt64(0) : 0;
        }
    });
    return read && due;
}
