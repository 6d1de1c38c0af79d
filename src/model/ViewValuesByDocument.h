// The stored view values of many documents by document id. A view of 100,000 documents adds each
// document's values once and looks each listed row up once, so the ids go into a UuidTextTable and the
// values lie side by side in the order they were added, never in nodes of their own.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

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
    // A document not in the table yet, added with an empty map that no find sees until indexAppended,
    // which must come before the next find or operator[]. For a loop that adds many new documents:
    // indexed together, they wait for memory once per few documents instead of once each.
    ViewFieldMap& append(std::string_view documentId);
    void indexAppended();
    std::size_t size() const { return documents.size(); }
    void clear();
    // Room for this many documents without growing.
    void reserve(std::size_t count) { indexOf.reserve(count); }

private:
    UuidTextTable indexOf;
    std::deque<ViewFieldMap> documents;
    // The ids of the documents appended since the last indexAppended, side by side.
    std::string appendedIds;
    std::vector<std::size_t> appendedEnds;
};
