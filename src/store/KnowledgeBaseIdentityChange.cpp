// A database changing hands between IDs. The object can simply sign with another ID; a copy made as
// a new database is re-signed throughout, because every signature covers the database UUID; and a
// hand-over from an old ID to a new one re-encrypts what the old ID could read and re-keys the file,
// so the new ID alone is enough to open the file and everything in it.

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/IdentityName.h"
#include "core/IdentitySuccession.h"
#include "core/Uuid.h"
#include "model/Json.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

// Moves a database's own records, encrypted documents and file key to another signing ID.
// Re-encryption runs in two steps: heads the old IDs could read are first opened into memory as
// KbReencryption items, then each item is written back as a new revision on top of its head. Both
// hand-over paths share this pair and re-key the file last, after the documents are written. The
// copy path instead rewrites author columns, signatures and the log in one transaction. All paths
// depend on the object's signer, so when it changes relative to reading and writing matters.
struct KbReencryption
{
    std::string documentUuid;
    // Becomes the parent of the rewritten revision; for a tombstone it is also the row the trash
    // time is read from.
    std::string headRevision;
    bool tombstone = false;
    // Opened, with its readers moved to the new ID.
    KbdDocument document;
};

namespace {

// The kinds whose records the copy keeps and signs anew; profiles, hand-overs, names and keys are
// replaced by the new owner's.
const char* const kResignedKinds[] = {"rev", "frev", "fent", "frem", "mark", "purg", "prge"};

bool IsResignedKind(const std::string& kind)
{
    // The std::string on one side makes this compare text, not pointers.
    return std::find(std::begin(kResignedKinds), std::end(kResignedKinds), kind) != std::end(kResignedKinds);
}

// `readers` with every old ID replaced by the new one, repeats dropped, order kept.
std::vector<std::string> MovedReaders(const std::vector<std::string>& readers, const std::set<std::string>& oldIds,
                                      const std::string& newIdentity)
{
    std::vector<std::string> moved;
    for (const std::string& reader : readers) {
        // Readers [A, B, A2] with old IDs {A, A2} and new ID N give [N, B]: A becomes N, B stays,
        // and A2 also becomes N, which is already in the list.
        const std::string& now = oldIds.count(reader) ? newIdentity : reader;
        if (std::find(moved.begin(), moved.end(), now) == moved.end()) {
            moved.push_back(now);
        }
    }
    return moved;
}

// Whether the stored body text is an envelope with a recipient entry for one of `oldIds`.
bool EncryptedForOneOf(const std::string& text, const std::set<std::string>& oldIds)
{
    json parsed;
    std::string ignored;
    // Text that is not JSON counts as not encrypted for anyone, so the caller passes over it
    // without counting it as skipped.
    if (!ParseJsonText(text, parsed, ignored)) {
        return false;
    }
    const json* encrypted = JsonMember(parsed, "encrypted");
    // Stays null when "encrypted" is missing or not an object, so plain documents drop out at the
    // next test.
    const json* recipients = encrypted && encrypted->is_object() ? JsonMember(*encrypted, "recipients") : nullptr;
    if (!recipients || !recipients->is_array()) {
        return false;
    }
    for (const json& recipient : *recipients) {
        std::string identity;
        if (recipient.is_object() && GetOptionalString(recipient, "identity", identity) && oldIds.count(identity)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KnowledgeBase::setIdentity(const Identity& id, std::string& error)
{
    signer = id;
    signer.name = CleanIdentityName(signer.name);
    return inWriteTransaction(error, [&] {
        // On a database that cannot be written the object still takes the new ID, but no profile
        // record is published.
        if (isWritable()) {
            publishProfileRecord();
        }
        rebuildMarkState();
    });
}

// Turns a copy into a database of its own, owned by the current signer. Row changes, new
// signatures and the new log commit together, so no mix of old and new UUID is ever stored.
void KnowledgeBase::reassignToIdentity(const std::string& newName)
{
    requireWritable();
    const std::string own = signer.id;
    std::vector<std::pair<std::string, std::string>> resigned;
    {
        // Read before the log is emptied below; keeping the seq order lets the new log list the
        // records in their old order.
        Stmt stmt(statements, "SELECT kind, record_uuid FROM log ORDER BY seq");
        while (stmt.step()) {
            if (IsResignedKind(stmt.columnText(0))) {
                resigned.emplace_back(stmt.columnText(0), stmt.columnText(1));
            }
        }
    }
    std::vector<std::string> handedOver;
    {
        std::vector<std::string> markers;
        Stmt stmt(statements, "SELECT DISTINCT identity_uuid FROM personal_marks ORDER BY identity_uuid");
        while (stmt.step()) {
            markers.push_back(stmt.columnText(0));
        }
        for (const std::string& marker : markers) {
            // Marks of an earlier ID that now leads to this signer count as the signer's own. With
            // A succeeded by the signer and C unrelated, A's marks are moved and C's are deleted.
            if (marker != own && currentSuccessor(marker) == own) {
                handedOver.push_back(marker);
            }
        }
    }

    // A rollback restores only the file, so the catch block puts these two members back by hand.
    const std::string previousDatabase = databaseId;
    const std::string previousName = displayName;
    try {
        Transaction transaction(handle());
        {
            // Must run before the delete of all marks that are not the signer's, or the marks of
            // earlier IDs would be lost with the rest.
            Stmt move(statements, "UPDATE personal_marks SET identity_uuid = ? WHERE identity_uuid = ?");
            for (const std::string& earlier : handedOver) {
                move.bindText(1, own);
                move.bindText(2, earlier);
                move.run();
                move.reset();
            }
        }
        // Set before anything is signed, since each new signature has to cover the new UUID.
        databaseId = Uuid::random().toString();
        {
            Stmt stmt(statements, "UPDATE metadata SET value = ? WHERE key = 'database_uuid'");
            stmt.bindText(1, databaseId);
            stmt.run();
        }
        exec("DELETE FROM rejected_records; DELETE FROM local_settings WHERE key = 'net_replication'; "
             "DELETE FROM identity_profiles; DELETE FROM identity_successions; DELETE FROM kb_names;");
        for (const char* sql :
             {"DELETE FROM personal_marks WHERE identity_uuid <> ?", "UPDATE purged_documents SET identity_uuid = ?",
              "UPDATE purged_revisions SET identity_uuid = ?"}) {
            Stmt stmt(statements, sql);
            stmt.bindText(1, own);
            stmt.run();
        }
        exec("DELETE FROM encryption_keys");
        // No WHERE clause: every row gets the signer as author, whoever wrote it. This comes
        // before the signing loop, which reads the fields to sign from these rows.
        for (const char* sql :
             {"UPDATE revisions SET author_id = ?", "UPDATE folder_revisions SET author_id = ?",
              "UPDATE folder_entries SET author_id = ?", "UPDATE folder_entry_removals SET author_id = ?"}) {
            Stmt stmt(statements, sql);
            stmt.bindText(1, own);
            stmt.run();
        }
        // The log is rebuilt from here: the profile first, then the re-signed records, then the
        // new name.
        exec("DELETE FROM log");
        publishProfileRecord();
        for (const auto& [kind, recordUuid] : resigned) {
            std::vector<std::string> fields;
            std::string signerId;
            std::string oldSignature;
            // A record whose fields cannot be gathered gets neither a new signature nor a log
            // entry.
            if (!signingFields(kind, recordUuid, fields, signerId, oldSignature)) {
                continue;
            }
            const KbRecordKind* row = FindRecordKind(kind);
            // Table and column names cannot be bound as parameters, so they come from the record
            // kind's own entry; the UUID is bound.
            Stmt update(statements, "UPDATE " + row->table + " SET signature = ? WHERE " + row->keyColumn + " = ?");
            update.bindBlob(1, signRecord(kind, recordUuid, fields));
            update.bindText(2, recordUuid);
            update.run();
            appendLog(kind, recordUuid);
        }
        writeNameRecord(newName);
        transaction.commit();
    } catch (...) {
        databaseId = previousDatabase;
        displayName = previousName;
        throw;
    }
}

// Reads and opens only, writing nothing. `skipped` grows by documents, not heads: a document with
// two unopenable heads adds one, and one with an opened and an unopenable head adds an item and
// also one to `skipped`.
std::vector<KbReencryption> KnowledgeBase::collectReencryptions(const std::vector<std::string>& oldIdentities,
                                                                const std::string& newIdentity, int& skipped)
{
    const std::set<std::string> oldIds(oldIdentities.begin(), oldIdentities.end());
    std::vector<std::string> documents;
    {
        Stmt stmt(statements, "SELECT DISTINCT document_uuid FROM revisions ORDER BY document_uuid");
        while (stmt.step()) {
            documents.push_back(stmt.columnText(0));
        }
    }
    std::vector<KbReencryption> items;
    for (const std::string& documentUuid : documents) {
        bool unopened = false;
        for (const std::string& head : queryHeads(documentUuid)) {
            std::string body;
            std::string owner;
            bool deleted = false;
            if (!readRevisionRow(head, body, owner, deleted)) {
                continue;
            }
            // A tombstone's content is looked up through contentBody, so trashed documents are
            // moved to the new ID as well.
            const std::string text = deleted ? contentBody(head) : body;
            if (text.empty() || !EncryptedForOneOf(text, oldIds)) {
                continue;
            }
            KbdDocument opened;
            std::string ignored;
            bool usable = false;
            try {
                // Unusable if decoding fails, if the result is still encrypted, or if its version
                // is 2 or higher.
                usable = decodeBody(documentUuid, text, opened, ignored) && !opened.encrypted && opened.version < 2;
            } catch (const nlohmann::json::exception&) {
                // A damaged envelope from a peer makes this one body unopenable, not the change of ID.
                usable = false;
            }
            if (!usable) {
                unopened = true;
                continue;
            }
            opened.readers = MovedReaders(opened.readers, oldIds, newIdentity);
            items.push_back(KbReencryption{documentUuid, head, deleted, std::move(opened)});
        }
        if (unopened) {
            ++skipped;
        }
    }
    return items;
}

// Each item commits on its own, so a failure part way keeps the items already written, and
// `written` tells how many documents they belong to.
void KnowledgeBase::writeReencrypted(const std::vector<KbReencryption>& items, int& written)
{
    std::set<std::string> documents;
    for (const KbReencryption& item : items) {
        Transaction transaction(handle());
        // A trashed document keeps its trash time: the content goes back on top of the tombstone
        // and a new tombstone at the same time follows it.
        std::string time;
        if (item.tombstone) {
            Stmt stmt(statements, "SELECT created_at FROM revisions WHERE revision_uuid = ?");
            stmt.bindText(1, item.headRevision);
            time = stmt.step() ? stmt.columnText(0) : std::string();
        }
        // For a live document `time` is empty here; only tombstones carry their old time over.
        const std::string revision = writeRevision(item.documentUuid, {item.headRevision}, &item.document, time);
        if (item.tombstone) {
            writeRevision(item.documentUuid, {revision}, nullptr, time);
        }
        transaction.commit();
        // Two rewritten heads of one document are two items but count once.
        if (documents.insert(item.documentUuid).second) {
            ++written;
        }
    }
}

// counts[0] receives the documents rewritten, counts[1] those with a head that could not be
// opened. Both are reset first, so they are valid on failure too.
bool KnowledgeBase::switchIdentity(const Identity& newIdentity, const IdentitySuccession& handOver, int (&counts)[2],
                                   std::string& error)
{
    counts[0] = 0;
    counts[1] = 0;
    if (newIdentity.id.empty() || newIdentity.privateKey.empty()) {
        error = "Die neue ID ist nicht entsperrt";
        return false;
    }
    const Identity previous = signer;
    try {
        requireWritable();
        // With the same ID there is nothing to re-encrypt or re-key; name and profile are
        // refreshed and the rest is left out.
        if (newIdentity.id == previous.id) {
            return setIdentity(newIdentity, error);
        }
        // Read with the old ID's keys while they are still the object's.
        const std::vector<KbReencryption> items = collectReencryptions({previous.id}, newIdentity.id, counts[1]);
        {
            Transaction transaction(handle());
            // Published once under the old ID and again after the signer changes.
            publishProfileRecord();
            signer = newIdentity;
            signer.name = CleanIdentityName(signer.name);
            publishProfileRecord();
            bool stored = false;
            {
                Stmt stmt(statements, "SELECT 1 FROM identity_successions WHERE old_identity = ? AND new_identity = ?");
                stmt.bindText(1, previous.id);
                stmt.bindText(2, newIdentity.id);
                stored = stmt.step();
            }
            // The hand-over is stored only if it names exactly this pair of IDs and the same pair
            // is not there yet.
            if (!stored && handOver.oldIdentity == previous.id && handOver.newIdentity == newIdentity.id) {
                insertSuccession(handOver);
            }
            rebuildMarkState();
            transaction.commit();
        }
        // Runs after the signer has changed, so the new revisions are written under the new ID.
        writeReencrypted(items, counts[0]);
    } catch (const std::exception& failure) {
        error = failure.what();
        // A count of zero means no rewritten document was committed, so the object returns to the
        // old ID; after the first one it stays with the new ID.
        if (signer.id == newIdentity.id && counts[0] == 0) {
            signer = previous;
        }
        return false;
    }
    // Last on purpose: an earlier failure returns before this, leaving the file's key as it was.
    return rekeyToIdentity(newIdentity, error);
}

// Completes a hand-over for an ID that already signs here, covering all its predecessors in one
// pass. It may run again: heads rewritten earlier no longer list an old ID and are passed over.
bool KnowledgeBase::adoptPredecessors(const Identity& id, int (&counts)[2], std::string& error)
{
    counts[0] = 0;
    counts[1] = 0;
    try {
        requireWritable();
        // Thrown inside the try, so the caller gets it as `error` and a false result.
        if (id.id != signer.id) {
            throw std::runtime_error("Die Datenbank ist mit einer anderen ID geöffnet");
        }
        {
            Transaction transaction(handle());
            adoptSuccessions(id);
            rebuildMarkState();
            transaction.commit();
        }
        // Filled only while documents are opened and rewritten; the success path and the catch
        // block both clear it, so the old identities do not linger in the object.
        predecessors = id.predecessors();
        std::vector<std::string> oldIds;
        for (const Identity& predecessor : predecessors) {
            oldIds.push_back(predecessor.id);
        }
        if (!oldIds.empty()) {
            writeReencrypted(collectReencryptions(oldIds, signer.id, counts[1]), counts[0]);
        }
        predecessors.clear();
    } catch (const std::exception& failure) {
        predecessors.clear();
        error = failure.what();
        return false;
    }
    // Reached even without predecessors, so the file is re-keyed to the signer in that case too.
    return rekeyToIdentity(signer, error);
}
