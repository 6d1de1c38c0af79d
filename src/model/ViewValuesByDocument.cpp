/*
 * Maps document ids to field maps through an index table of positions in a deque, so adding a
 * document moves no map already handed out. operator[] indexes at once, while append only stores
 * the map and its id text, and indexAppended later enters the whole batch. That step relies on the
 * pending maps being the last ones in the deque.
 */
#include "model/ViewValuesByDocument.h"

ViewFieldMap& ViewValuesByDocument::operator[](std::string_view documentId)
{
    bool isNew = false;
    int& index = indexOf.entry(documentId, isNew);
    if (isNew) {
        index = int(documents.size());
        documents.emplace_back();
    }
    return documents[std::size_t(index)];
}

ViewFieldMap& ViewValuesByDocument::append(std::string_view documentId)
{
    appendedIds.append(documentId);
    appendedEnds.push_back(appendedIds.size());
    return documents.emplace_back();
}

void ViewValuesByDocument::indexAppended()
{
    const std::size_t count = appendedEnds.size();
    std::vector<UuidTextTable::Key> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The ends add up: two ids of 36 characters give 36 and 72, so the second starts at 36.
        const std::size_t start = i == 0 ? 0 : appendedEnds[i - 1];
        keys[i] = UuidTextTable::KeyOf(std::string_view(appendedIds).substr(start, appendedEnds[i] - start));
    }
    // Far enough ahead that a slot has arrived when its turn comes, near enough that it is still there.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < count && i < kAhead; ++i) {
        indexOf.prefetch(keys[i]);
    }
    // With 10 maps of which 3 are pending, first is 7 and the pending ids get positions 7 to 9.
    const std::size_t first = documents.size() - count;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            indexOf.prefetch(keys[i + kAhead]);
        }
        bool isNew = false;
        int& index = indexOf.entry(keys[i], isNew);
        // An id appended twice keeps its first map.
        if (isNew) {
            index = int(first + i);
        }
    }
    appendedIds.clear();
    appendedEnds.clear();
}

const ViewFieldMap* ViewValuesByDocument::find(std::string_view documentId) const
{
    return find(UuidTextTable::KeyOf(documentId));
}

const ViewFieldMap* ViewValuesByDocument::find(const UuidTextTable::Key& documentId) const
{
    const int* index = indexOf.find(documentId);
    return index ? &documents[std::size_t(*index)] : nullptr;
}

void ViewValuesByDocument::clear()
{
    indexOf.clear();
    documents.clear();
    appendedIds.clear();
    appendedEnds.clear();
}
