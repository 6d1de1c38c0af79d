// Records pulled from another replica enter the database here and nowhere else. Each one is applied,
// rejected with its reason (and remembered, so it is never fetched again) or discarded because its
// document was purged here; a batch commits with the partner's cursor or not at all. Everything slow
// that comes from the peer, the blobs above all, is fetched before the write lock is taken, and only
// for revisions whose signature holds. A blob that cannot be had fails the batch instead of refusing a
// genuine revision for good.

#include <algorithm>
#include <cstdlib>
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
    // Downloaded blobs, each in a private file that goes with the batch.
    std::map<std::string, KbPrivateCopy> fetched;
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

// Enough for every forged copy one pull may bring; beyond it a descendant fails its batch as an orphan.
constexpr std::size_t kMaxUnrememberedRefusals = 100000;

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

// One blob into a fresh private file through the peer. Throws with the reason when it cannot be had.
void FetchInto(const std::string& blobId, const KbBlobFetch& fetchBlob, KbPrivateCopy& copy)
{
    const std::string notFetched = "BLOB nicht geholt: " + blobId;
    if (!fetchBlob) {
        throw std::runtime_error(notFetched);
    }
    std::string text;
    try {
        copy.create("tovix-blob-", "tovix-blob-" + Uuid::random().toString());
        copy.finish();
        if (fetchBlob(blobId, copy.path(), text)) {
            const char* failing = std::getenv(kKbBlobWriteFailsVariable);
            if (failing == nullptr || *failing == '\0') {
                return;
            }
            text = "BLOB nicht gespeichert: " + copy.path() + ": kein Platz auf dem Gerät";
        }
    } catch (const std::exception& failure) {
        text = failure.what();
    }
    copy.remove();
    throw std::runtime_error(text.empty() ? notFetched : notFetched + " (" + text + ")");
}

} // namespace

void KnowledgeBase::prepareImport(const std::vector<KbRecord>& records, const KbBlobFetch& fetchBlob,
                                  KbImportBatch& batch)
{
    batch.prepared.resize(records.size());
    std::vector<std::size_t> needingBlobs;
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
        if (std::any_of(prepared.blobs.begin(), prepared.blobs.end(),
                        [this](const std::string& blobId) { return !hasBlobOrThrow(blobId); })) {
            needingBlobs.push_back(i);
        }
    }
    if (needingBlobs.empty()) {
        return;
    }
    // A forged revision may name any number of blobs; it must not make this computer fetch one.
    const std::vector<bool> fetchable = signedAsNamed(records, needingBlobs);
    for (std::size_t n = 0; n < needingBlobs.size(); ++n) {
        if (!fetchable[n]) {
            continue;
        }
        for (const std::string& blobId : batch.prepared[needingBlobs[n]].blobs) {
            if (batch.fetched.count(blobId) || hasBlobOrThrow(blobId)) {
                continue;
            }
            KbPrivateCopy copy;
            FetchInto(blobId, fetchBlob, copy);
            batch.fetched.emplace(blobId, std::move(copy));
        }
    }
}

std::vector<bool> KnowledgeBase::signedAsNamed(const std::vector<KbRecord>& records,
                                               const std::vector<std::size_t>& candidates)
{
    std::vector<bool> verdicts(candidates.size(), false);
    exec("SAVEPOINT signed; PRAGMA defer_foreign_keys = ON");
    try {
        for (const KbRecord& rec : records) {
            std::string ignored;
            if (rec.kind != "prof" || hasRecordOrThrow(rec.kind, rec.uuid) || !validateRecordOrThrow(rec, ignored)) {
                continue;
            }
            try {
                storeRecord(rec);
            } catch (const std::exception&) {
                // A profile that does not fit counts for none of the revisions.
            }
        }
        for (std::size_t n = 0; n < candidates.size(); ++n) {
            verdicts[n] = trialSignatureStatus(records[candidates[n]]) != KbSignatureStatus::Invalid;
        }
    } catch (const std::exception&) {
        // What was not judged yet stays unfetched; the import itself judges it again.
    }
    exec("ROLLBACK TO signed; RELEASE signed; PRAGMA defer_foreign_keys = OFF");
    return verdicts;
}

void KnowledgeBase::storeFetchedBlobs(const std::vector<std::string>& blobIds, const KbImportBatch& batch)
{
    for (const std::string& blobId : blobIds) {
        if (hasBlobOrThrow(blobId)) {
            continue;
        }
        const auto file = batch.fetched.find(blobId);
        if (file == batch.fetched.end()) {
            throw std::runtime_error("BLOB nicht geholt: " + blobId);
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

void KnowledgeBase::applyRecord(const KbRecord& rec, std::size_t index, KbImportBatch& batch)
{
    if (hasRecordOrThrow(rec.kind, rec.uuid) || isRejectedOrThrow(rec.kind, rec.uuid)) {
        return;
    }
    if (belongsToPurgedDocument(rec)) {
        discardPurgedRecord(rec, batch.stats);
        return;
    }
    // A refusal is remembered only when the record is authentic; a revision whose refusal is not
    // remembered is noted, so that its descendants are refused with it.
    const auto refuse = [&](const std::string& reason, bool mayRemember) {
        if (mayRemember) {
            rejectRecord(rec, reason, batch.stats);
        } else {
            countRefusal(rec, reason, batch.stats);
        }
        if (rec.kind == "rev" && !isRejectedOrThrow(rec.kind, rec.uuid) &&
            unrememberedRefusals.size() < kMaxUnrememberedRefusals) {
            unrememberedRefusals.insert(rec.uuid);
        }
    };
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
        refuse(prepared.invalidReason, true);
        return;
    }
    if (const std::string blocked = BlockedIdentityOf(rec); !blocked.empty()) {
        refuse(RejectionText(KbRejection::BlockedIdentity) + blocked, true);
        return;
    }
    if (rec.kind == "rev") {
        bool parentRejected = false;
        bool parentRefused = false;
        for (const std::string& parent : rec.parents) {
            if (isRejectedOrThrow("rev", parent)) {
                parentRejected = true;
            } else if (hasRecordOrThrow("rev", parent)) {
                continue;
            } else if (unrememberedRefusals.count(parent)) {
                parentRefused = true;
            } else {
                throw std::runtime_error("Vorgänger fehlt: " + parent);
            }
        }
        // Refused like its parent: for good when the parent is, else without remembrance, so that the
        // revision still comes in with the genuine parent from an honest partner.
        if (parentRejected || parentRefused) {
            refuse(RejectionText(KbRejection::PredecessorRejected), parentRejected);
            return;
        }
    }

    exec("SAVEPOINT record");
    storeRecord(rec);
    // Only a record signed by the identity it names as its author may enter. A record with neither
    // signer nor signature is history from before signatures; it enters and is shown as unsigned.
    const KbSignatureInfo signature = checkSignature(rec.kind, rec.uuid);
    if (signature.status != KbSignatureStatus::Unsigned &&
        (signature.status != KbSignatureStatus::Valid || signature.signerId != NamedSigner(rec))) {
        exec("ROLLBACK TO record; RELEASE record");
        refuse("Signatur ungültig", false);
        return;
    }
    storeFetchedBlobs(prepared.blobs, batch);
    Stmt resource(statements, "INSERT OR IGNORE INTO revision_resources (revision_uuid, blob_id) VALUES (?, ?)");
    for (const std::string& blobId : prepared.blobs) {
        resource.bindText(1, rec.uuid);
        resource.bindText(2, blobId);
        resource.run();
        resource.reset();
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
