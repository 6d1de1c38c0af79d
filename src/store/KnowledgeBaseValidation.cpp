// Validation of records pulled from another replica. They are untrusted: before one is stored its
// shape must fit its kind (known columns, well-formed UUIDs, times, signatures, flags and names,
// sane parents, a parseable body). The signature itself is checked after storing.

#include <utility>

#include "core/Identity.h"
#include "model/FieldValues.h"
#include "model/KbdDocument.h"
#include "store/KbImportBatch.h"
#include "store/KnowledgeBase.h"
#include "store/RecordCheck.h"

namespace {

// Judges one record in two stages, stopping at the first failure with its text in `reason`.
// ValidateRecordAlone looks up the kind, runs the checks shared by the kinds, then branches to the
// kind's own check, all on the record's fields. KnowledgeBase::validateRecord follows with the
// stage that compares the record with stored rows. The order matters: the kinds' own checks mostly
// test presence and meaning, because unknown columns, malformed UUIDs and overlong names have been
// refused before them.
constexpr std::size_t kMaxParents = 1000;

// The kind-independent checks, in their fixed order.
bool CheckCommonShape(const KbRecord& rec, const KbRecordKind& kind, std::string& reason)
{
    if (!ParsesAsUuid(rec.uuid)) {
        reason = "ungültige UUID";
        return false;
    }
    for (const auto& [column, value] : rec.fields) {
        bool known = false;
        for (const KbRecordColumn& candidate : kind.columns) {
            known = known || candidate.name == column;
        }
        if (!known) {
            reason = "unbekannte Spalte " + column;
            return false;
        }
    }
    RecordCheck check(rec, reason);
    // Optional columns are tested only when present. Whether a kind must have the column is left
    // to requireColumns in that kind's own check.
    if (HasField(rec, "created_at") && !IsTimestampText(check.value("created_at"))) {
        reason = "ungültiger Zeitpunkt";
        return false;
    }
    // No presence test is needed here: an absent column reads as the empty text, whose size 0
    // passes.
    for (const char* column : {"author", "name"}) {
        if (check.value(column).size() > kMaxNameBytes) {
            reason = std::string("zu lang: ") + column;
            return false;
        }
    }
    if (HasField(rec, "signature") && check.value("signature").size() != 64) {
        reason = "ungültige Signatur";
        return false;
    }
    const bool authoredKind = rec.kind == "rev" || rec.kind == "frev" || rec.kind == "fent" || rec.kind == "frem";
    // Comparing the two presence bits refuses just the one-sided cases; a record with neither an
    // author_id nor a signature passes as unsigned.
    if (authoredKind && HasField(rec, "author_id") != HasField(rec, "signature")) {
        reason = "Signatur ohne ID oder ID ohne Signatur";
        return false;
    }
    // One list serves the different kinds, since a column the record lacks is skipped. The
    // branches in ValidateRecordAlone rely on this and ask only for presence.
    for (const char* column : {"author_id", "replica_uuid", "document_uuid", "folder_uuid", "parent_folder",
                               "identity_uuid", "old_identity", "new_identity"}) {
        if (HasField(rec, column) && !ParsesAsUuid(check.value(column))) {
            reason = std::string("ungültige UUID in ") + column;
            return false;
        }
    }
    return true;
}

// Checks a revision and hands out what the parsed body yields. `blobs` and `parsed` are written
// only once everything has passed; a failure or a valid tombstone leaves them as the caller had
// them.
bool CheckRevision(const KbRecord& rec, std::string& reason, std::vector<std::string>* blobs, KbdDocument* parsed)
{
    RecordCheck check(rec, reason);
    if (!check.requireColumns({"document_uuid", "author", "replica_uuid", "created_at", "deleted"}) ||
        !check.flag("deleted")) {
        return false;
    }
    if (HasField(rec, "encryption") && check.value("encryption") != kKbEncryptionScheme) {
        reason = "unbekanntes Verfahren der Verschlüsselung";
        return false;
    }
    // flag() has already limited the value to "0" or "1", so one comparison decides. From here
    // body and tombstone exclude each other: "1" with a body fails, and so does "0" without one.
    const bool deleted = check.value("deleted") == "1";
    if (deleted && HasField(rec, "body")) {
        reason = "Tombstone mit Inhalt";
        return false;
    }
    if (!deleted && !HasField(rec, "body")) {
        reason = "Revision ohne Inhalt";
        return false;
    }
    // Exactly 1000 parents still pass, 1001 do not. An empty list passes too, as for a revision
    // that has no predecessor.
    if (rec.parents.size() > kMaxParents) {
        reason = "zu viele Vorgänger";
        return false;
    }
    for (const std::string& parent : rec.parents) {
        if (!ParsesAsUuid(parent) || parent == rec.uuid) {
            reason = "ungültiger Vorgänger";
            return false;
        }
    }
    if (!deleted) {
        const std::string body = check.value("body");
        std::string parseError;
        KbdDocument document;
        // The size is tested first so that an oversized body never reaches the parser; parseError
        // is then still empty and the reason ends after the colon.
        if (body.size() > kMaxKbdDocumentBytes || !ParseKbdDocument(body, document, parseError)) {
            reason = "Inhalt ungültig: " + parseError;
            return false;
        }
        // The blobs have to be read before `document` is moved into `parsed` below.
        if (blobs) {
            *blobs = document.referencedBlobs();
        }
        if (parsed) {
            *parsed = std::move(document);
        }
    }
    return true;
}

bool CheckFolderRevision(const KbRecord& rec, std::string& reason)
{
    RecordCheck check(rec, reason);
    if (!check.requireColumns({"folder_uuid", "name", "author", "replica_uuid", "created_at", "deleted"}) ||
        !check.flag("deleted")) {
        return false;
    }
    const std::string name = check.value("name");
    // requireColumns accepts a column that is present but empty, so the empty name needs its own
    // test.
    if (name.empty() || name.find('/') != std::string::npos || name.size() > kMaxNameBytes) {
        reason = "ungültiger Ordnername";
        return false;
    }
    return true;
}

bool CheckProfile(const KbRecord& rec, std::string& reason)
{
    RecordCheck check(rec, reason);
    if (!check.requireColumns({"identity_uuid", "public_key", "name", "has_password", "created_at", "signature"}) ||
        !check.flag("has_password")) {
        return false;
    }
    const std::string publicKey = check.value("public_key");
    // The identity is recomputed from the key, so a profile cannot pair a key with some other
    // identity. The length test comes first, so only 32-byte keys are used for the derivation. The
    // texts must match exactly, even in the case of hexadecimal letters.
    if (publicKey.size() != 32 || IdentityUuidFromKey(publicKey) != check.value("identity_uuid")) {
        reason = "Schlüssel passt nicht zur Identität";
        return false;
    }
    return true;
}

bool CheckSuccession(const KbRecord& rec, std::string& reason)
{
    RecordCheck check(rec, reason);
    if (!check.requireColumns({"old_identity", "new_identity", "created_at", "signature_old", "signature_new"})) {
        return false;
    }
    // The common check measures only a column called `signature`; these two have other names and
    // are measured here.
    if (check.value("signature_old").size() != 64 || check.value("signature_new").size() != 64) {
        reason = "ungültige Signatur";
        return false;
    }
    return true;
}

bool CheckMark(const KbRecord& rec, std::string& reason)
{
    RecordCheck check(rec, reason);
    if (!check.requireColumns(
            {"identity_uuid", "document_uuid", "kind", "value", "created_at", "replica_uuid", "signature"})) {
        return false;
    }
    const std::string kind = check.value("kind");
    const std::string value = check.value("value");
    // The allowed value depends on the kind: "favorite" takes "0" or "1" but not the empty text,
    // while "read" takes the empty text or a UUID, so "read" with "1" fails. Any other kind of
    // mark is refused.
    const bool valid = (kind == "favorite" && (value == "0" || value == "1")) ||
                       (kind == "read" && (value.empty() || ParsesAsUuid(value)));
    if (!valid) {
        reason = "ungültige Marke";
        return false;
    }
    return true;
}

} // namespace

bool ValidateRecordAlone(const KbRecord& rec, std::string& reason, std::vector<std::string>* blobs, KbdDocument* parsed)
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    if (!kind) {
        reason = "unbekannte Art";
        return false;
    }
    if (!CheckCommonShape(rec, *kind, reason)) {
        return false;
    }
    RecordCheck check(rec, reason);
    if (rec.kind == "rev") {
        return CheckRevision(rec, reason, blobs, parsed);
    }
    if (rec.kind == "frev") {
        return CheckFolderRevision(rec, reason);
    }
    if (rec.kind == "fent") {
        return check.requireColumns({"folder_uuid", "document_uuid", "author", "replica_uuid", "created_at"});
    }
    if (rec.kind == "frem") {
        return check.requireColumns({"author", "replica_uuid", "created_at"});
    }
    if (rec.kind == "prof") {
        return CheckProfile(rec, reason);
    }
    if (rec.kind == "succ") {
        return CheckSuccession(rec, reason);
    }
    if (rec.kind == "kbnm") {
        return check.requireColumns({"name", "identity_uuid", "replica_uuid", "created_at", "signature"}) &&
               KnowledgeBase::checkName(check.value("name"), reason);
    }
    if (rec.kind == "purg") {
        return check.requireColumns({"document_uuid", "identity_uuid", "replica_uuid", "created_at", "signature"});
    }
    if (rec.kind == "ekey") {
        if (!check.requireColumns({"identity_uuid", "public_key", "created_at", "signature"})) {
            return false;
        }
        if (check.value("public_key").size() != 32) {
            reason = "ungültiger Schlüssel";
            return false;
        }
        return true;
    }
    // Not even the required columns have been looked at here: checkPurgedRevisions does that
    // together with its row checks, so this true is only provisional.
    if (rec.kind == "prge") {
        return true;
    }
    // Every known kind without a branch above ends here and is judged as a mark. A kind added to
    // the table of kinds needs its own branch before this line.
    return CheckMark(rec, reason);
}

// The three excluded kinds are those with a branch in validateAgainstRowsOrThrow; the two lists
// must change together.
bool ValidatesAlone(const std::string& kind)
{
    return kind != "frem" && kind != "prge" && kind != "rev";
}

bool KnowledgeBase::validateRecord(const KbRecord& rec, std::string& reason)
{
    return ValidateRecordAlone(rec, reason, nullptr) && validateAgainstRowsOrThrow(rec, reason);
}

// Expects a record that ValidateRecordAlone has accepted. A refusal returns false with a reason,
// whereas a failing SQLite statement throws, so the caller needs a guard for that. A 'frem' passes
// only once the 'fent' with the same UUID is stored.
bool KnowledgeBase::validateAgainstRowsOrThrow(const KbRecord& rec, std::string& reason)
{
    if (rec.kind == "frem" && !hasRecord("fent", rec.uuid)) {
        reason = "Ordnereintrag fehlt";
        return false;
    }
    if (rec.kind == "prge") {
        return checkPurgedRevisions(rec, reason);
    }
    if (rec.kind == "rev") {
        return checkParentsOfOwnDocument(rec, reason);
    }
    return true;
}

bool KnowledgeBase::checkParentsOfOwnDocument(const KbRecord& rec, std::string& reason)
{
    // Else one revision would take the head of a document it does not belong to, and the pruning of
    // its own document would then empty the other one's content.
    const std::string documentUuid = ImportFieldOf(rec, "document_uuid");
    Stmt owner(statements, "SELECT document_uuid FROM revisions WHERE revision_uuid = ?");
    // A parent not stored here gives no row and passes; only one known to belong to another
    // document is refused.
    for (const std::string& parent : rec.parents) {
        owner.bindText(1, parent);
        const bool foreign = owner.step() && owner.columnText(0) != documentUuid;
        // The owner is compared before the reset, which ends access to the row, and the reset must
        // precede the next bindText because SQLite refuses to bind a statement still in progress.
        owner.reset();
        if (foreign) {
            reason = "Vorgänger gehört zu einem anderen Dokument";
            return false;
        }
    }
    return true;
}

bool KnowledgeBase::checkPurgedRevisions(const KbRecord& rec, std::string& reason)
{
    RecordCheck check(rec, reason);
    if (!check.requireColumns(
            {"document_uuid", "revisions", "identity_uuid", "replica_uuid", "created_at", "signature"})) {
        return false;
    }
    const std::string listed = check.value("revisions");
    const std::vector<std::string> revisions = SplitComma(listed);
    // The list must already be in canonical form: "b,a" becomes "a,b" and "a,a" becomes "a", so
    // both differ from the input and fail. An empty piece can survive this, as in ",a", but the
    // UUID test below refuses it.
    bool wellFormed = !revisions.empty() && CanonicalRevisionList(revisions) == listed;
    for (const std::string& revision : revisions) {
        wellFormed = wellFormed && ParsesAsUuid(revision);
    }
    if (!wellFormed) {
        reason = "ungültige Liste der Fassungen";
        return false;
    }
    const std::string documentUuid = check.value("document_uuid");
    for (const std::string& revision : revisions) {
        std::string body;
        std::string owner;
        bool deleted = false;
        // Revisions unknown here are accepted; only a stored one owned by another document refuses
        // the record.
        if (readRevisionRow(revision, body, owner, deleted) && owner != documentUuid) {
            reason = "Fassung gehört zu einem anderen Dokument";
            return false;
        }
    }
    return true;
}
