// The replicated records of a knowledge base as values: the table of the eleven record kinds that
// drives every generic operation on records, the record as replication carries it, and one entry of
// the record log. Table and column names in SQL come only from this table, never from outside text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct KbRecordColumn
{
    std::string name;
    // 'T' text, 'B' raw bytes, 'I' 64-bit integer.
    char type = 'T';
};

struct KbRecordKind
{
    std::string kind;
    std::string table;
    // Holds the record's UUID; not part of `columns`.
    std::string keyColumn;
    // In table order.
    std::vector<KbRecordColumn> columns;
};

// The eleven kinds in their fixed order; built once, thread-safely, on first use.
const std::vector<KbRecordKind>& KbRecordKinds();

// The row of a kind code (exact comparison), or null for a code that is not in the table.
const KbRecordKind* FindRecordKind(const std::string& kind);

// One exported record. `fields` holds one entry per non-NULL column: text as stored, bytes
// unchanged, integers as decimal text. `parents` is filled for "rev" only.
struct KbRecord
{
    std::string kind;
    std::string uuid;
    std::map<std::string, std::string> fields;
    std::vector<std::string> parents;

    bool operator==(const KbRecord&) const = default;
};

// One row of the record log; ascending `seq` is the order in which partners receive records.
struct KbLogEntry
{
    std::int64_t seq = 0;
    std::string kind;
    std::string recordUuid;
};

// The text that names a log position: kind + ":" + record UUID.
std::string LogCursorText(const KbLogEntry& entry);
