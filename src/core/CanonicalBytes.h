// The byte string that a replicated record's signature covers: a fixed label and a sequence of items,
// each prefixed with its length as 32-bit big-endian. These bytes must never change between computers
// or versions, because stored signatures are verified against them for ever.
#pragma once

#include <string>
#include <vector>

// Appends the four-byte big-endian length of `item` and its bytes.
void AppendLengthPrefixed(std::string& out, const std::string& item);

// Label "Tovix-Record-1", kind, database UUID text (empty for records bound to no database), record
// UUID text, then every field in order, each length-prefixed. The number of fields is not written.
std::string CanonicalRecordBytes(const std::string& kind, const std::string& databaseUuid,
                                 const std::string& recordUuid, const std::vector<std::string>& fields);

// One field text for a set of texts: the items sorted by bytes (duplicates kept), then the decimal
// count and each item, all length-prefixed. Sorts `items` in place.
std::string CanonicalStringList(std::vector<std::string>& items);
// The same for a list the caller keeps in its order (a sorted copy is used).
std::string CanonicalStringList(const std::vector<std::string>& items);
