// The row id of every document the window has listed, by its UUID, for the window's lifetime. A list
// of 100,000 documents looks up each of them on every rebuild, so they are kept in a UuidTextTable,
// where a lookup reads one slot; a UUID in upper case is another document than the same one in lower
// case, as it is to the store.
#pragma once

#include "core/UuidTextTable.h"

#include <string>

class DocumentRowIds
{
public:
    // The document's row id; the first time, `next`, which is then counted up.
    int idOf(const std::string& uuid, int& next);
    int idOf(const UuidTextTable::Key& uuid, int& next);
    // The document's row id, 0 for one not known until then; assigning to it gives the document that
    // id. The reference holds until the next call.
    int& operator[](const std::string& uuid);
    // Announces a lookup of the document a few rows ahead (UuidTextTable::prefetch).
    void prefetch(const std::string& uuid) const { ids.prefetch(uuid); }
    void prefetch(const UuidTextTable::Key& uuid) const { ids.prefetch(uuid); }
    void clear();

private:
    UuidTextTable ids;
};
