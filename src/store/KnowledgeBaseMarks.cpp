// Personal marks: each user's favourites and last-read revisions as signed 'mark' records that
// replicate, and the local view of the current ID's marks (local_state, read_marks) that document
// lists read. Marks of other IDs stay in the file but never show.

#include <cstdint>
#include <set>

#include <sqlite3.h>

#include "core/Uuid.h"
#include "model/Json.h"
#include "store/KnowledgeBase.h"
#include "store/RecordTime.h"

namespace {

// Folds the rows of one query into an FNV-1a digest, each column ended by a byte no text holds.
void FoldRows(StatementCache& statements, const char* sql, std::uint64_t& digest)
{
    Stmt stmt(statements, sql);
    while (stmt.step()) {
        for (const int column : {0, 1}) {
            for (const unsigned char c : stmt.columnText(column) + '\x1f') {
                digest = (digest ^ c) * 1099511628211u;
            }
        }
    }
}

// The local view of the marks as the lists read it.
std::uint64_t MarkStateDigest(StatementCache& statements)
{
    std::uint64_t digest = 14695981039346656037u;
    FoldRows(statements, "SELECT document_uuid, revision_uuid FROM read_marks ORDER BY document_uuid", digest);
    FoldRows(statements, "SELECT document_uuid, favorite FROM local_state ORDER BY document_uuid", digest);
    return digest;
}

} // namespace

void KnowledgeBase::setMark(const std::string& documentUuid, const std::string& kind, const std::string& value)
{
    publishProfileRecord();
    std::string createdAt;
    {
        // The latest mark of a kind wins, so a new one must come after every earlier one, also after
        // one set in the same millisecond.
        Stmt latest(statements, "SELECT MAX(created_at) FROM personal_marks WHERE document_uuid = ? AND kind = ?");
        latest.bindText(1, documentUuid);
        latest.bindText(2, kind);
        createdAt = RecordTimeAfter(latest.step() ? latest.columnText(0) : std::string());
    }
    writeOwnRecord("mark", Uuid::random().toString(),
                   {{"identity_uuid", signer.id},
                    {"document_uuid", documentUuid},
                    {"kind", kind},
                    {"value", value},
                    {"created_at", createdAt},
                    {"replica_uuid", replicaId}});

    if (kind == "favorite") {
        Stmt stmt(statements, "INSERT INTO local_state (document_uuid, favorite) VALUES (?, ?) "
                              "ON CONFLICT (document_uuid) DO UPDATE SET favorite = excluded.favorite");
        stmt.bindText(1, documentUuid);
        stmt.bindInt64(2, value == "1" ? 1 : 0);
        stmt.run();
    } else if (!value.empty()) {
        Stmt stmt(statements, "INSERT INTO read_marks (document_uuid, revision_uuid) VALUES (?, ?) "
                              "ON CONFLICT (document_uuid) DO UPDATE SET revision_uuid = excluded.revision_uuid");
        stmt.bindText(1, documentUuid);
        stmt.bindText(2, value);
        stmt.run();
    } else {
        Stmt stmt(statements, "DELETE FROM read_marks WHERE document_uuid = ?");
        stmt.bindText(1, documentUuid);
        stmt.run();
    }
}

std::set<std::string> KnowledgeBase::ownIdentities()
{
    std::set<std::string> own;
    if (signer.id.empty()) {
        return own;
    }
    std::vector<std::string> pending = {signer.id};
    own.insert(signer.id);
    Stmt older(statements, "SELECT old_identity FROM identity_successions WHERE new_identity = ?");
    while (!pending.empty()) {
        const std::string identity = pending.back();
        pending.pop_back();
        older.bindText(1, identity);
        while (older.step()) {
            const std::string old = older.columnText(0);
            if (own.insert(old).second) {
                pending.push_back(old);
            }
        }
        older.reset();
    }
    return own;
}

void KnowledgeBase::writeLatestMarks(Stmt& marks, const std::set<std::string>& own)
{
    Stmt favorite(statements, "INSERT INTO local_state (document_uuid, favorite) VALUES (?, ?)");
    Stmt read(statements, "INSERT INTO read_marks (document_uuid, revision_uuid) VALUES (?, ?)");
    std::string lastDocument;
    std::string lastKind;
    bool first = true;
    while (marks.step()) {
        if (!own.count(marks.columnText(3))) {
            continue;
        }
        const std::string document = marks.columnText(0);
        const std::string kind = marks.columnText(1);
        // Only the latest own mark of a document and kind counts.
        if (!first && document == lastDocument && kind == lastKind) {
            continue;
        }
        first = false;
        lastDocument = document;
        lastKind = kind;
        const std::string value = marks.columnText(2);
        if (kind == "favorite") {
            favorite.bindText(1, document);
            favorite.bindInt64(2, value == "1" ? 1 : 0);
            favorite.run();
            favorite.reset();
        } else if (kind == "read" && !value.empty()) {
            read.bindText(1, document);
            read.bindText(2, value);
            read.run();
            read.reset();
        }
    }
}

void KnowledgeBase::rebuildMarkState()
{
    const std::set<std::string> own = ownIdentities();
    exec("DELETE FROM local_state; DELETE FROM read_marks;");
    if (own.empty()) {
        return;
    }
    Stmt marks(statements, "SELECT document_uuid, kind, value, identity_uuid FROM personal_marks "
                           "ORDER BY document_uuid, kind, created_at DESC, record_uuid DESC");
    writeLatestMarks(marks, own);
}

void KnowledgeBase::rebuildMarkState(const std::set<std::string>& documents)
{
    const std::set<std::string> own = ownIdentities();
    // One statement each for all the documents, not three per document: a pulled batch brings marks
    // for hundreds of them. Document order is the set's, so the rows go in as they would one by one.
    const std::string listed = CompactJson(json(documents));
    for (const char* sql : {"DELETE FROM local_state WHERE document_uuid IN (SELECT value FROM json_each(?))",
                            "DELETE FROM read_marks WHERE document_uuid IN (SELECT value FROM json_each(?))"}) {
        Stmt clear(statements, sql);
        clear.bindText(1, listed);
        clear.run();
    }
    if (own.empty()) {
        return;
    }
    Stmt marks(statements, "SELECT document_uuid, kind, value, identity_uuid FROM personal_marks "
                           "WHERE document_uuid IN (SELECT value FROM json_each(?)) "
                           "ORDER BY document_uuid, kind, created_at DESC, record_uuid DESC");
    marks.bindText(1, listed);
    writeLatestMarks(marks, own);
}

bool KnowledgeBase::setFavorite(const std::string& documentUuid, bool on, std::string& error)
{
    return inWriteTransaction(error, [&] {
        Stmt stmt(statements, "SELECT COALESCE(favorite, 0) FROM local_state WHERE document_uuid = ?");
        stmt.bindText(1, documentUuid);
        const bool isFavorite = stmt.step() && stmt.columnInt64(0) != 0;
        if (isFavorite != on) {
            setMark(documentUuid, "favorite", on ? "1" : "0");
        }
    });
}

bool KnowledgeBase::setRead(const std::vector<std::string>& documentUuids, bool read, std::string& error)
{
    return inWriteTransaction(error, [&] {
        Stmt state(statements, "SELECT d.revision_uuid, COALESCE(r.revision_uuid, '') FROM documents d "
                               "LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid WHERE d.document_uuid = ?");
        for (const std::string& document : documentUuids) {
            state.bindText(1, document);
            if (!state.step()) {
                state.reset();
                continue;
            }
            const std::string current = state.columnText(0);
            const std::string readMark = state.columnText(1);
            state.reset();
            if (read && readMark != current) {
                setMark(document, "read", current);
            } else if (!read && !readMark.empty()) {
                setMark(document, "read", "");
            }
        }
    });
}

bool KnowledgeBase::reloadState(std::string& error)
{
    try {
        loadMetadata();
        const std::uint64_t before = MarkStateDigest(statements);
        Transaction transaction(handle());
        rebuildMarkState();
        // A rebuild that comes to the same marks is rolled back: committed, it would look like a change
        // to every other connection on the file, which would then refresh and rebuild in turn.
        if (MarkStateDigest(statements) != before) {
            transaction.commit();
        }
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

std::string KnowledgeBase::shownStateStamp()
{
    Stmt stmt(statements, "SELECT (SELECT COALESCE(MAX(seq), 0) FROM log), (SELECT COUNT(*) FROM log), "
                          "(SELECT COUNT(*) FROM read_marks), (SELECT COUNT(*) FROM local_state), "
                          "(SELECT COALESCE(group_concat(key || '=' || value, char(31)), '') FROM "
                          "(SELECT key, value FROM metadata ORDER BY key))");
    std::string stamp;
    if (stmt.step()) {
        for (int column = 0; column < 5; ++column) {
            stamp += stmt.columnText(column) + '\x1e';
        }
    }
    return stamp;
}

bool KnowledgeBase::changedElsewhere()
{
    try {
        std::int64_t version = seenDataVersion;
        {
            Stmt stmt(statements, "PRAGMA data_version");
            if (stmt.step()) {
                version = stmt.columnInt64(0);
            }
        }
        const std::int64_t ownChanges = sqlite3_total_changes64(handle());
        if (seenDataVersion == -1 || version == seenDataVersion) {
            // No other connection committed since the last look, so whatever changed is this one's own
            // doing, and the stamp taken now is the ground for the next comparison.
            if (seenDataVersion == -1 || ownChanges != seenOwnChanges) {
                seenStamp = shownStateStamp();
            }
            seenDataVersion = version;
            seenOwnChanges = ownChanges;
            return false;
        }
        // Another connection committed: a change only when it touched what lists and folders show, not
        // for a partner row or a profile written by a replication that moved nothing.
        const std::string stamp = shownStateStamp();
        const bool changed = stamp != seenStamp;
        seenStamp = stamp;
        seenDataVersion = version;
        seenOwnChanges = ownChanges;
        return changed;
    } catch (const std::exception&) {
        // A file that cannot be read now is told by the next real read.
        return false;
    }
}
