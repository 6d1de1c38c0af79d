// Records pulled from another replica enter the database here and nowhere else. Each one is applied,
// rejected with its reason (and remembered, so it is never fetched again) or discarded because its
// document was purged here; a batch commits with the partner's cursor or not at all. Everything slow
// is done before the write lock is taken (KnowledgeBaseImportPrepare.cpp): the records are validated
// and their signatures verified on all cores, and the blobs are fetched, only for revisions whose
// signature holds. A blob that cannot be had fails the batch instead of refusing a genuine revision
// for good.

#include <set>

#include "core/BlockedIdentities.h"
#include "store/KbImportBatch.h"
#include "store/KnowledgeBase.h"
#include "store/RecordCheck.h"

namespace {

// Enough for every forged copy one pull may bring; beyond it a descendant fails its batch as an orphan.
constexpr std::size_t kMaxUnrememberedRefusals = 100000;

// Takes out what storeRecord wrote for `rec`: its parent links, then its row. Valid only right after
// storeRecord, with nothing written in between, since it removes exactly those rows.
void UnstoreRecord(StatementCache& statements, const KbRecord& rec)
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    if (rec.kind == "rev") {
        Stmt parent(statements, "DELETE FROM revision_parents WHERE revision_uuid = ? AND parent_uuid = ?");
        for (const std::string& parentUuid : rec.parents) {
            parent.bindText(1, rec.uuid);
            parent.bindText(2, parentUuid);
            parent.run();
            parent.reset();
        }
    }
    Stmt row(statements, "DELETE FROM " + kind->table + " WHERE " + kind->keyColumn + " = ?");
    row.bindText(1, rec.uuid);
    row.run();
}

} // namespace

std::string ImportFieldOf(const KbRecord& rec, const std::string& column)
{
    const auto found = rec.fields.find(column);
    return found == rec.fields.end() ? std::string() : found->second;
}

std::string NamedSigner(const KbRecord& rec)
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    return kind ? ImportFieldOf(rec, kind->signerColumn) : std::string();
}

std::string BlockedIdentityOf(const KbRecord& rec)
{
    std::string blocked;
    for (const char* column : {"identity_uuid", "author_id", "old_identity", "new_identity"}) {
        const auto found = rec.fields.find(column);
        if (found != rec.fields.end() && BlockedIdentities::contains(found->second)) {
            blocked = found->second;
        }
    }
    return blocked;
}

void KnowledgeBase::storeFetchedBlobs(const std::vector<std::string>& blobIds, KbImportBatch& batch)
{
    for (const std::string& blobId : blobIds) {
        if (hasBlob(blobId)) {
            continue;
        }
        auto file = batch.fetched.find(blobId);
        if (file == batch.fetched.end()) {
            // Stored when the batch's blobs were fetched, and deleted since by a purge earlier in this
            // batch: the one download that has to wait for the write lock.
            KbPrivateCopy copy;
            FetchBlobInto(blobId, batch.fetchBlob, copy);
            file = batch.fetched.emplace(blobId, std::move(copy)).first;
        }
        std::string storedId;
        try {
            storedId = storeFileBlob(file->second.path());
        } catch (const std::exception& failure) {
            throw std::runtime_error(std::string("BLOB: ") + failure.what());
        }
        if (storedId != blobId) {
            throw std::runtime_error("BLOB passt nicht zu seiner Kennung: " + blobId);
        }
    }
}

KbSignatureStatus KnowledgeBase::trialSignatureStatus(const KbRecord& rec)
{
    exec("SAVEPOINT trial");
    KbSignatureStatus status = KbSignatureStatus::Invalid;
    try {
        storeRecord(rec);
        const KbSignatureInfo signature = checkSignature(rec.kind, rec.uuid);
        if (signature.status == KbSignatureStatus::Unsigned) {
            status = KbSignatureStatus::Unsigned;
        } else if (signature.status == KbSignatureStatus::Valid && signature.signerId == NamedSigner(rec)) {
            status = KbSignatureStatus::Valid;
        }
    } catch (const std::exception&) {
        status = KbSignatureStatus::Invalid;
    }
    exec("ROLLBACK TO trial; RELEASE trial");
    return status;
}

bool KnowledgeBase::isAuthentic(const KbRecord& rec)
{
    // Its parents may be missing (refused, or still to come), so the keys are checked only at a
    // commit that never comes.
    exec("PRAGMA defer_foreign_keys = ON");
    const bool authentic = trialSignatureStatus(rec) == KbSignatureStatus::Valid;
    exec("PRAGMA defer_foreign_keys = OFF");
    return authentic;
}

KbRecordFate KnowledgeBase::fateBeforeStoring(const KbRecord& rec, KbPreparedRecord& prepared)
{
    if (hasRecord(rec.kind, rec.uuid) || isRejected(rec.kind, rec.uuid)) {
        return {KbRecordFate::Skip, {}, false};
    }
    // A live revision of a document purged here was made elsewhere on the purged history, since
    // everything this file held of the document went with it: the document lives again. A signed
    // tombstone is kept beside the document's own, unseen while the purge holds: should a revision
    // bring the document back, the replicas that took the tombstone before their purge hold it as a
    // head too. A purge list of a purged document is kept, unapplied, since it names what such
    // revisions may stand on. Anything else of a purged document stays out.
    // A removal is asked by the refusal of its entry, which no purge in force here tells.
    const bool purged = (!applyingWithoutPurgedDocuments || rec.kind == "frem") && belongsToPurgedDocument(rec);
    const bool signedRevision = purged && rec.kind == "rev" && !prepared.unsignedRecord;
    const bool revives = signedRevision && ImportFieldOf(rec, "deleted") == "0";
    const bool keptTombstone = signedRevision && !revives;
    if (purged && !signedRevision && rec.kind != "prge") {
        return {KbRecordFate::Discard, {}, false};
    }
    // Only what needs the rows written so far is judged here; the rest was judged before the lock.
    if (!prepared.checked) {
        prepared.checked = true;
        if (!validateAgainstRowsOrThrow(rec, prepared.invalidReason) && prepared.invalidReason.empty()) {
            prepared.invalidReason = "ungültig";
        }
    }
    if (!prepared.invalidReason.empty()) {
        return {KbRecordFate::Refuse, prepared.invalidReason, true};
    }
    if (const std::string blocked = BlockedIdentityOf(rec); !blocked.empty()) {
        return {KbRecordFate::Refuse, RejectionText(KbRejection::BlockedIdentity) + blocked, true};
    }
    bool standsOnErased = false;
    if (rec.kind == "rev") {
        bool parentRejected = false;
        bool parentRefused = false;
        for (const std::string& parent : rec.parents) {
            // History that went with a purge here: the revision stands on an empty placeholder, as
            // it does on every replica that emptied that history by pruning.
            if (isRejected("rev", parent)) {
                if (erasedByPurge("rev", parent)) {
                    standsOnErased = true;
                } else {
                    parentRejected = true;
                }
            } else if (hasRecord("rev", parent)) {
                continue;
            } else if (unrememberedRefusals.count(parent)) {
                parentRefused = true;
            } else if ((revives || keptTombstone) && erasedHistory(ImportFieldOf(rec, "document_uuid"), parent)) {
                standsOnErased = true;
            } else if (keptTombstone) {
                // Kept by a partner's purge on what it emptied without listing it (a purge that came
                // from elsewhere lists nothing), so nothing here can place the tombstone.
                return {KbRecordFate::Discard, {}, false};
            } else {
                return {KbRecordFate::MissingParent, parent, false};
            }
        }
        // Refused like its parent: for good when the parent is, else without remembrance, so that the
        // revision still comes in with the genuine parent from an honest partner.
        if (parentRejected || parentRefused) {
            return {KbRecordFate::Refuse, RejectionText(KbRejection::PredecessorRejected), parentRejected};
        }
        // Unsigned history comes from before signatures; on top of a signed revision it would be a
        // change that no one answers for. History held here only as an empty placeholder counts as
        // signed, as it is wherever it is held in full. Not remembered: anyone can strip a genuine
        // record of its signature, and the signed original of this UUID may still come.
        if (prepared.unsignedRecord && (standsOnErased || hasSignedParent(rec))) {
            return {KbRecordFate::Refuse, "unsignierte Fassung über einer signierten", false};
        }
    }
    return {KbRecordFate::Apply, {}, false, revives, standsOnErased};
}

void KnowledgeBase::applyRecord(const KbRecord& rec, std::size_t index, KbImportBatch& batch)
{
    KbPreparedRecord& prepared = batch.prepared[index];
    // A refusal is remembered only when the record is authentic; a revision whose refusal is not
    // remembered is noted, so that its descendants are refused with it.
    const auto refuse = [&](const std::string& reason, bool mayRemember) {
        if (mayRemember) {
            rejectRecord(rec, reason, batch.stats);
        } else {
            countRefusal(rec, reason, batch.stats);
        }
        if (rec.kind == "rev" && !isRejected(rec.kind, rec.uuid) &&
            unrememberedRefusals.size() < kMaxUnrememberedRefusals) {
            unrememberedRefusals.insert(rec.uuid);
        }
    };
    const KbRecordFate fate = fateBeforeStoring(rec, prepared);
    switch (fate.kind) {
    case KbRecordFate::Skip:
        return;
    case KbRecordFate::Discard:
        discardPurgedRecord(rec, batch.stats);
        return;
    case KbRecordFate::Refuse:
        refuse(fate.reason, fate.remember);
        return;
    case KbRecordFate::MissingParent:
        throw std::runtime_error("Vorgänger fehlt: " + fate.reason);
    case KbRecordFate::Apply:
        break;
    }

    // No savepoint guards the record: one per record parses its statements and copies every page the
    // record touches aside. Between storing and judging the stored record nothing but reads happen,
    // so a record refused here is taken out row by row; a failure of the store itself fails the batch.
    const std::vector<std::string> placeholders =
        fate.standsOnErased ? placeErasedParents(ImportFieldOf(rec, "document_uuid"), rec.parents)
                            : std::vector<std::string>();
    storeRecord(rec);
    // A profile may name another key for its identity, whether it stays or is taken out.
    if (rec.kind == "prof") {
        batch.storedSignerKeys.clear();
    }
    // Only a record signed by the identity it names as its author may enter. A record with neither
    // signer nor signature is history from before signatures; it enters and is shown as unsigned.
    const KbSignatureStatus signature = storedSignatureStatus(rec, prepared, batch);
    if (signature != KbSignatureStatus::Unsigned && signature != KbSignatureStatus::Valid) {
        UnstoreRecord(statements, rec);
        dropPlaceholders(placeholders);
        if (rec.kind == "prof") {
            batch.storedSignerKeys.clear();
        }
        refuse("Signatur ungültig", false);
        return;
    }
    if (fate.revives) {
        reviveDocument(ImportFieldOf(rec, "document_uuid"), batch.stats);
        batch.foldersChanged = true;
        batch.marksChanged = true;
    }
    storeFetchedBlobs(prepared.blobs, batch);
    Stmt resource(statements, "INSERT OR IGNORE INTO revision_resources (revision_uuid, blob_id) VALUES (?, ?)");
    for (const std::string& blobId : prepared.blobs) {
        resource.bindText(1, rec.uuid);
        resource.bindText(2, blobId);
        resource.run();
        resource.reset();
    }
    if (prepared.content) {
        batch.storedContents.emplace(rec.uuid, prepared.content.get());
    }
    appendLog(rec.kind, rec.uuid);
    ++batch.stats.received;

    const std::string documentUuid = ImportFieldOf(rec, "document_uuid");
    if (rec.kind == "purg") {
        // A record alone never erases what is live here: the purge waits until the batch has ended,
        // and beyond it while the document is not in the trash here.
        Stmt wait(statements, "INSERT OR IGNORE INTO waiting_purges (record_uuid) VALUES (?)");
        wait.bindText(1, rec.uuid);
        wait.run();
        batch.touched.insert(documentUuid);
    } else if (rec.kind == "prge") {
        if (!isPurgedDocument(documentUuid)) {
            applyPurgedRevisions(documentUuid);
            batch.touched.insert(documentUuid);
            batch.optimize = true;
        }
    } else if (rec.kind == "rev") {
        batch.touched.insert(documentUuid);
    } else if (rec.kind == "mark") {
        batch.marked.insert(documentUuid);
    } else if (rec.kind == "succ") {
        batch.marksChanged = true;
    } else if (rec.kind == "kbnm") {
        batch.nameChanged = true;
    } else if (rec.kind == "frev" || rec.kind == "fent" || rec.kind == "frem") {
        batch.foldersChanged = true;
    }
}

bool KnowledgeBase::hasSignedParent(const KbRecord& rec)
{
    // A placeholder has neither author nor time.
    Stmt stmt(statements,
              "SELECT 1 FROM revisions WHERE revision_uuid = ? AND (author_id IS NOT NULL OR created_at = '')");
    for (const std::string& parent : rec.parents) {
        stmt.bindText(1, parent);
        const bool signedParent = stmt.step();
        stmt.reset();
        if (signedParent) {
            return true;
        }
    }
    return false;
}

void KnowledgeBase::moveCursor(const ReplicationPartner& partner, const KbLogEntry& last)
{
    ReplicationPartner row = partner;
    ReplicationPartner stored;
    if (findPartner(partner.replicaId, stored)) {
        row.lastRun = stored.lastRun;
        row.lastResult = stored.lastResult;
        row.lastError = stored.lastError;
    }
    upsertPartner(row);
    Stmt stmt(statements, "UPDATE replication_partners SET cursor_seq = ?, cursor_record = ? WHERE replica_uuid = ?");
    stmt.bindInt64(1, last.seq);
    stmt.bindText(2, LogCursorText(last));
    stmt.bindText(3, partner.replicaId);
    stmt.run();
}

bool KnowledgeBase::prepareRecords(const std::vector<KbRecord>& records, KbImportBatch& prepared, std::string& error)
{
    try {
        judgeRecords(records, prepared);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

bool KnowledgeBase::importRecords(const ReplicationPartner& partner, const std::vector<KbRecord>& records,
                                  const KbLogEntry& last, const KbBlobFetch& fetchBlob, KbImportStats& stats,
                                  std::string& error)
{
    KbImportBatch batch;
    return prepareRecords(records, batch, error) &&
           importRecords(partner, records, last, fetchBlob, batch, stats, error);
}

bool KnowledgeBase::importRecords(const ReplicationPartner& partner, const std::vector<KbRecord>& records,
                                  const KbLogEntry& last, const KbBlobFetch& fetchBlob, KbImportBatch& batch,
                                  KbImportStats& stats, std::string& error)
{
    const std::string previousName = displayName;
    try {
        if (batch.prepared.size() != records.size()) {
            judgeRecords(records, batch);
        }
        verifyLateSigners(records, batch);
        fetchBatchBlobs(records, fetchBlob, batch);
        batch.fetchBlob = fetchBlob;
        Transaction transaction(handle());
        if (records.empty() && partner.replicaId.empty()) {
            transaction.commit();
            return true;
        }
        {
            // Only the end of the batch purges; a revival while the records are applied only ends a purge.
            Stmt purged(statements, "SELECT 1 FROM purged_documents p WHERE NOT EXISTS "
                                    "(SELECT 1 FROM waiting_purges w WHERE w.record_uuid = p.record_uuid)");
            const bool anyPurged = purged.step();
            purged.reset();
            struct Applying
            {
                bool& flag;
                ~Applying() { flag = false; }
            } applying{applyingWithoutPurgedDocuments};
            applyingWithoutPurgedDocuments = !anyPurged;
            for (std::size_t i = 0; i < records.size(); ++i) {
                applyRecord(records[i], i, batch);
            }
        }
        if (batch.nameChanged) {
            refreshNameFromRecords();
        }
        for (const std::string& documentUuid : batch.touched) {
            if (settleWaitingPurges(documentUuid, &batch.stats)) {
                batch.foldersChanged = true;
                batch.marksChanged = true;
                continue;
            }
            // A document still purged keeps its tombstones whole, whatever its purge lists name.
            if (!isPurgedDocument(documentUuid) && applyPurgedRevisions(documentUuid)) {
                batch.optimize = true;
            }
            // Most documents of a first pull are new here: one revision, nothing to merge or clear.
            if (indexFirstRevision(documentUuid, batch.storedContents)) {
                continue;
            }
            mergeIdenticalHeads(documentUuid);
            reindexDocument(documentUuid, &batch.storedContents);
        }
        if (batch.foldersChanged) {
            rebuildFolders();
        }
        if (batch.marksChanged) {
            rebuildMarkState();
        } else if (!batch.marked.empty()) {
            rebuildMarkState(batch.marked);
        }
        if (!partner.replicaId.empty()) {
            moveCursor(partner, last);
        }
        if (batch.optimize) {
            exec("INSERT INTO search_index (search_index) VALUES ('optimize')");
        }
        transaction.commit();
    } catch (const std::exception& failure) {
        displayName = previousName;
        error = failure.what();
        return false;
    }
    if (batch.optimize) {
        try {
            exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const std::exception&) {
            // The batch is committed; the log file only stays larger until the next checkpoint.
        }
    }
    stats.received += batch.stats.received;
    stats.rejected += batch.stats.rejected;
    stats.discarded += batch.stats.discarded;
    stats.rejections.insert(stats.rejections.end(), batch.stats.rejections.begin(), batch.stats.rejections.end());
    stats.pullAgain = stats.pullAgain || batch.stats.pullAgain;
    return true;
}
