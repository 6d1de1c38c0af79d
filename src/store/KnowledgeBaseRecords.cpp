// Records between this file and replication: one stored record of any kind exported as a KbRecord,
// and a KbRecord from elsewhere stored in its kind's table. Both are driven by the table of record
// kinds alone; only a revision's parent list needs code of its own.

#include <sqlite3.h>

#include "store/KnowledgeBase.h"

// Looks up the kind, has readRecord fill a local record and moves it to out only once that has
// succeeded, so a failed export leaves out as it was. An unknown kind, a missing row or any other
// std::exception comes back as false with its text in error, which is left alone on success.
bool KnowledgeBase::exportRecord(const std::string& kind, const std::string& recordUuid, KbRecord& out,
                                 std::string& error)
{
    try {
        const KbRecordKind* row = FindRecordKind(kind);
        if (!row) {
            throw std::runtime_error("unbekannte Art " + kind);
        }
        KbRecord record;
        if (!readRecord(*row, recordUuid, record)) {
            throw std::runtime_error("Eintrag fehlt: " + kind + " " + recordUuid);
        }
        out = std::move(record);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

// Builds the SELECT from the kind's column list, so result column i belongs to kind.columns[i].
// When no row has the key it returns false, and out then holds just the kind and the UUID.
bool KnowledgeBase::readRecord(const KbRecordKind& kind, const std::string& recordUuid, KbRecord& out)
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < kind.columns.size(); ++i) {
        sql += (i ? ", " : "") + kind.columns[i].name;
    }
    sql += " FROM " + kind.table + " WHERE " + kind.keyColumn + " = ?";
    out = KbRecord{kind.kind, recordUuid, {}, {}};
    {
        Stmt stmt(statements, sql);
        stmt.bindText(1, recordUuid);
        if (!stmt.step()) {
            return false;
        }
        for (std::size_t i = 0; i < kind.columns.size(); ++i) {
            const int index = static_cast<int>(i);
            if (stmt.columnIsNull(index)) {
                // A NULL column gets no entry in fields, which keeps it apart from an empty text.
                // storeRecord does the reverse and binds NULL for a field it does not find.
                continue;
            }
            const KbRecordColumn& column = kind.columns[i];
            // Integers travel as decimal text, so a deleted value of 1 becomes "1" and storeRecord
            // turns it back with std::stoll. Blobs are carried as raw bytes in the same string
            // type.
            out.fields[column.name] = column.type == 'I'   ? std::to_string(stmt.columnInt64(index))
                                      : column.type == 'B' ? stmt.columnBlob(index)
                                                           : stmt.columnText(index);
        }
    }
    if (kind.kind == "rev") {
        // Sorting by parent UUID gives the same list whatever order the parents were inserted in.
        Stmt stmt(statements, "SELECT parent_uuid FROM revision_parents WHERE revision_uuid = ? ORDER BY parent_uuid");
        stmt.bindText(1, recordUuid);
        while (stmt.step()) {
            out.parents.push_back(stmt.columnText(0));
        }
    }
    return true;
}

// Uses a plain INSERT, so a UUID already in the table breaks the primary key instead of being
// skipped; insertSuccession asks hasRecord first for that reason. The log is not touched here, so
// the caller adds the appendLog entry.
void KnowledgeBase::storeRecord(const KbRecord& rec)
{
    const KbRecordKind* row = FindRecordKind(rec.kind);
    if (!row) {
        throw std::runtime_error("unbekannte Art " + rec.kind);
    }
    std::string sql = "INSERT INTO " + row->table + " (" + row->keyColumn;
    std::string values = "?";
    for (const KbRecordColumn& column : row->columns) {
        sql += ", " + column.name;
        values += ", ?";
    }
    sql += ") VALUES (" + values + ")";
    {
        Stmt stmt(statements, sql);
        stmt.bindText(1, rec.uuid);
        for (std::size_t i = 0; i < row->columns.size(); ++i) {
            const KbRecordColumn& column = row->columns[i];
            // SQLite counts parameters from 1 and the key takes the first, so column 0 binds to
            // parameter 2, column 1 to parameter 3.
            const int index = static_cast<int>(i) + 2;
            const auto field = rec.fields.find(column.name);
            if (field == rec.fields.end()) {
                stmt.bindNull(index);
            } else if (column.type == 'B') {
                stmt.bindBlob(index, field->second);
            } else if (column.type == 'I') {
                // std::stoll reads like the old importer did: leading blanks, a sign, digits up to the
                // first other character; no number at all or one too large fails with "stoll".
                stmt.bindInt64(index, std::stoll(field->second));
            } else {
                stmt.bindText(index, field->second);
            }
        }
        stmt.run();
    }
    if (rec.kind == "rev") {
        Stmt stmt(statements, "INSERT INTO revision_parents (revision_uuid, parent_uuid) VALUES (?, ?)");
        for (const std::string& parent : rec.parents) {
            stmt.bindText(1, rec.uuid);
            stmt.bindText(2, parent);
            stmt.run();
            // The statement has to be reset before SQLite takes new bindings for the next parent.
            stmt.reset();
        }
    }
}

// Signs, stores and logs a record made here. In C++17 the right side of the assignment is
// evaluated first, so signRecord sees the record before the signature entry is added to it.
void KnowledgeBase::writeOwnRecord(const std::string& kind, const std::string& recordUuid,
                                   std::map<std::string, std::string> columns)
{
    KbRecord rec{kind, recordUuid, std::move(columns), {}};
    rec.fields["signature"] = signRecord(rec);
    storeRecord(rec);
    appendLog(kind, recordUuid);
}

// The three outputs are set only when the revision exists; on false they keep what the caller had
// in them.
bool KnowledgeBase::readRevisionRow(const std::string& revisionUuid, std::string& body, std::string& documentUuid,
                                    bool& deleted)
{
    Stmt stmt(statements, "SELECT body, document_uuid, deleted FROM revisions WHERE revision_uuid = ?");
    stmt.bindText(1, revisionUuid);
    if (!stmt.step()) {
        return false;
    }
    body = stmt.columnText(0);
    documentUuid = stmt.columnText(1);
    deleted = stmt.columnInt64(2) != 0;
    return true;
}
