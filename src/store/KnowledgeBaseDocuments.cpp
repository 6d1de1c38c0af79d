// Writing documents: every change is a new revision signed by the current ID on top of the
// revisions it was made from, never an update in place. Two writers on the same base leave two heads,
// a conflict that a later revision over both joins. After each write only the current content of the
// document keeps its body; superseded bodies are purged under a signed record so every replica drops
// them too.

#include <algorithm>
#include <set>

#include "core/SecretString.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"

namespace {

// Both cases would lose data on saving. `encrypted` is set by `decodeStoredBody` when the current
// ID could not open the content, so such a document holds nothing but its clear part. A save would
// replace the sealed content with that remainder. It throws, so callers run it inside `attempt`,
// which reports through `error`.
void RefuseUnwritable(const KbdDocument& document)
{
    if (document.version > 1 || document.encrypted) {
        throw std::runtime_error("Dokument aus einer neueren Version kann nicht gespeichert werden");
    }
}

// Lets reader lists be compared without regard to order or repetition: {a, b} and {b, a, a} give
// the same set.
std::set<std::string> AsSet(const std::vector<std::string>& items)
{
    return {items.begin(), items.end()};
}

} // namespace

// Writes one signed revision with everything that hangs on it: resources, log entry, derived rows,
// read mark and purge. A null `document` writes a tombstone, and an empty `createdAt` means now.
// Failures are thrown partway through, after some rows may already be in, so callers wrap it in a
// write transaction. Returns the UUID of the new revision.
std::string KnowledgeBase::writeRevision(const std::string& documentUuid, std::vector<std::string> parents,
                                         const KbdDocument* document, const std::string& createdAt)
{
    publishProfileRecord();
    if (document && document->encrypted) {
        throw std::runtime_error("verschlüsselt: nur ein Empfänger kann es speichern");
    }
    {
        // revision_parents has one row per parent, and the signature covers exactly those rows.
        std::set<std::string> seen;
        // The first occurrence stays and the order is kept: {A, B, A} becomes {A, B}. The order
        // matters because `encryptBody` looks at the first parent when it tries to reuse a content
        // key. The lambda holds `seen` by reference, so copies of it made by the algorithm share
        // one set.
        parents.erase(std::remove_if(parents.begin(), parents.end(),
                                     [&](const std::string& parent) { return !seen.insert(parent).second; }),
                      parents.end());
    }

    std::vector<std::string> referenced;
    std::vector<std::string> resources;
    std::string body;
    std::string encryption;
    if (document) {
        referenced = document->referencedBlobs();
        requireBlobs(referenced);
        if (!document->readers.empty()) {
            // `resources` receives the IDs of the sealed copies here, not the plain IDs in
            // `referenced`. The cleanup further down relies on that difference.
            body = encryptBody(documentUuid, parents, *document, resources);
            encryption = kKbEncryptionScheme;
        } else {
            body = WriteKbdDocument(*document);
            resources = referenced;
            // A file known only as a sealed copy goes back into the store in plain form, so the
            // document can lose its encryption without losing its images and attachments.
            for (const std::string& blobId : referenced) {
                // Present in plain form already. What is left is a file that `requireBlobs` let
                // through because its key is in `blobKeys`.
                if (hasBlob(blobId)) {
                    continue;
                }
                SecretString plain;
                std::string storedId;
                std::string failure;
                // The body names the file by `blobId`, so the plain bytes must come back under
                // exactly that ID. A different ID would leave the reference in the body pointing
                // at nothing, and the save is given up instead.
                if (!readBlob(blobId, plain.bytes(), failure) || !putBlob(plain.bytes(), storedId, failure) ||
                    storedId != blobId) {
                    throw std::runtime_error("Bild oder Anhang nicht entschlüsselt: " +
                                             (storedId.empty() || storedId == blobId ? failure : std::string()));
                }
            }
        }
        // The limit applies to the body as stored. An encrypted body carries its ciphertext in
        // Base64, which grows by a third, so 12 MiB of sealed content already fills 16 MiB before
        // the rest of the envelope is added.
        refuseOversizedBody(body);
    }

    std::string time = createdAt.empty() ? NowUtcTimestamp() : createdAt;
    {
        // A revision is not dated before its parents, even if this machine's clock is behind the
        // one that wrote them: with a clock at 10:00 and parents of 09:58 and 10:05, the revision
        // gets 10:05. This holds for a given `createdAt` too. Comparing as text works because the
        // timestamps have a fixed width with the largest unit first. A parent without a row
        // changes nothing.
        Stmt parentTime(statements, "SELECT created_at FROM revisions WHERE revision_uuid = ?");
        for (const std::string& parent : parents) {
            parentTime.bindText(1, parent);
            if (parentTime.step() && parentTime.columnText(0) > time) {
                time = parentTime.columnText(0);
            }
            // SQLite refuses to bind to a statement that has been stepped and not reset, so this
            // must come before the next parent.
            parentTime.reset();
        }
    }

    KbRecord revision{"rev", Uuid::random().toString(), {}, parents};
    revision.fields = {{"document_uuid", documentUuid},   {"author", signer.name},
                       {"replica_uuid", replicaId},       {"created_at", time},
                       {"deleted", document ? "0" : "1"}, {"author_id", signer.id}};
    // A tombstone has no "body" field at all, rather than an empty one.
    if (document) {
        revision.fields["body"] = body;
    }
    if (!encryption.empty()) {
        revision.fields["encryption"] = encryption;
    }
    // Signed after the optional body and encryption fields are in; a field added later would not
    // be covered by the signature.
    revision.fields["signature"] = signRecord(revision);
    storeRecord(revision);
    {
        Stmt resource(statements, "INSERT INTO revision_resources (revision_uuid, blob_id) VALUES (?, ?)");
        for (const std::string& blobId : resources) {
            resource.bindText(1, revision.uuid);
            resource.bindText(2, blobId);
            resource.run();
            resource.reset();
        }
    }
    appendLog("rev", revision.uuid);

    if (!encryption.empty()) {
        // Only the sealed copies of an encrypted document's files may remain.
        Stmt drop(
            handle(),
            "DELETE FROM blobs WHERE blob_id = ? AND NOT EXISTS (SELECT 1 FROM revision_resources WHERE blob_id = ?)");
        // A plain copy stays while some revision still lists it in `revision_resources`, such as
        // an earlier unencrypted one. This revision lists the sealed IDs and so does not hold the
        // plain copies back.
        for (const std::string& blobId : referenced) {
            drop.bindText(1, blobId);
            drop.bindText(2, blobId);
            drop.run();
            drop.reset();
        }
    }

    // The superseded bodies follow from the revision graph alone, and the purge that empties them
    // rebuilds the derived rows, which it leaves as this revision makes them: without one they are
    // rebuilt here, so that every save rebuilds them once.
    const std::vector<std::string> superseded =
        keepOnlyCurrent ? obsoleteBodies(documentUuid) : std::vector<std::string>();
    if (superseded.empty()) {
        reindexDocument(documentUuid);
    }

    // The current revision is the newest head, as the derived rows name it.
    const std::vector<std::string> heads = queryHeads(documentUuid);
    std::string readMark;
    {
        Stmt stmt(statements, "SELECT revision_uuid FROM read_marks WHERE document_uuid = ?");
        stmt.bindText(1, documentUuid);
        if (stmt.step()) {
            readMark = stmt.columnText(0);
        }
    }
    // The writer has seen what was just saved, so the document must not show as unread. The mark
    // goes to the newest head, which in a conflict need not be the revision written here. If the
    // mark already names it, no further mark is made.
    if (!heads.empty() && readMark != heads.front()) {
        setMark(documentUuid, "read", heads.front());
    }

    // Not empty means the rebuild above was skipped, so this call also brings the derived rows up
    // to date.
    if (!superseded.empty()) {
        purgeRevisions(documentUuid, superseded);
    }
    // A purge from elsewhere that waited for the trash is applied now, as on every other replica.
    settleWaitingPurges(documentUuid, nullptr);
    return revision.uuid;
}

bool KnowledgeBase::createDocument(const KbdDocument& document, std::string& documentUuid, std::string& error)
{
    std::string created;
    if (!attempt(error, [&] {
            RefuseUnwritable(document);
            created = Uuid::random().toString();
        })) {
        return false;
    }
    if (!writeOutsideAllList(created, &document, error,
                             [&] { writeRevision(created, {}, &document, NowUtcTimestamp()); })) {
        return false;
    }
    // Handed out after the write has succeeded; on failure the caller's variable keeps its value.
    documentUuid = created;
    return true;
}

void KnowledgeBase::requireBlobs(const std::vector<std::string>& blobIds)
{
    for (const std::string& blobId : blobIds) {
        // A file counts as present in two ways: its plain copy is stored, or `blobKeys` has an
        // entry for it, made when an encrypted document naming it was opened or written.
        if (!hasBlob(blobId) && !blobKeys.count(blobId)) {
            throw std::runtime_error("Bild oder Anhang fehlt in der Datenbank: " + blobId);
        }
    }
}

void KnowledgeBase::refuseOversizedBody(const std::string& body)
{
    if (body.size() > kMaxKbdDocumentBytes) {
        throw std::runtime_error("Dokument größer als 16 MiB");
    }
}

// Looks at the arguments alone and does not query the database, so `prepareDocumentWithId` can run
// it ahead of the write. Whether the UUID is already taken is checked separately by
// `refuseExistingDocument`.
void KnowledgeBase::checkNewDocument(const std::string& documentUuid, const KbdDocument& document,
                                     const std::string& createdAt)
{
    RefuseUnwritable(document);
    Uuid parsed;
    // Comparing with the text written back admits one spelling per UUID. An upper-case form that
    // parses would come back in lower case, differ and be refused; otherwise one document could be
    // stored under two text keys.
    if (!Uuid::parse(documentUuid, parsed) || parsed.isNil() || parsed.toString() != documentUuid) {
        throw std::runtime_error("Ungültige Dokument-UUID (klein geschrieben, mit Bindestrichen): " + documentUuid);
    }
    // The format is enforced because `writeRevision` compares timestamps as text.
    if (!IsTimestampText(createdAt)) {
        throw std::runtime_error("Zeitpunkt nicht im Format JJJJ-MM-TTThh:mm:ss.mmmZ: " + createdAt);
    }
}

// Asks `revisions`, not `documents`, so a UUID also counts as taken when all that is left of its
// document is a tombstone or a revision without a body.
void KnowledgeBase::refuseExistingDocument(const std::string& documentUuid)
{
    Stmt stmt(statements, "SELECT 1 FROM revisions WHERE document_uuid = ?");
    stmt.bindText(1, documentUuid);
    if (stmt.step()) {
        throw std::runtime_error("Dokument gibt es schon: " + documentUuid);
    }
}

bool KnowledgeBase::createDocumentWithId(const std::string& documentUuid, const KbdDocument& document,
                                         const std::string& createdAt, std::string& error)
{
    // Without readers the document takes the prepared path, which inserts its derived rows
    // directly. With readers it needs `encryptBody`, which stores sealed files as it goes, and so
    // it goes through `writeRevision`.
    if (document.readers.empty()) {
        KbPreparedDocument prepared;
        return prepareDocumentWithId(documentUuid, document, createdAt, prepared, error) &&
               createPreparedDocument(prepared, error);
    }
    const bool acceptable = attempt(error, [&] {
        checkNewDocument(documentUuid, document, createdAt);
        refuseExistingDocument(documentUuid);
    });
    return acceptable && inWriteTransaction(error, [&] { writeRevision(documentUuid, {}, &document, createdAt); });
}

// Does the costly part of a creation ahead of the write: serializing, deriving the rows and
// signing both records. It is const and stores nothing. Existing UUID, missing files and body size
// are left to `createPreparedDocument`, which checks them at the time of writing. `prepared` is
// assigned as the last step and stays untouched on failure.
bool KnowledgeBase::prepareDocumentWithId(const std::string& documentUuid, const KbdDocument& document,
                                          const std::string& createdAt, KbPreparedDocument& prepared,
                                          std::string& error) const
{
    return attempt(error, [&] {
        checkNewDocument(documentUuid, document, createdAt);
        if (!document.readers.empty()) {
            throw std::runtime_error("Ein Dokument mit Empfängern wird erst beim Schreiben verschlüsselt");
        }
        KbPreparedDocument made;
        made.documentUuid = documentUuid;
        made.resources = document.referencedBlobs();
        std::string body = WriteKbdDocument(document);
        // The rows are derived from the body as stored, exactly as a rebuild derives them later.
        KbdDocument content;
        std::string parseError;
        ParseKbdDocument(body, content, parseError);
        made.derived = DeriveDocumentRows(content);

        made.revision = KbRecord{"rev", Uuid::random().toString(), {}, {}};
        // The body is moved into the record here, so the parse above has to come first.
        made.revision.fields = {{"document_uuid", documentUuid}, {"author", signer.name}, {"replica_uuid", replicaId},
                                {"created_at", createdAt},       {"deleted", "0"},        {"author_id", signer.id},
                                {"body", std::move(body)}};
        made.revision.fields["signature"] = signRecord(made.revision);
        // A new document has no earlier mark for this one to come after; the writer makes sure.
        made.readMark = KbRecord{"mark",
                                 Uuid::random().toString(),
                                 {{"identity_uuid", signer.id},
                                  {"document_uuid", documentUuid},
                                  {"kind", "read"},
                                  {"value", made.revision.uuid},
                                  {"created_at", NowUtcTimestamp()},
                                  {"replica_uuid", replicaId}},
                                 {}};
        // The mark's value is the UUID of the revision, so it can be made and signed only once
        // that UUID is fixed.
        made.readMark.fields["signature"] = signRecord(made.readMark);
        prepared = std::move(made);
    });
}

// The writing half of a creation. It leaves the same kinds of rows as `writeRevision` does for a
// first revision, but takes records and derived rows as prepared, so little work is done while the
// transaction is open.
bool KnowledgeBase::createPreparedDocument(const KbPreparedDocument& prepared, std::string& error)
{
    return inWriteTransaction(error, [&] {
        const std::string& documentUuid = prepared.documentUuid;
        // Must come first: `insertNewDocumentRows` inserts without clearing, so a document that
        // already exists would end up with a second set of derived rows.
        refuseExistingDocument(documentUuid);
        publishProfileRecord();
        requireBlobs(prepared.resources);
        refuseOversizedBody(prepared.revision.fields.at("body"));
        storeRecord(prepared.revision);
        {
            Stmt resource(statements, "INSERT INTO revision_resources (revision_uuid, blob_id) VALUES (?, ?)");
            for (const std::string& blobId : prepared.resources) {
                resource.bindText(1, prepared.revision.uuid);
                resource.bindText(2, blobId);
                resource.run();
                resource.reset();
            }
        }
        appendLog("rev", prepared.revision.uuid);
        insertNewDocumentRows(prepared);
        bool markedElsewhere = false;
        {
            Stmt latest(statements, "SELECT 1 FROM personal_marks WHERE document_uuid = ? AND kind = 'read'");
            latest.bindText(1, documentUuid);
            markedElsewhere = latest.step();
        }
        if (markedElsewhere) {
            // A mark left from elsewhere: the new one must come after it, so it is made here.
            setMark(documentUuid, "read", prepared.revision.uuid);
        } else {
            storeRecord(prepared.readMark);
            appendLog("mark", prepared.readMark.uuid);
            // `writeRevision` reads this table to decide whether a new mark is needed, so it has
            // to name the new revision. A row already there for the document is overwritten.
            Stmt read(statements, "INSERT INTO read_marks (document_uuid, revision_uuid) VALUES (?, ?) "
                                  "ON CONFLICT (document_uuid) DO UPDATE SET revision_uuid = excluded.revision_uuid");
            read.bindText(1, documentUuid);
            read.bindText(2, prepared.revision.uuid);
            read.run();
        }
        for (const KbPreparedFolder& folder : prepared.newFolders) {
            insertPreparedFolder(folder);
        }
        for (const KbRecord& filing : prepared.filings) {
            insertPreparedFiling(filing);
        }
        // A single revision supersedes nothing, so there is nothing to purge.
    });
}

bool KnowledgeBase::saveDocument(const std::string& baseRevision, const KbdDocument& document, std::string& newRevision,
                                 std::string& error)
{
    return saveRevision(baseRevision, document, newRevision, nullptr, error);
}

bool KnowledgeBase::saveDocument(const std::string& baseRevision, const KbdDocument& document, std::string& newRevision,
                                 KbDocumentInfo& savedRow, std::string& error)
{
    return saveRevision(baseRevision, document, newRevision, &savedRow, error);
}

// Saves in three steps: check the base revision, return early if nothing changed, otherwise write
// a revision with the base as its sole parent. If the base is no longer a head, the result is a
// second head, a conflict, and not an error. `savedRow` may be null when the caller does not want
// the row.
bool KnowledgeBase::saveRevision(const std::string& baseRevision, const KbdDocument& document, std::string& newRevision,
                                 KbDocumentInfo* savedRow, std::string& error)
{
    std::string documentUuid;
    bool unchanged = false;
    const bool acceptable = attempt(error, [&] {
        RefuseUnwritable(document);
        std::string body;
        bool deleted = false;
        if (!readRevisionRow(baseRevision, body, documentUuid, deleted)) {
            throw std::runtime_error("Revision nicht gefunden: " + baseRevision);
        }
        // Leaving here is no failure: `unchanged` stays false and the document is written. A
        // deleted or emptied base has no content to compare with.
        if (deleted || body.empty()) {
            return;
        }
        const std::vector<std::string> heads = queryHeads(documentUuid);
        // A newer revision has replaced the base. Even content equal to the base is then written,
        // since it differs from what is current and skipping it would drop the caller's version.
        if (std::find(heads.begin(), heads.end(), baseRevision) == heads.end()) {
            return;
        }
        KbdDocument stored;
        std::string ignored;
        // Both sides are compared in serialized form, so differences in the stored text that do
        // not survive parsing and writing do not count. A base that cannot be decoded or opened
        // counts as changed.
        unchanged = decodeBody(documentUuid, body, stored, ignored) && !stored.encrypted &&
                    WriteKbdDocument(stored) == WriteKbdDocument(document) &&
                    AsSet(stored.readers) == AsSet(document.readers);
    });
    if (!acceptable) {
        return false;
    }
    if (unchanged) {
        if (savedRow && !documentRow(documentUuid, *savedRow, error)) {
            return false;
        }
        // Reports success with the base itself as the new revision, so saving without a change
        // adds nothing to the history.
        newRevision = baseRevision;
        return true;
    }
    // Filled inside the callback and passed on after it has succeeded, so a failed write leaves
    // the caller's `newRevision` and `savedRow` as they were.
    std::string written;
    KbDocumentInfo row;
    if (!writeOutsideAllList(documentUuid, &document, error, [&] {
            written = writeRevision(documentUuid, {baseRevision}, &document, {});
            if (savedRow) {
                row = currentRow(documentUuid);
            }
        })) {
        return false;
    }
    newRevision = written;
    if (savedRow) {
        *savedRow = std::move(row);
    }
    return true;
}

// Joins heads by writing one revision over several parents. A null `merged` settles the conflict
// by deleting the document. An empty `revisions` takes all current heads as parents; otherwise it
// names the versions the caller merged.
bool KnowledgeBase::resolveConflict(const std::string& documentUuid, const KbdDocument* merged,
                                    const std::vector<std::string>& revisions, std::string& error)
{
    if (merged && !attempt(error, [&] { RefuseUnwritable(*merged); })) {
        return false;
    }
    return inWriteTransaction(error, [&] {
        // Read inside the transaction, so the heads that are checked are the ones the new revision
        // is written against.
        const std::vector<std::string> heads = queryHeads(documentUuid);
        if (heads.size() < 2) {
            throw std::runtime_error("Dokument hat keinen Konflikt (mehr)");
        }
        const std::vector<std::string>& parents = revisions.empty() ? heads : revisions;
        bool anyHead = false;
        for (const std::string& parent : parents) {
            std::string body;
            std::string owner;
            bool deleted = false;
            // An unknown parent or one of another document would tie the revision into a foreign
            // history.
            if (!readRevisionRow(parent, body, owner, deleted) || owner != documentUuid) {
                throw std::runtime_error("Fassung gehört nicht zu diesem Dokument: " + parent);
            }
            anyHead = anyHead || std::find(heads.begin(), heads.end(), parent) != heads.end();
        }
        // One current head among the parents is enough. With heads {C, D}, merging {A, B} is
        // refused because both have been replaced, while {B, D} is accepted; C is then not a
        // parent and remains a head beside the new revision.
        if (!anyHead) {
            throw std::runtime_error("Der Konflikt wurde inzwischen anderswo gelöst");
        }
        writeRevision(documentUuid, parents, merged, {});
    });
}
