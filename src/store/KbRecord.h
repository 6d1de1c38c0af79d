// The replicated records of a knowledge base as values: the table of the eleven record kinds that
// drives every generic operation on records (storing, exporting, signing, verifying), the record as
// replication carries it, and one entry of the record log. Table and column names in SQL come only
// from this table, never from outside text; the signed fields of a kind are written nowhere else.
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

// How one item of the signed bytes is made from a record.
enum class KbSignedAs
{
    // The column's value as stored; an absent column signs as the empty text.
    Value,
    // An integer flag, signed as "1" for any value but 0 and "0" otherwise.
    Flag,
    // The record's parent list in canonical form (CanonicalStringList); the column name is unused.
    ParentList,
    // The SHA-256 hex digest of the column's value; the empty text when the column is absent.
    Digest,
};

struct KbSignedField
{
    std::string column;
    KbSignedAs as = KbSignedAs::Value;
};

struct KbRecordKind
{
    std::string kind;
    std::string table;
    // Holds the record's UUID; not part of `columns`.
    std::string keyColumn;
    // In table order.
    std::vector<KbRecordColumn> columns;
    // The items the record's signature covers, in signing order. Empty for 'succ', whose two
    // signatures cover bytes of their own (SuccessionSignedBytes).
    std::vector<KbSignedField> signedFields;
    // The column that names the ID whose signature the record must carry.
    std::string signerColumn;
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

// The items a record's signature covers, in signing order, made from the record's fields as its kind's
// `signedFields` say. The same function serves the signing of own records and the check of stored ones,
// so the two cannot drift apart.
std::vector<std::string> SignedFieldTexts(const KbRecordKind& kind, const KbRecord& rec);

// The text that names a log position: kind + ":" + record UUID.
std::string LogCursorText(const KbLogEntry& entry);
