// The derived rows of a new document, computed from its content on any thread and entered by the
// writer. A document without revisions has no derived rows (every change of revisions rebuilds
// them, and a purge clears them), so a new one needs only inserts, not the clearing and the revision
// queries a rebuild does: whether written here or pulled from a peer as its only revision.

#include <set>

#include <sqlite3.h>

#include "model/FieldValues.h"
#include "model/KbdDocument.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"

KbDerivedRows DeriveDocumentRows(const KbdDocument& content)
{
    KbDerivedRows rows;
    rows.title = content.title;
    std::set<std::string> distinct;
    for (const std::vector<std::string>& tag : content.tags) {
        std::string path = TagPathJson(tag);
        if (distinct.insert(path).second) {
            rows.tagPaths.push_back(std::move(path));
        }
    }
    rows.links = content.documentLinks();
    rows.searchText = SearchText(content);
    for (const KbdField& field : content.fields) {
        const std::string nameKey = AsciiLower(field.name);
        for (std::size_t position = 0; position < field.values.size(); ++position) {
            const json& value = field.values[position];
            KbDerivedFieldValue row;
            row.name = field.name;
            row.nameKey = nameKey;
            row.position = static_cast<std::int64_t>(position);
            row.type = field.type;
            row.isNumber = value.is_number();
            if (row.isNumber) {
                row.number = value.get<double>();
            } else {
                row.text = FieldValueText(value);
            }
            rows.fieldValues.push_back(std::move(row));
        }
    }
    return rows;
}

void KnowledgeBase::insertNewDocumentRows(const KbPreparedDocument& prepared)
{
    insertFirstRevisionRows(prepared.documentUuid, prepared.revision.uuid, prepared.revision.fields.at("author"),
                            prepared.revision.fields.at("created_at"), prepared.derived);
}

bool KnowledgeBase::indexFirstRevision(const std::string& documentUuid, const KbDerivedRowsByRevision& storedContents)
{
    std::string revisionUuid;
    std::string author;
    std::string changedAt;
    {
        // A second revision of the document, a child of this one, a tombstone or a body-less
        // placeholder makes the revision graph matter; so would a `documents` row left over.
        Stmt stmt(statements, "SELECT revision_uuid, author, created_at, deleted = 0 AND body IS NOT NULL "
                              "AND NOT EXISTS (SELECT 1 FROM revision_parents WHERE parent_uuid = revision_uuid) "
                              "AND NOT EXISTS (SELECT 1 FROM documents WHERE document_uuid = ?1) "
                              "FROM revisions WHERE document_uuid = ?1 LIMIT 2");
        stmt.bindText(1, documentUuid);
        if (!stmt.step() || stmt.columnInt64(3) == 0) {
            return false;
        }
        revisionUuid = stmt.columnText(0);
        author = stmt.columnText(1);
        changedAt = stmt.columnText(2);
        if (stmt.step()) {
            return false;
        }
    }
    const auto content = storedContents.find(revisionUuid);
    if (content == storedContents.end()) {
        return false;
    }
    insertFirstRevisionRows(documentUuid, revisionUuid, author, changedAt, *content->second);
    return true;
}

void KnowledgeBase::insertFirstRevisionRows(const std::string& documentUuid, const std::string& revisionUuid,
                                            const std::string& author, const std::string& changedAt,
                                            const KbDerivedRows& derived)
{
    {
        Stmt insert(statements, "INSERT INTO heads (document_uuid, revision_uuid) VALUES (?, ?)");
        insert.bindText(1, documentUuid);
        insert.bindText(2, revisionUuid);
        insert.run();
    }
    {
        Stmt insert(statements, "INSERT INTO documents (document_uuid, revision_uuid, title, author, changed_at, "
                                "deleted, conflict) VALUES (?, ?, ?, ?, ?, 0, 0)");
        insert.bindText(1, documentUuid);
        insert.bindText(2, revisionUuid);
        insert.bindText(3, derived.title);
        insert.bindText(4, author);
        insert.bindText(5, changedAt);
        insert.run();
    }
    insertContentRows(sqlite3_last_insert_rowid(handle()), documentUuid, derived);
}

void KnowledgeBase::insertContentRows(std::int64_t documentRow, const std::string& documentUuid,
                                      const KbDerivedRows& derived)
{
    {
        Stmt insert(statements, "INSERT INTO document_tags (document_uuid, path) VALUES (?, ?)");
        for (const std::string& path : derived.tagPaths) {
            insert.bindText(1, documentUuid);
            insert.bindText(2, path);
            insert.run();
            insert.reset();
        }
    }
    {
        Stmt insert(statements,
                    "INSERT INTO links (source_document, target_database, target_document) VALUES (?, ?, ?)");
        for (const auto& [database, document] : derived.links) {
            insert.bindText(1, documentUuid);
            insert.bindText(2, database);
            insert.bindText(3, document);
            insert.run();
            insert.reset();
        }
    }
    {
        // The entry sits under its documents row's rowid, unless another document's entry holds that
        // rowid (rowids renumbered by a compaction): that entry stays, and this one takes a free rowid
        // until its next rebuild.
        Stmt taken(statements, "SELECT 1 FROM search_index WHERE rowid = ?");
        taken.bindInt64(1, documentRow);
        const bool isTaken = taken.step();
        Stmt insert(statements, isTaken ? "INSERT INTO search_index (document_uuid, title, text) VALUES (?2, ?3, ?4)"
                                        : "INSERT INTO search_index (rowid, document_uuid, title, text) "
                                          "VALUES (?1, ?2, ?3, ?4)");
        if (!isTaken) {
            insert.bindInt64(1, documentRow);
        }
        insert.bindText(2, documentUuid);
        insert.bindText(3, derived.title);
        insert.bindText(4, derived.searchText);
        insert.run();
    }
    Stmt insert(statements, "INSERT INTO field_values (document_uuid, name, name_key, position, type, text_value, "
                            "number_value) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const KbDerivedFieldValue& value : derived.fieldValues) {
        insert.bindText(1, documentUuid);
        insert.bindText(2, value.name);
        insert.bindText(3, value.nameKey);
        insert.bindInt64(4, value.position);
        insert.bindText(5, value.type);
        if (value.isNumber) {
            insert.bindNull(6);
            insert.bindDouble(7, value.number);
        } else {
            insert.bindText(6, value.text);
            insert.bindNull(7);
        }
        insert.run();
        insert.reset();
    }
}
