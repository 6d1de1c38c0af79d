// The record log: the order in which partners receive this database's records, existence checks
// for records by kind, and moving revisions behind their parents when the log order has to change.

#include <limits>
#include <map>
#include <set>

#include "store/KnowledgeBase.h"

// Keeps records in a numbered sequence that logAt and logSince read by position and relogRevisions
// rearranges. An insert that conflicts with an existing entry is ignored and leaves that entry in
// place, so relogRevisions deletes an entry before appending it again. The log and conflict
// readers turn a database error into an empty answer, while the existence checks and the writing
// functions let the exception reach their caller.
void KnowledgeBase::appendLog(const std::string& kind, const std::string& recordUuid)
{
    Stmt stmt(statements, "INSERT OR IGNORE INTO log (kind, record_uuid) VALUES (?, ?)");
    stmt.bindText(1, kind);
    stmt.bindText(2, recordUuid);
    stmt.run();
}

// False stands for both a missing number and a failed read, and out is unchanged in either case.
bool KnowledgeBase::logAt(std::int64_t seq, KbLogEntry& out)
{
    try {
        Stmt stmt(statements, "SELECT seq, kind, record_uuid FROM log WHERE seq = ?");
        stmt.bindInt64(1, seq);
        if (!stmt.step()) {
            return false;
        }
        out = KbLogEntry{stmt.columnInt64(0), stmt.columnText(1), stmt.columnText(2)};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The bound is exclusive: after 7, the first entry can be 8. Numbers may have gaps, since moved
// revisions give up their old ones.
std::vector<KbLogEntry> KnowledgeBase::logSince(std::int64_t afterSeq)
{
    std::vector<KbLogEntry> entries;
    try {
        Stmt stmt(statements, "SELECT seq, kind, record_uuid FROM log WHERE seq > ? ORDER BY seq");
        stmt.bindInt64(1, afterSeq);
        while (stmt.step()) {
            entries.push_back(KbLogEntry{stmt.columnInt64(0), stmt.columnText(1), stmt.columnText(2)});
        }
    } catch (const std::exception&) {
        // Entries gathered before the failure are dropped, so a caller never takes a cut-off list
        // for the full one.
        return {};
    }
    return entries;
}

bool KnowledgeBase::hasRecord(const std::string& kind, const std::string& recordUuid)
{
    const KbRecordKind* row = FindRecordKind(kind);
    if (!row) {
        return false;
    }
    // Asked for every record and parent a pull brings: the texts are made once.
    static const std::map<std::string, std::string> queries = [] {
        std::map<std::string, std::string> made;
        for (const KbRecordKind& each : KbRecordKinds()) {
            // SQL cannot bind table or column names, so they are joined in from the record kind
            // table, never from the caller's argument; an unknown kind has already returned false.
            made.emplace(each.kind, "SELECT 1 FROM " + each.table + " WHERE " + each.keyColumn + " = ?");
        }
        return made;
    }();
    Stmt stmt(statements, queries.at(row->kind));
    stmt.bindText(1, recordUuid);
    return stmt.step();
}

bool KnowledgeBase::isRejected(const std::string& kind, const std::string& recordUuid)
{
    Stmt stmt(statements, "SELECT 1 FROM rejected_records WHERE kind = ? AND record_uuid = ?");
    stmt.bindText(1, kind);
    stmt.bindText(2, recordUuid);
    return stmt.step();
}

bool KnowledgeBase::isPurgedDocument(const std::string& documentUuid)
{
    // A purge counts only when its record is not in waiting_purges. With two purge records for a
    // document, one of them waiting, the other still makes this true.
    Stmt stmt(statements, "SELECT 1 FROM purged_documents p WHERE p.document_uuid = ? AND NOT EXISTS "
                          "(SELECT 1 FROM waiting_purges w WHERE w.record_uuid = p.record_uuid)");
    stmt.bindText(1, documentUuid);
    return stmt.step();
}

// Zero can also mean that the count could not be read.
std::int64_t KnowledgeBase::conflictCount()
{
    try {
        Stmt stmt(statements, "SELECT COUNT(*) FROM documents WHERE conflict = 1");
        return stmt.step() ? stmt.columnInt64(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Moves the given revisions that still have content, and every descendant with content, to the
// end of the log so that each comes after its moved parents; ties keep the old order, then go to
// the smaller UUID. A revision caught in a cycle (which valid data never has) keeps its place.
void KnowledgeBase::relogRevisions(const std::vector<std::string>& revisionUuids)
{
    std::set<std::string> moving;
    {
        // A deleted revision counts as content even when its body is NULL.
        Stmt hasContent(statements,
                        "SELECT 1 FROM revisions WHERE revision_uuid = ? AND (body IS NOT NULL OR deleted <> 0)");
        for (const std::string& revision : revisionUuids) {
            hasContent.bindText(1, revision);
            if (hasContent.step()) {
                moving.insert(revision);
            }
            hasContent.reset();
        }
        Stmt children(statements, "SELECT p.revision_uuid FROM revision_parents p "
                                  "JOIN revisions r ON r.revision_uuid = p.revision_uuid "
                                  "WHERE p.parent_uuid = ? AND (r.body IS NOT NULL OR r.deleted <> 0)");
        // Starts from the full list given, not from moving, so children of a revision that has no
        // content itself are still found.
        std::vector<std::string> pending = revisionUuids;
        while (!pending.empty()) {
            const std::string revision = pending.back();
            pending.pop_back();
            children.bindText(1, revision);
            while (children.step()) {
                const std::string child = children.columnText(0);
                // Queued only on first insertion, so a child reached through two parents is
                // expanded once and a cycle cannot loop forever.
                if (moving.insert(child).second) {
                    pending.push_back(child);
                }
            }
            children.reset();
        }
    }
    if (moving.empty()) {
        return;
    }

    std::map<std::string, std::int64_t> oldPosition;
    std::map<std::string, int> inDegree;
    std::map<std::string, std::vector<std::string>> childrenOf;
    {
        Stmt position(statements, "SELECT seq FROM log WHERE kind = ? AND record_uuid = ?");
        Stmt parents(statements, "SELECT parent_uuid FROM revision_parents WHERE revision_uuid = ?");
        for (const std::string& revision : moving) {
            position.bindText(1, "rev");
            position.bindText(2, revision);
            // A revision not yet in the log sorts behind the logged ones that are ready with it,
            // and gets its first entry below.
            oldPosition[revision] =
                position.step() ? position.columnInt64(0) : std::numeric_limits<std::int64_t>::max();
            position.reset();
            // Set even without parents, because the search for starting points goes through this
            // map.
            inDegree[revision] = 0;
            parents.bindText(1, revision);
            while (parents.step()) {
                const std::string parent = parents.columnText(0);
                // Parents that stay put impose no order here, as only moved revisions are
                // appended.
                if (moving.count(parent)) {
                    childrenOf[parent].push_back(revision);
                    ++inDegree[revision];
                }
            }
            parents.reset();
        }
    }

    // Ordered by old position, then UUID. Say A was at 5, its child B at 3 and an unrelated C at
    // 4: C and A are ready, C goes first, then A, which releases B, giving C, A, B.
    std::set<std::pair<std::int64_t, std::string>> ready;
    for (const auto& [revision, degree] : inDegree) {
        if (degree == 0) {
            ready.emplace(oldPosition[revision], revision);
        }
    }
    Stmt remove(statements, "DELETE FROM log WHERE kind = ? AND record_uuid = ?");
    while (!ready.empty()) {
        // Copied, since the erase destroys the element it comes from.
        const std::string revision = ready.begin()->second;
        ready.erase(ready.begin());
        remove.bindText(1, "rev");
        remove.bindText(2, revision);
        remove.run();
        remove.reset();
        appendLog("rev", revision);
        for (const std::string& child : childrenOf[revision]) {
            // A merge with two moving parents goes from 2 to 1 to 0 and is released after the
            // second. Members of a cycle never reach 0, so their entries are never deleted.
            if (--inDegree[child] == 0) {
                ready.emplace(oldPosition[child], child);
            }
        }
    }
}
