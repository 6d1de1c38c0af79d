// What importing a batch of pulled records does before its write lock, and the checks that lean on it
// inside the batch's transaction. Before the lock every record is judged as far as the record alone
// allows and its signature verified, spread over all cores, because verifying Ed25519 signatures is
// what bounds the speed of a pull; then the blobs of the revisions whose signature holds are fetched.
// Inside the transaction (storedSignatureStatus, storedAsSent) the stored record is compared with the
// bytes verified before instead of being verified a second time; a record stored just now, exactly as
// verified, into columns that keep what is bound to them is not read back. A pull judges its next batch on a
// reader of the target while the batch before commits; the reader may not yet see a profile of that
// batch, so a record whose signer it did not know is verified again, by the target, before the lock.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/CanonicalBytes.h"
#include "core/ParallelWork.h"
#include "core/TestHooks.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KbImportBatch.h"
#include "store/KnowledgeBase.h"
#include "store/RecordCheck.h"

namespace {

} // namespace

void FetchBlobInto(const std::string& blobId, const KbBlobFetch& fetchBlob, KbPrivateCopy& copy)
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
            if (!ActiveTestHooks().blobWriteFails) {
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

namespace {

// Whether the record's integer columns read back as they came. Stored, an integer column holds the
// number its text begins with; a record whose text says more than the number (a sign, leading zeros,
// trailing characters) is left to the check of the stored record, which sees what was kept.
bool IntegersReadBackAsSent(const KbRecordKind& kind, const KbRecord& rec)
{
    for (const KbRecordColumn& column : kind.columns) {
        const auto field = rec.fields.find(column.name);
        if (column.type != 'I' || field == rec.fields.end()) {
            continue;
        }
        try {
            if (std::to_string(std::stoll(field->second)) != field->second) {
                return false;
            }
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// A profile's key counts only when it derives the profile's identity.
std::string OwnKeyOfProfile(const KbRecord& rec)
{
    const std::string key = ImportFieldOf(rec, "public_key");
    return IdentityUuidFromKey(key) == ImportFieldOf(rec, "identity_uuid") ? key : std::string();
}

// Verifies the record's signature with `key` and keeps what was verified, so that the stored record
// can be compared with it inside the transaction; nothing without a key or with integer columns that
// would not read back as sent.
void VerifyPrepared(const KbRecord& rec, const std::string& key, const std::string& databaseId,
                    KbPreparedRecord& prepared)
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    if (key.empty() || !kind || !IntegersReadBackAsSent(*kind, rec)) {
        return;
    }
    prepared.verifiedRecord = std::make_shared<const KbRecord>(rec);
    prepared.verifiedKey = key;
    prepared.verifiedSignature = ImportFieldOf(rec, "signature");
    prepared.verifiedBytes = CanonicalRecordBytes(rec.kind, databaseId, rec.uuid, SignedFieldTexts(*kind, rec));
    prepared.verified = VerifySignature(prepared.verifiedKey, prepared.verifiedBytes, prepared.verifiedSignature);
}

} // namespace

std::string KnowledgeBase::signerKeyForBatch(const std::string& identityUuid, const std::vector<KbRecord>& records,
                                             std::map<std::string, std::string>& known)
{
    const auto cached = known.find(identityUuid);
    if (cached != known.end()) {
        return cached->second;
    }
    std::string key;
    KbSignatureInfo ignored;
    if (!lookupSignerProfile(identityUuid, key, ignored)) {
        key.clear();
        for (const KbRecord& rec : records) {
            if (rec.kind == "prof" && ImportFieldOf(rec, "identity_uuid") == identityUuid) {
                key = OwnKeyOfProfile(rec);
                if (!key.empty()) {
                    break;
                }
            }
        }
    }
    known.emplace(identityUuid, key);
    return key;
}

void KnowledgeBase::judgeRecords(const std::vector<KbRecord>& records, KbImportBatch& batch)
{
    batch.prepared.assign(records.size(), KbPreparedRecord());
    // The key of the identity each record names needs the file and is looked up on this thread. The
    // puller asked only for records this file neither has nor refused, so every record is judged;
    // the few that an earlier record of the batch makes superfluous are skipped in the transaction.
    std::vector<std::string> keys(records.size());
    std::vector<char> wantsKey(records.size(), 0);
    std::map<std::string, std::string> signerKeys;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KbRecord& rec = records[i];
        const std::string signer = NamedSigner(rec);
        const bool signedRecord = !signer.empty() || rec.fields.count("signature") != 0;
        batch.prepared[i].unsignedRecord = !signedRecord && rec.kind != "succ";
        // A hand-over carries two signatures over bytes of its own; it is checked when stored.
        if (signedRecord && rec.kind != "succ" && !signer.empty()) {
            keys[i] = rec.kind == "prof" ? OwnKeyOfProfile(rec) : signerKeyForBatch(signer, records, signerKeys);
            // A profile brings its own key; any other signer's may still be on its way into the file.
            wantsKey[i] = rec.kind != "prof" && keys[i].empty();
        }
    }
    // The rest depends on the record alone and runs on every core.
    RunOnAllCores(records.size(), [&](std::size_t i) {
        const KbRecord& rec = records[i];
        KbPreparedRecord& prepared = batch.prepared[i];
        std::vector<std::string> blobs;
        std::string reason;
        KbdDocument body;
        const bool revision = rec.kind == "rev";
        const bool valid = ValidateRecordAlone(rec, reason, &blobs, revision ? &body : nullptr);
        // A verdict against the file's rows ('frem', 'prge') follows in the transaction.
        prepared.checked = !valid || ValidatesAlone(rec.kind);
        prepared.invalidReason = valid ? std::string() : reason.empty() ? "ungültig" : reason;
        prepared.blobs = std::move(blobs);
        if (valid) {
            // Parsed by the validation exactly when the revision has a body.
            if (revision && rec.fields.count("body")) {
                prepared.content = std::make_shared<const KbDerivedRows>(DeriveDocumentRows(body));
            }
            prepared.awaitsKey = wantsKey[i] != 0;
            VerifyPrepared(rec, keys[i], databaseId, prepared);
        }
    });
}

void KnowledgeBase::verifyLateSigners(const std::vector<KbRecord>& records, KbImportBatch& batch)
{
    std::vector<std::size_t> late;
    std::vector<std::string> keys;
    std::map<std::string, std::string> signerKeys;
    for (std::size_t i = 0; i < records.size(); ++i) {
        KbPreparedRecord& prepared = batch.prepared[i];
        if (!prepared.awaitsKey) {
            continue;
        }
        prepared.awaitsKey = false;
        std::string key = signerKeyForBatch(NamedSigner(records[i]), records, signerKeys);
        if (!key.empty()) {
            late.push_back(i);
            keys.push_back(std::move(key));
        }
    }
    RunOnAllCores(late.size(), [&](std::size_t j) {
        VerifyPrepared(records[late[j]], keys[j], databaseId, batch.prepared[late[j]]);
    });
}

void KnowledgeBase::fetchBatchBlobs(const std::vector<KbRecord>& records, const KbBlobFetch& fetchBlob,
                                    KbImportBatch& batch)
{
    // A forged revision may name any number of blobs; it must not make this computer fetch one.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KbRecord& rec = records[i];
        KbPreparedRecord& prepared = batch.prepared[i];
        if (rec.kind != "rev" || !(prepared.unsignedRecord || prepared.verified.value_or(false)) ||
            std::all_of(prepared.blobs.begin(), prepared.blobs.end(),
                        [this](const std::string& blobId) { return hasBlob(blobId); })) {
            continue;
        }
        // A record the rules keep out needs no download. Its parents may still be on their way in this
        // batch, and a verdict that needs the rows waits for the transaction.
        if (prepared.checked) {
            const KbRecordFate fate = fateBeforeStoring(rec, prepared);
            if (fate.kind != KbRecordFate::Apply && fate.kind != KbRecordFate::MissingParent) {
                continue;
            }
        }
        for (const std::string& blobId : prepared.blobs) {
            if (batch.fetched.count(blobId) || hasBlob(blobId)) {
                continue;
            }
            KbPrivateCopy copy;
            FetchBlobInto(blobId, fetchBlob, copy);
            batch.fetched.emplace(blobId, std::move(copy));
        }
    }
}

KbSignatureStatus KnowledgeBase::storedSignatureStatus(const KbRecord& rec, const KbPreparedRecord& prepared,
                                                       KbImportBatch& batch)
{
    if (!prepared.verified) {
        const KbSignatureInfo signature = checkSignature(rec.kind, rec.uuid);
        if (signature.status == KbSignatureStatus::Valid && signature.signerId != NamedSigner(rec)) {
            return KbSignatureStatus::Invalid;
        }
        return signature.status;
    }
    // What was stored must be what was verified, byte for byte; anything else is a forgery as much
    // as a signature that does not verify. A row that holds exactly the verified record is that; any
    // other is judged by its canonical bytes, as the record's signature covers them.
    const std::string signerId = NamedSigner(rec);
    const KbRecord& verified = *prepared.verifiedRecord;
    const bool asVerified = verified.kind == rec.kind && verified.uuid == rec.uuid &&
                            NamedSigner(verified) == signerId &&
                            (storedAsBound(rec, verified, batch) || storedAsSent(verified));
    std::vector<std::string> fields;
    if (!asVerified) {
        std::string storedSigner;
        std::string signature;
        if (!signingFields(rec.kind, rec.uuid, fields, storedSigner, signature) ||
            CanonicalRecordBytes(rec.kind, databaseId, rec.uuid, fields) != prepared.verifiedBytes ||
            signature != prepared.verifiedSignature || storedSigner != signerId) {
            return KbSignatureStatus::Invalid;
        }
    }
    std::string key;
    if (rec.kind == "prof") {
        key = asVerified                                    ? OwnKeyOfProfile(verified)
              : IdentityUuidFromKey(fields[1]) == fields[0] ? fields[1]
                                                            : std::string();
    } else if (const auto known = batch.storedSignerKeys.find(signerId); known != batch.storedSignerKeys.end()) {
        key = known->second;
    } else {
        KbSignatureInfo ignored;
        if (!lookupSignerProfile(signerId, key, ignored)) {
            key.clear();
        }
        batch.storedSignerKeys.emplace(signerId, key);
    }
    if (key.empty()) {
        return KbSignatureStatus::Invalid;
    }
    // The identity's profile in the file now names another key than the one used before the lock.
    if (key != prepared.verifiedKey) {
        return VerifySignature(key, prepared.verifiedBytes, prepared.verifiedSignature) ? KbSignatureStatus::Valid
                                                                                        : KbSignatureStatus::Invalid;
    }
    return *prepared.verified ? KbSignatureStatus::Valid : KbSignatureStatus::Invalid;
}

bool KnowledgeBase::storedAsBound(const KbRecord& stored, const KbRecord& verified, KbImportBatch& batch)
{
    if (stored.fields != verified.fields || stored.parents != verified.parents) {
        return false;
    }
    // Read back, the parents come in the order of their index.
    for (std::size_t i = 1; i < stored.parents.size(); ++i) {
        if (!(stored.parents[i - 1] < stored.parents[i])) {
            return false;
        }
    }
    const auto known = batch.keepsAsBound.find(stored.kind);
    if (known != batch.keepsAsBound.end()) {
        return known->second;
    }
    const KbRecordKind* kind = FindRecordKind(stored.kind);
    std::map<std::string, std::string> declared;
    {
        Stmt info(statements, "SELECT name, upper(type) FROM pragma_table_info(?)");
        info.bindText(1, kind->table);
        while (info.step()) {
            declared.emplace(info.columnText(0), info.columnText(1));
        }
    }
    // A trigger may change what was written.
    bool keeps = true;
    {
        Stmt triggers(statements,
                      "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN (?, 'revision_parents')");
        triggers.bindText(1, kind->table);
        keeps = !triggers.step();
    }
    // A column's affinity follows from its declared type; only a text affinity keeps every bound text
    // as it is, and only a real one changes a bound integer. Bytes stay bytes in any column.
    for (const KbRecordColumn& column : keeps ? kind->columns : std::vector<KbRecordColumn>()) {
        const auto type = declared.find(column.name);
        if (type == declared.end()) {
            keeps = false;
            break;
        }
        const auto has = [&](const char* part) { return type->second.find(part) != std::string::npos; };
        const bool integer = has("INT");
        const bool text = !integer && (has("CHAR") || has("CLOB") || has("TEXT"));
        const bool none = !integer && !text && (has("BLOB") || type->second.empty());
        const bool real = !integer && !text && !none && (has("REAL") || has("FLOA") || has("DOUB"));
        if ((column.type == 'T' && !text && !none) || (column.type == 'I' && real)) {
            keeps = false;
            break;
        }
    }
    batch.keepsAsBound.emplace(stored.kind, keeps);
    return keeps;
}

bool KnowledgeBase::storedAsSent(const KbRecord& rec)
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < kind->columns.size(); ++i) {
        sql += (i ? ", " : "") + kind->columns[i].name;
    }
    sql += " FROM " + kind->table + " WHERE " + kind->keyColumn + " = ?";
    {
        Stmt row(statements, sql);
        row.bindText(1, rec.uuid);
        if (!row.step()) {
            return false;
        }
        for (std::size_t i = 0; i < kind->columns.size(); ++i) {
            const KbRecordColumn& column = kind->columns[i];
            const int index = static_cast<int>(i);
            const auto field = rec.fields.find(column.name);
            if (row.columnIsNull(index) || field == rec.fields.end()) {
                if (!row.columnIsNull(index) || field != rec.fields.end()) {
                    return false;
                }
                continue;
            }
            // Read as the stored record is read for its canonical bytes.
            const bool same = column.type == 'I' ? std::to_string(row.columnInt64(index)) == field->second
                                                 : row.columnView(index) == field->second;
            if (!same) {
                return false;
            }
        }
    }
    if (rec.kind != "rev") {
        return true;
    }
    Stmt parents(statements, "SELECT parent_uuid FROM revision_parents WHERE revision_uuid = ? ORDER BY parent_uuid");
    parents.bindText(1, rec.uuid);
    std::size_t next = 0;
    while (parents.step()) {
        if (next == rec.parents.size() || parents.columnView(0) != rec.parents[next]) {
            return false;
        }
        ++next;
    }
    return next == rec.parents.size();
}
