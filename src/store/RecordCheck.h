// The small tests with which records from elsewhere are checked before they are stored: UUID and
// timestamp texts, present columns, flags, and the canonical form of a list of revisions.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "store/KbRecord.h"

struct KbdDocument;

// What Uuid::parse accepts: 36 characters, "-" at 8, 13, 18 and 23, hexadecimal digits of either
// case elsewhere. Records from other replicas are judged by it (the stricter lower-case test of the
// document model is for values this program writes itself).
bool ParsesAsUuid(const std::string& text);
bool HasField(const KbRecord& rec, const std::string& column);

// The pieces between commas, empty pieces kept; the empty text gives an empty list.
std::vector<std::string> SplitComma(const std::string& text);
// Sorted by bytes, duplicates removed, joined by ",": the `revisions` column of a 'prge' record.
std::string CanonicalRevisionList(std::vector<std::string> revisions);

// Whether a record from elsewhere may be stored as far as the record alone tells, with the reason of
// the first failure; for a valid revision `blobs` (when given) receives the blobs its body refers to
// and `parsed` (when given) the body as parsed, so that no caller parses it twice. Touches no database,
// so records are judged by it on any thread. A 'frem', 'prge' or 'rev' record needs the database's rows
// besides (KnowledgeBase::validateRecord).
bool ValidateRecordAlone(const KbRecord& rec, std::string& reason, std::vector<std::string>* blobs,
                         KbdDocument* parsed = nullptr);
// True for the kinds ValidateRecordAlone judges completely.
bool ValidatesAlone(const std::string& kind);

// Checks on one record that write the reason of the first failure.
class RecordCheck
{
public:
    RecordCheck(const KbRecord& rec, std::string& reason) : rec(rec), reason(reason) {}

    // The column's value; empty when absent.
    std::string value(const std::string& column) const;
    // "0" or "1"; otherwise the reason becomes "ungültiger Wert in " + column.
    bool flag(const std::string& column);
    // The first missing column sets "Spalte " + column + " fehlt".
    bool requireColumns(std::initializer_list<const char*> columns);

private:
    const KbRecord& rec;
    std::string& reason;
};
