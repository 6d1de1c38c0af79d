// Shape checks of incoming records and the canonical revision list.

#include "store/RecordCheck.h"

#include <algorithm>

#include "core/Uuid.h"

// Supplies the building blocks the record validation is made of: free functions that parse or
// normalise texts, and RecordCheck, which reads one record's fields and writes the first failure
// into the caller's reason. Success leaves that reason untouched, so only the returned bool tells
// the outcome.
bool ParsesAsUuid(const std::string& text)
{
    Uuid parsed;
    return Uuid::parse(text, parsed);
}

bool HasField(const KbRecord& rec, const std::string& column)
{
    return rec.fields.count(column) != 0;
}

std::vector<std::string> SplitComma(const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // Traced on "a,,b": the pieces are "a", "" and "b"; a trailing comma likewise yields a
        // last empty piece.
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return pieces;
        }
        start = comma + 1;
    }
}

std::string CanonicalRevisionList(std::vector<std::string> revisions)
{
    // std::unique drops only adjacent duplicates, so the sort must come first.
    std::sort(revisions.begin(), revisions.end());
    revisions.erase(std::unique(revisions.begin(), revisions.end()), revisions.end());
    std::string joined;
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        joined += (i ? "," : "") + revisions[i];
    }
    return joined;
}

// Absent and empty look alike here; callers that must tell them apart use HasField.
std::string RecordCheck::value(const std::string& column) const
{
    const auto field = rec.fields.find(column);
    return field == rec.fields.end() ? std::string() : field->second;
}

// An absent column fails like a wrong value.
bool RecordCheck::flag(const std::string& column)
{
    const auto field = rec.fields.find(column);
    if (field == rec.fields.end() || (field->second != "0" && field->second != "1")) {
        reason = "ungültiger Wert in " + column;
        return false;
    }
    return true;
}

bool RecordCheck::requireColumns(std::initializer_list<const char*> columns)
{
    for (const char* column : columns) {
        if (!HasField(rec, column)) {
            reason = std::string("Spalte ") + column + " fehlt";
            return false;
        }
    }
    return true;
}
