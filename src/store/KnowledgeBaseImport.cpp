// Records pulled from another replica enter the database here and nowhere else. Each one is applied,
// rejected with its reason (and remembered, so it is never fetched again) or discarded because its
// document was purged here; a batch commits with the partner's cursor or not at all. Everything slow
// that comes from the peer, the blobs above all, is fetched before the write lock is taken.

#include <map>
#include <set>

#include "core/BlockedIdentities.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KbPrivateCopy.h"
#include "store/KnowledgeBase.h"

// What the import learned about one revision before taking the write lock. Its validity depends on
// the record alone, so the verdict (and the body parsed for it) is reused inside the transaction.
struct KbPreparedRecord
{
    bool checked = false;
    std::string invalidReason;
    std::vector<std::string> blobs;
};

struct KbImportBatch
{
    std::vector<KbPreparedRecord> prepared;
    // Downloaded blobs, each in a private file that goes with the batch, and the reasons of those
    // that could not be fetched.
    std::map<std::string, KbPrivateCopy> fetched;
    std::map<std::string, std::string> unfetched;
    std::set<std::string> touched;
    KbImportStats stats;
    bool nameChanged = false;
    bool foldersChanged = false;
    // Every own mark must be looked at again (a hand-over changed which IDs are own, a document went).
    bool marksChanged = false;
    // Else only those of the documents that got mark records.
    std::set<std::string> marked;
    bool optimize = false;
};

namespace {

std::string FieldOf(const KbRecord& rec, const std::string& column)
{
    const auto found = rec.fields.find(column);
    return found == rec.fields.end() ? std::string() : found->second;
}

// The identity whose key must verify the record, as the record names it; for a hand-over the new ID,
// the one the check reports.
std::string NamedSigner(const KbRecord& rec)
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    return kind ? FieldOf(rec, kind->signerColumn) : std::string();
}

// The last of the record's identities that is blocked on this computer, empty when none is.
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

// The blobs a revision's body refers to (for an encrypted body, those its envelope lists).
std::vector<std::string> ReferencedBlobs(const KbRecord& rec)
{
    const auto body = rec.fields.find("body");
    if (rec.kind != "rev" || body == rec.fields.end()) {
        return {};
    }
    KbdDocument scratch;
    std::string ignored;
    return ParseKbdDocument(body->second, scratch, ignored) ? scratch.referencedBlobs() : std::vector<std::string>();
}

// One blob into a fresh private file through the peer; the reason when it could not be fetched.
std::string FetchInto(const std::string& blobId, const KbBlobFetch& fetchBlob, KbPrivateCopy& copy)
{
    const std::string notFetched = "BLOB nicht geholt: " + blobId;
    if (!fetchBlob) {
        return notFetched;
    }
    std::string text;
    try {
        copy.create("tovix-blob-", "tovix-blob-" + Uuid::random().toString());
        copy.finish();
        if (fetchBlob(blobId, copy.path(), text)) {
            return {};
        }
    } catch (const KbFetchInterrupted&) {
        copy.remove();
        throw;
    } catch (const std::exception& failure) {
        // The peer's callback must not end the batch, whatever it throws.
        text = failure.what();
    }
    copy.remove();
    return text.empty() ? notFetched : notFetched + " (" + text + ")";
}

} // namespace

void KnowledgeBase::prepareImport(const std::vector<KbRecord>& records, const KbBlobFetch& fetchBlob,
                                  KbImportBatch& batch)
{
    batch.prepared.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KbRecord& rec = records[i];
        // Only a revision can need blobs; a record the rules will skip or refuse needs no download.
        if (rec.kind != "rev" || hasRecordOrThrow(rec.kind, rec.uuid) || isRejectedOrThrow(rec.kind, rec.uuid) ||
            belongsToPurgedDocument(rec)) {
            continue;
        }
        KbPreparedRecord& prepared = batch.prepared[i];
        prepared.checked = true;
        if (!validateRecordOrThrow(rec, prepared.invalidReason)) {
            if (prepared.invalidReason.empty()) {
                prepared.invalidReason = "ungültig";
            }
            continue;
        }
        prepared.blobs = ReferencedBlobs(rec);
        bool parentRejected = false;
        for (const std::string& parent : rec.parents) {
            parentRejected = parentRejected || isRejectedOrThrow("rev", parent);
        }
        if (parentRejected || !BlockedIdentityOf(rec).empty()) {
            continue;
        }
        for (const std::string& blobId : prepared.blobs) {
            if (batch.fetched.count(blobId) || batch.unfetched.count(blobId) || hasBlobOrThrow(blobId)) {
                continue;
            }
            KbPrivateCopy copy;
            const std::string reason = FetchInto(blobId, fetchBlob, copy);
            if (reason.empty()) {
                batch.fetched.emplace(blobId, std::move(copy));
            } else {
                batch.unfetched.emplace(blobId, reason);
            }
        }
    }
}

std::string KnowledgeBase::storeFetchedBlobs(const std::vector<std::string>& blobIds, const KbImportBatch& batch)
{
    for (const std::string& blobId : blobIds) {
        if (hasBlobOrThrow(blobId)) {
            continue;
        }
        const auto file = batch.fetched.find(blobId);
        if (file == batch.fetched.end()) {
            const auto failed = batch.unfetched.find(blobId);
            // A blob that was stored while the batch was prepared and is gone again was never fetched.
            return failed != batch.unfetched.end() ? failed->second : "BLOB nicht geholt: " + blobId;
        }
        std::string storedId;
        try {
            storedId = storeFileBlob(file->second.path());
        } catch (const std::exception& failure) {
            return std::string("BLOB: ") + failure.what();
        }
        if (storedId != blobId) {
            return "BLOB passt nicht zu seiner Kennung: " + blobId;
        }
    }
    return {};
}

bool KnowledgeBase::isAuthentic(const KbRecord& rec)
{
    // Checked the way stored records are, on a copy stored for a moment; its parents may be missing
    // (refused, or still to come), so the keys are checked only at a commit that never comes.
    exec("SAVEPOINT authentic; PRAGMA defer_foreign_keys = ON");
    bool authentic = false;
    try {
        storeRecord(rec);
        const KbSignatureInfo signature = checkSignature(rec.kind, rec.uuid);
        authentic = signature.status == KbSignatureStatus::Valid && signature.signerId == NamedSigner(rec);
    } catch (const std::exception&) {
        authentic = false;
    }
    exec("ROLLBACK TO authentic; RELEASE authentic; PRAGMA defer_foreign_keys = OFF");
    return authentic;
}

void KnowledgeBase::applyRecord(const KbRecord& rec, std::size_t index, KbImportBatch& batch)
{
    if (hasRecordOrThrow(rec.kind, rec.uuid) || isRejectedOrThrow(rec.kind, rec.uuid)) {
        return;
    }
    if (belongsToPurgedDocument(rec)) {
        discardPurgedRecord(rec, batch.stats);
        return;
    }
    KbPreparedRecord& prepared = batch.prepared[index];
    if (!prepared.checked) {
        prepared.checked = true;
        if (validateRecordOrThrow(rec, prepared.invalidReason)) {
            prepared.blobs = ReferencedBlobs(rec);
        } else if (prepared.invalidReason.empty()) {
            prepared.invalidReason = "ungültig";
        }
    }
    if (!prepared.invalidReason.empty()) {
        rejectRecord(rec, prepared.invalidReason, batch.stats);
        return;
    }
    if (const std::string blocked = BlockedIdentityOf(rec); !blocked.empty()) {
        rejectRecord(rec, RejectionText(KbRejection::BlockedIdentity) + blocked, batch.stats);
        return;
    }
    if (rec.kind == "rev") {
        bool parentRejected = false;
        for (const std::string& parent : rec.parents) {
            if (isRejectedOrThrow("rev", parent)) {
                parentRejected = true;
            } else if (!hasRecordOrThrow("rev", parent)) {
                throw std::runtime_error("Vorgänger fehlt: " + parent);
            }
        }
        if (parentRejected) {
            rejectRecord(rec, RejectionText(KbRejection::PredecessorRejected), batch.stats);
            return;
        }
    }

    exec("SAVEPOINT record");
    bool signatureFailed = false;
    std::string reason = storeFetchedBlobs(prepared.blobs, batch);
    if (reason.empty()) {
        storeRecord(rec);
        Stmt resource(statements, "INSERT OR IGNORE INTO revision_resources (revision_uuid, blob_id) VALUES (?, ?)");
        for (const std::string& blobId : prepared.blobs) {
            resource.bindText(1, rec.uuid);
            resource.bindText(2, blobId);
            resource.run();
            resource.reset();
        }
        // Only a record signed by the identity it names as its author may enter: an unsigned one
        // could claim anybody, and the signature binds it to this database.
        const KbSignatureInfo signature = checkSignature(rec.kind, rec.uuid);
        if (signature.status == KbSignatureStatus::Unsigned) {
            reason = "Signatur fehlt";
        } else if (signature.status != KbSignatureStatus::Valid || signature.signerId != NamedSigner(rec)) {
            reason = "Signatur ungültig";
        }
        signatureFailed = !reason.empty();
    }
    if (!reason.empty()) {
        exec("ROLLBACK TO record; RELEASE record");
        if (signatureFailed) {
            countRefusal(rec, reason, batch.stats);
        } else {
            rejectRecord(rec, reason, batch.stats);
        }
        return;
    }
    exec("RELEASE record");
    appendLog(rec.kind, rec.uuid);
    ++batch.stats.received;

    const std::string documentUuid = FieldOf(rec, "document_uuid");
    if (rec.kind == "purg") {
        removeDocumentForGood(documentUuid);
        batch.touched.erase(documentUuid);
        batch.foldersChanged = true;
        batch.marksChanged = true;
    } else if (rec.kind == "prge") {
        if (!isPurgedDocumentOrThrow(documentUuid)) {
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

bool KnowledgeBase::importRecords(const ReplicationPartner& partner, const std::vector<KbRecord>& records,
                                  const KbLogEntry& last, const KbBlobFetch& fetchBlob, KbImportStats& stats,
                                  std::string& error)
{
    const std::string previousName = displayName;
    KbImportBatch batch;
    try {
        prepareImport(records, fetchBlob, batch);
        Transaction transaction(handle());
        if (records.empty() && partner.replicaId.empty()) {
            transaction.commit();
            return true;
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            applyRecord(records[i], i, batch);
        }
        if (batch.nameChanged) {
            refreshNameFromRecords();
        }
        for (const std::string& documentUuid : batch.touched) {
            if (applyPurgedRevisions(documentUuid)) {
                batch.optimize = true;
            }
            mergeIdenticalHeads(documentUuid);
            reindexDocument(documentUuid);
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
    return true;
}
