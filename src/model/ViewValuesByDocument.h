// The stored view values of many documents by document id. A view of 100,000 documents adds each
// document's values once and looks each listed row up once, so the ids go into a UuidTextTable and the
// values lie side by side in the order they were added, never in nodes of their own.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>

#include "core/UuidTextTable.h"
#include "model/KbView.h"

class ViewValuesByDocument
{
public:
    // The document's values, added empty when it had none. The reference stays valid until clear.
    ViewFieldMap& operator[](std::string_view documentId);
    // The document's values, or null when it has none.
    const ViewFieldMap* find(std::string_view documentId) const;
    const ViewFieldMap* find(const UuidTextTable::Key& documentId) const;
    // Starts loading what a find of the document reads first, for a loop that finds one after another.
    void prefetch(std::string_view documentId) const { indexOf.prefetch(documentId); }
    void prefetch(const UuidTextTable::Key& documentId) const { indexOf.prefetch(documentId); }
    std::size_t size() const { return documents.size(); }
    void clear();
    // Room for this many documents without growing.
    void reserve(std::size_t count) { indexOf.reserve(count); }

private:
    UuidTextTable indexOf;
    std::deque<ViewFieldMap> documents;
};
