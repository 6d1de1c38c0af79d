// Rows derived from a document's revision graph: its heads, its row in the document lists, its
// tags, links, field values and full-text row. They are local to the file, never signed or logged,
// and recomputed for one document whenever its revisions change, always inside the writer's
// transaction so they never disagree with the committed revisions.

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <sqlite3.h>

#include "model/Json.h"
#include "model/KbdDocument.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"

namespace {

// The document column of the full-text table is not indexed, so finding an entry by it reads the
// whole index. Each entry therefore sits under the rowid of its document's `documents` row, where
// one lookup finds it; an entry that is not there (a file compacted since, or rows removed by a
// purge) is still found by the full search, which then puts it back in place.
void DeleteSearchEntryEverywhere(sqlite3* db, const std::string& documentUuid)
{
    Stmt stmt(db, "DELETE FROM search_index WHERE document_uuid = ?");
    stmt.bindText(1, documentUuid);
    stmt.run();
}

std::string StoredBody(StatementCache& statements, const std::string& revisionUuid)
{
    if (revisionUuid.empty()) {
        return {};
    }
    Stmt stmt(statements, "SELECT body FROM revisions WHERE revision_uuid = ?");
    stmt.bindText(1, revisionUuid);
    return stmt.step() ? stmt.columnText(0) : std::string();
}

} // namespace

std::string SearchText(const KbdDocument& doc)
{
    std::string text = doc.plainText();
    for (const std::vector<std::string>& tag : doc.tags) {
        text += '\n';
        for (std::size_t i = 0; i < tag.size(); ++i) {
            text += (i ? " " : "") + tag[i];
        }
    }
    for (const KbdField& field : doc.fields) {
        text += '\n' + field.name;
        for (const json& value : field.values) {
            text += ' ' + FieldValueText(value);
        }
    }
    return text;
}

std::string TagPathJson(const std::vector<std::string>& tagPath)
{
    return CompactJson(json(tagPath));
}

std::vector<std::string> KnowledgeBase::queryHeads(const std::string& documentUuid)
{
    // The tombstones a purge keeps for its partners do not bring the document back here. A file
    // still being upgraded to the table of waiting purges kept none. Once there, the table stays, so
    // the lists' many calls ask only once.
    waitingPurgesTable = waitingPurgesTable || tableExists("waiting_purges");
    if (waitingPurgesTable && isPurgedDocument(documentUuid)) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> leaves;
    {
        Stmt stmt(statements, "SELECT r.revision_uuid, r.created_at FROM revisions r WHERE r.document_uuid = ? "
                              "AND NOT EXISTS (SELECT 1 FROM revision_parents p WHERE p.parent_uuid = r.revision_uuid) "
                              "AND (r.body IS NOT NULL OR r.deleted <> 0) "
                              "ORDER BY r.author_id IS NULL, r.created_at DESC, r.revision_uuid DESC");
        stmt.bindText(1, documentUuid);
        while (stmt.step()) {
            leaves.emplace_back(stmt.columnText(0), stmt.columnText(1));
        }
    }
    const std::set<std::string> superseded =
        leaves.size() > 1 ? supersededLeaves(documentUuid, leaves) : std::set<std::string>();
    std::vector<std::string> heads;
    for (auto& [revision, createdAt] : leaves) {
        if (!superseded.count(revision)) {
            heads.push_back(std::move(revision));
        }
    }
    return heads;
}

std::set<std::string> KnowledgeBase::supersededLeaves(const std::string& documentUuid,
                                                      const std::vector<std::pair<std::string, std::string>>& leaves)
{
    const std::set<std::string> listed = purgeListedRevisions(documentUuid);
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& leaf : leaves) {
        if (listed.count(leaf.first)) {
            candidates.push_back(leaf);
        }
    }
    std::set<std::string> superseded;
    if (candidates.empty()) {
        return superseded;
    }
    // A listed leaf is one that some replica pruned under a descendant. Its descendants arrive here
    // through emptied revisions whose parents this file never learnt, so the graph here cannot tell;
    // the listing can. Only a leaf behind such a gap may stand for it, and only when it is not older,
    // so that a listing does not hide a concurrent head whose own history is whole.
    std::string newestUnlisted;
    for (const auto& [revision, createdAt] : leaves) {
        if (!listed.count(revision) && brokenByPruning(revision)) {
            newestUnlisted = std::max(newestUnlisted, createdAt);
        }
    }
    if (newestUnlisted.empty()) {
        return superseded;
    }
    for (const auto& [revision, createdAt] : candidates) {
        if (createdAt <= newestUnlisted) {
            superseded.insert(revision);
        }
    }
    return superseded;
}

bool KnowledgeBase::brokenByPruning(const std::string& revisionUuid)
{
    // A revision without content and without parents: a placeholder of a purge list, or an emptied
    // first revision; either way its ancestry is not known here.
    Stmt gap(statements, "SELECT 1 FROM revisions r WHERE r.revision_uuid = ? AND r.body IS NULL AND r.deleted = 0 "
                         "AND NOT EXISTS (SELECT 1 FROM revision_parents p WHERE p.revision_uuid = r.revision_uuid)");
    Stmt parents(statements, "SELECT parent_uuid FROM revision_parents WHERE revision_uuid = ?");
    std::set<std::string> visited = {revisionUuid};
    std::vector<std::string> pending = {revisionUuid};
    for (int taken = 0; !pending.empty() && taken < 10000; ++taken) {
        const std::string revision = std::move(pending.back());
        pending.pop_back();
        gap.bindText(1, revision);
        const bool found = gap.step();
        gap.reset();
        if (found) {
            return true;
        }
        parents.bindText(1, revision);
        while (parents.step()) {
            std::string parent = parents.columnText(0);
            if (visited.insert(parent).second) {
                pending.push_back(std::move(parent));
            }
        }
        parents.reset();
    }
    return false;
}

// The revision itself when it has a body, else the nearest ancestor with one: ancestors are
// visited latest first, each once, and the search gives up after 10000 of them.
std::string KnowledgeBase::contentRevision(const std::string& revisionUuid, std::vector<std::string>* path)
{
    std::set<std::string> visited = {revisionUuid};
    std::map<std::string, std::string> reachedFrom;
    std::set<std::pair<std::string, std::string>> pending = {{std::string(), revisionUuid}};
    Stmt row(statements, "SELECT body IS NOT NULL FROM revisions WHERE revision_uuid = ?");
    Stmt parents(statements, "SELECT p.parent_uuid, r.created_at FROM revision_parents p "
                             "JOIN revisions r ON r.revision_uuid = p.parent_uuid WHERE p.revision_uuid = ?");
    for (int taken = 0; !pending.empty() && taken < 10000; ++taken) {
        const std::string revision = std::prev(pending.end())->second;
        pending.erase(std::prev(pending.end()));
        row.bindText(1, revision);
        const bool hasBody = row.step() && row.columnInt64(0) != 0;
        row.reset();
        if (hasBody) {
            if (path) {
                for (std::string step = revision; step != revisionUuid; step = reachedFrom[step]) {
                    path->push_back(step);
                }
                path->push_back(revisionUuid);
                std::reverse(path->begin(), path->end());
            }
            return revision;
        }
        parents.bindText(1, revision);
        while (parents.step()) {
            const std::string parent = parents.columnText(0);
            if (visited.insert(parent).second) {
                pending.emplace(parents.columnText(1), parent);
                reachedFrom[parent] = revision;
            }
        }
        parents.reset();
    }
    return {};
}

std::string KnowledgeBase::contentBody(const std::string& revisionUuid)
{
    return StoredBody(statements, contentRevision(revisionUuid));
}

void KnowledgeBase::reindexDocument(const std::string& documentUuid, const KbDerivedRowsByRevision* storedContents)
{
    // A live document has exactly one full-text entry, normally under its row's rowid.
    bool hadEntry = false;
    {
        Stmt row(statements, "SELECT rowid FROM documents WHERE document_uuid = ? AND deleted = 0");
        row.bindText(1, documentUuid);
        if (row.step()) {
            hadEntry = true;
            Stmt entry(statements, "DELETE FROM search_index WHERE rowid = ? AND document_uuid = ?");
            entry.bindInt64(1, row.columnInt64(0));
            entry.bindText(2, documentUuid);
            entry.run();
            if (sqlite3_changes(handle()) == 0) {
                DeleteSearchEntryEverywhere(handle(), documentUuid);
            }
        }
    }
    for (const char* sql :
         {"DELETE FROM heads WHERE document_uuid = ?", "DELETE FROM documents WHERE document_uuid = ?",
          "DELETE FROM document_tags WHERE document_uuid = ?", "DELETE FROM links WHERE source_document = ?",
          "DELETE FROM field_values WHERE document_uuid = ?"}) {
        Stmt stmt(statements, sql);
        stmt.bindText(1, documentUuid);
        stmt.run();
    }
    const std::vector<std::string> heads = queryHeads(documentUuid);
    if (heads.empty()) {
        // The rows of a purged document are removed before it is rebuilt, so its entry is searched.
        if (!hadEntry) {
            DeleteSearchEntryEverywhere(handle(), documentUuid);
        }
        return;
    }
    {
        Stmt insert(statements, "INSERT INTO heads (document_uuid, revision_uuid) VALUES (?, ?)");
        for (const std::string& head : heads) {
            insert.bindText(1, documentUuid);
            insert.bindText(2, head);
            insert.run();
            insert.reset();
        }
    }
    const std::string& current = heads.front();
    std::string author;
    std::string changedAt;
    bool deleted = false;
    {
        Stmt stmt(statements, "SELECT author, created_at, deleted FROM revisions WHERE revision_uuid = ?");
        stmt.bindText(1, current);
        if (!stmt.step()) {
            throw std::runtime_error("Revision fehlt: " + current);
        }
        author = stmt.columnText(0);
        changedAt = stmt.columnText(1);
        deleted = stmt.columnInt64(2) != 0;
    }
    // A body that is empty or does not parse gives an empty content document, not a failure. A
    // revision this batch stored brings its rows worked out while it was judged.
    const std::string contentUuid = contentRevision(current);
    const KbDerivedRows* content = nullptr;
    if (storedContents) {
        const auto stored = storedContents->find(contentUuid);
        content = stored == storedContents->end() ? nullptr : stored->second;
    }
    KbDerivedRows derivedHere;
    if (!content) {
        KbdDocument document;
        std::string parseError;
        ParseKbdDocument(StoredBody(statements, contentUuid), document, parseError);
        if (deleted) {
            derivedHere.title = document.title;
        } else {
            derivedHere = DeriveDocumentRows(document);
        }
        content = &derivedHere;
    }
    {
        Stmt insert(statements, "INSERT INTO documents (document_uuid, revision_uuid, title, author, changed_at, "
                                "deleted, conflict) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.bindText(1, documentUuid);
        insert.bindText(2, current);
        insert.bindText(3, content->title);
        insert.bindText(4, author);
        insert.bindText(5, changedAt);
        insert.bindInt64(6, deleted ? 1 : 0);
        insert.bindInt64(7, heads.size() > 1 ? 1 : 0);
        insert.run();
    }
    const std::int64_t documentRow = sqlite3_last_insert_rowid(handle());
    if (deleted) {
        return;
    }
    insertContentRows(documentRow, documentUuid, *content);
}

std::vector<std::string> KnowledgeBase::heads(const std::string& documentUuid)
{
    try {
        return queryHeads(documentUuid);
    } catch (const std::exception&) {
        return {};
    }
}

std::string KnowledgeBase::createdAt(const std::string& documentUuid)
{
    try {
        Stmt stmt(statements, "SELECT MIN(NULLIF(created_at, '')) FROM revisions WHERE document_uuid = ?");
        stmt.bindText(1, documentUuid);
        return stmt.step() ? stmt.columnText(0) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> KnowledgeBase::obsoleteBodies(const std::string& documentUuid)
{
    // A tombstone between a head and the content behind it stays with its record: emptied, it would
    // reach partners only as a placeholder without parents, and the content revision it supersedes
    // would stay a head there.
    std::set<std::string> keep;
    for (const std::string& head : queryHeads(documentUuid)) {
        keep.insert(head);
        std::vector<std::string> path;
        contentRevision(head, &path);
        keep.insert(path.begin(), path.end());
    }
    std::vector<std::string> obsolete;
    // A tombstone under a restored revision is listed too: left in the log, it would reach a new
    // replica as a head beside the current one, since the restore above it arrives there only as a
    // placeholder without parents.
    Stmt stmt(statements, "SELECT revision_uuid FROM revisions WHERE document_uuid = ? AND "
                          "(body IS NOT NULL OR deleted <> 0) ORDER BY revision_uuid");
    stmt.bindText(1, documentUuid);
    while (stmt.step()) {
        std::string revision = stmt.columnText(0);
        if (!keep.count(revision)) {
            obsolete.push_back(std::move(revision));
        }
    }
    return obsolete;
}

std::vector<std::pair<std::string, std::vector<std::string>>> KnowledgeBase::allObsoleteBodies()
{
    std::vector<std::string> documents;
    {
        Stmt stmt(statements, "SELECT document_uuid FROM documents ORDER BY document_uuid");
        while (stmt.step()) {
            documents.push_back(stmt.columnText(0));
        }
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> result;
    for (const std::string& document : documents) {
        std::vector<std::string> obsolete = obsoleteBodies(document);
        if (!obsolete.empty()) {
            result.emplace_back(document, std::move(obsolete));
        }
    }
    return result;
}

void KnowledgeBase::rebuildSearchIndex()
{
    try {
        {
            Stmt stmt(statements, "SELECT value FROM local_settings WHERE key = 'search_index'");
            if (stmt.step() && stmt.columnText(0) == "2") {
                return;
            }
        }
        Transaction transaction(handle());
        exec("DELETE FROM search_index");
        std::vector<std::pair<std::int64_t, std::string>> live;
        {
            Stmt stmt(statements, "SELECT rowid, document_uuid FROM documents WHERE deleted = 0");
            while (stmt.step()) {
                live.emplace_back(stmt.columnInt64(0), stmt.columnText(1));
            }
        }
        Stmt insert(statements, "INSERT INTO search_index (rowid, document_uuid, title, text) VALUES (?, ?, ?, ?)");
        for (const auto& [row, document] : live) {
            const std::vector<std::string> heads = queryHeads(document);
            if (heads.empty()) {
                continue;
            }
            const std::string body = contentBody(heads.front());
            KbdDocument content;
            std::string parseError;
            if (!body.empty() && !ParseKbdDocument(body, content, parseError)) {
                continue;
            }
            insert.bindInt64(1, row);
            insert.bindText(2, document);
            insert.bindText(3, content.title);
            insert.bindText(4, body.empty() ? std::string() : SearchText(content));
            insert.run();
            insert.reset();
        }
        exec("INSERT OR REPLACE INTO local_settings (key, value) VALUES ('search_index', '2')");
        transaction.commit();
    } catch (const std::exception&) {
        // The recorded version stays as it was, so the next open tries again.
    }
}
