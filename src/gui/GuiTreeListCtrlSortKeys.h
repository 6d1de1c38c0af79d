// The sort keys of a tree list (its private helper, shared by the files of the list).
#pragma once

#include "core/CompareNatural.h"
#include "gui/GuiTreeListCtrl.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zumbra {

// The natural keys of one column for every item, or the application's keys for its comparator, made
// once per sort so that the many comparisons of a long list compare bytes: the keys lie in one buffer, and the eight
// bytes after the prefix that all keys share are packed into a number that settles most comparisons without touching
// the buffer.
class GuiTreeListCtrl::SortKeys
{
public:
    // Keeps the memory of earlier sorts, so that re-sorting a long list allocates nothing new.
    void build(const GuiTreeListCtrl& list, int column)
    {
        start(list);
        for (int index = 0; index < list.itemCount(); ++index) {
            offsets.push_back(buffer.size());
            AppendNaturalSortKey(list.item(index)->texts.size() > size_t(column)
                                     ? list.item(index)->texts[size_t(column)]
                                     : std::string(),
                                 buffer);
        }
        finish(list.itemCount());
    }

    // The keys the application gives for its comparator, with their ties; false, leaving the keys
    // empty, when it has none for the column.
    bool buildWith(const GuiTreeListCtrl& list, int column, const SortKeyFunction& keyOf)
    {
        start(list);
        ties.reserve(size_t(list.itemCount()));
        for (int index = 0; index < list.itemCount(); ++index) {
            offsets.push_back(buffer.size());
            std::int64_t tie = 0;
            if (!keyOf(list.items[size_t(index)], column, buffer, tie)) {
                clear();
                return false;
            }
            ties.push_back(tie);
        }
        finish(list.itemCount());
        return true;
    }

    bool empty() const { return heads.empty(); }
    void clear()
    {
        heads.clear();
        ties.clear();
    }

    // The order of the two items' keys: -1, 0 or 1.
    int compare(int a, int b) const
    {
        if (heads[size_t(a)] != heads[size_t(b)]) {
            return heads[size_t(a)] < heads[size_t(b)] ? -1 : 1;
        }
        std::string_view keyA(buffer.data() + offsets[size_t(a)] + shared, length(a) - shared);
        std::string_view keyB(buffer.data() + offsets[size_t(b)] + shared, length(b) - shared);
        int order = keyA.compare(keyB);
        if (order == 0 && !ties.empty() && ties[size_t(a)] != ties[size_t(b)]) {
            return ties[size_t(a)] < ties[size_t(b)] ? -1 : 1;
        }
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

private:
    void start(const GuiTreeListCtrl& list)
    {
        buffer.clear();
        offsets.clear();
        heads.clear();
        ties.clear();
        offsets.reserve(size_t(list.itemCount()) + 1);
    }

    // Closes the offsets and packs each key's head after the prefix all keys share.
    void finish(int count)
    {
        offsets.push_back(buffer.size());
        shared = count > 0 ? length(0) : 0;
        for (int index = 1; index < count && shared > 0; ++index) {
            const char* first = buffer.data() + offsets[0];
            const char* other = buffer.data() + offsets[size_t(index)];
            size_t limit = std::min(shared, length(index));
            shared = size_t(std::mismatch(first, first + limit, other).first - first);
        }
        heads.resize(size_t(count));
        for (int index = 0; index < count; ++index) {
            uint64_t head = 0;
            for (size_t i = shared; i < shared + 8; ++i) {
                head = head << 8 | (i < length(index) ? uint8_t(buffer[offsets[size_t(index)] + i]) : 0);
            }
            heads[size_t(index)] = head;
        }
    }

    size_t length(int index) const { return offsets[size_t(index) + 1] - offsets[size_t(index)]; }

    std::string buffer;
    std::vector<size_t> offsets;
    std::vector<uint64_t> heads;
    // Empty for the list's own keys, whose ties keep insertion order.
    std::vector<std::int64_t> ties;
    size_t shared = 0;
};

} // namespace zumbra
