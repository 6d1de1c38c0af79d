// Rows derived from a document's revision graph: its heads, its current revision and its row in
// the document list. They are local to the file, never signed or logged, and recomputed from the
// revisions whenever those change.
//
// Tags, links, field values and the search text of a document are derived here later; until then
// those tables are emptied by a rebuild and filled by nothing.

#include <set>

#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

std::vector<std::string> KnowledgeBase::queryHeads(const std::string& documentUuid)
{
    std::vector<std::string> heads;
    Stmt stmt(handle(), "SELECT r.revision_uuid FROM revisions r WHERE r.document_uuid = ? "
                        "AND NOT EXISTS (SELECT 1 FROM revision_parents p WHERE p.parent_uuid = r.revision_uuid) "
                        "AND (r.body IS NOT NULL OR r.deleted <> 0) ORDER BY r.created_at DESC, r.revision_uuid DESC");
    stmt.bindText(1, documentUuid);
    while (stmt.step()) {
        heads.push_back(stmt.columnText(0));
    }
    return heads;
}

// The revision itself when it has a body, else the nearest ancestor with one: ancestors are
// visited latest first, each once, and the search gives up after 10000 of them.
std::string KnowledgeBase::contentRevision(const std::string& revisionUuid)
{
    std::set<std::string> visited = {revisionUuid};
    std::set<std::pair<std::string, std::string>> pending = {{std::string(), revisionUuid}};
    Stmt row(handle(), "SELECT body IS NOT NULL FROM revisions WHERE revision_uuid = ?");
    Stmt parents(handle(), "SELECT p.parent_uuid, r.created_at FROM revision_parents p "
                           "JOIN revisions r ON r.revision_uuid = p.parent_uuid WHERE p.revision_uuid = ?");
    for (int taken = 0; !pending.empty() && taken < 10000; ++taken) {
        const std::string revision = std::prev(pending.end())->second;
        pending.erase(std::prev(pending.end()));
        row.bindText(1, revision);
        const bool hasBody = row.step() && row.columnInt64(0) != 0;
        row.reset();
        if (hasBody) {
            return revision;
        }
        parents.bindText(1, revision);
        while (parents.step()) {
            const std::string parent = parents.columnText(0);
            if (visited.insert(parent).second) {
                pending.emplace(parents.columnText(1), parent);
            }
        }
        parents.reset();
    }
    return {};
}

std::string KnowledgeBase::contentBody(const std::string& revisionUuid)
{
    const std::string content = contentRevision(revisionUuid);
    if (content.empty()) {
        return {};
    }
    Stmt stmt(handle(), "SELECT body FROM revisions WHERE revision_uuid = ?");
    stmt.bindText(1, content);
    return stmt.step() ? stmt.columnText(0) : std::string();
}

void KnowledgeBase::reindexDocument(const std::string& documentUuid)
{
    for (const char* sql :
         {"DELETE FROM heads WHERE document_uuid = ?", "DELETE FROM documents WHERE document_uuid = ?",
          "DELETE FROM document_tags WHERE document_uuid = ?", "DELETE FROM links WHERE source_document = ?",
          "DELETE FROM search_index WHERE document_uuid = ?", "DELETE FROM field_values WHERE document_uuid = ?"}) {
        Stmt stmt(handle(), sql);
        stmt.bindText(1, documentUuid);
        stmt.run();
    }
    const std::vector<std::string> heads = queryHeads(documentUuid);
    if (heads.empty()) {
        return;
    }
    {
        Stmt insert(handle(), "INSERT INTO heads (document_uuid, revision_uuid) VALUES (?, ?)");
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
        Stmt stmt(handle(), "SELECT author, created_at, deleted FROM revisions WHERE revision_uuid = ?");
        stmt.bindText(1, current);
        if (!stmt.step()) {
            throw std::runtime_error("Revision fehlt: " + current);
        }
        author = stmt.columnText(0);
        changedAt = stmt.columnText(1);
        deleted = stmt.columnInt64(2) != 0;
    }
    // A body that is empty or does not parse gives an empty content document, not a failure.
    KbdDocument content;
    std::string parseError;
    ParseKbdDocument(contentBody(current), content, parseError);
    Stmt insert(handle(), "INSERT INTO documents (document_uuid, revision_uuid, title, author, changed_at, deleted, "
                          "conflict) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bindText(1, documentUuid);
    insert.bindText(2, current);
    insert.bindText(3, content.title);
    insert.bindText(4, author);
    insert.bindText(5, changedAt);
    insert.bindInt64(6, deleted ? 1 : 0);
    insert.bindInt64(7, heads.size() > 1 ? 1 : 0);
    insert.run();
}

void KnowledgeBase::rebuildSearchIndex()
{
    // The search text of documents is not derived yet; the recorded index version stays unset so the
    // first open that can build the index does.
}
