// Sorting the tree list: every child list by the sort column, with the natural keys of the column's
// texts made once per sort, or by the application's comparator or the keys it gives for it; ties keep
// insertion order.
#include "gui/GuiTreeListCtrl.h"

#include "core/CompareNatural.h"
#include "gui/GuiDraw.h"
#include "gui/GuiTreeListCtrlSortKeys.h"

#include <algorithm>

namespace zumbra {

int GuiTreeListCtrl::sortBy(int column, bool ascending)
{
    if (column >= int(columns.size())) {
        return int(columns.size());
    }
    sortAscending = ascending;
    sortColumn = column < 0 ? -1 : column;
    if (!sortKeys) {
        sortKeys = std::make_unique<SortKeys>();
    }
    SortKeys& keys = *sortKeys;
    keys.clear();
    if (sortColumn >= 0 && !sortFunction) {
        keys.build(*this, sortColumn);
    } else if (sortColumn >= 0 && sortKeyFunction && !keys.buildWith(*this, sortColumn, sortKeyFunction)) {
        keys.clear();
    }
    auto before = [&](int a, int b) {
        if (keys.empty()) {
            return compare(a, b) < 0;
        }
        int order = keys.compare(a, b);
        if (order == 0) {
            return a < b;
        }
        return sortAscending == (order < 0);
    };
    std::sort(roots.begin(), roots.end(), before);
    for (int parent : parents) {
        std::vector<int>& children = items[size_t(parent)].children;
        std::sort(children.begin(), children.end(), before);
    }
    rowsDirty = true;
    if (current >= 0) {
        ensureCurrentVisible();
    }
    updateScrollBars();
    invalidate();
    return sortColumn;
}

int GuiTreeListCtrl::compare(int a, int b) const
{
    if (sortColumn >= 0) {
        // A comparator may read any of the texts; the list's own comparison makes what it reads.
        if (sortFunction) {
            makeLaterTexts(items[size_t(a)]);
            makeLaterTexts(items[size_t(b)]);
        }
        int result = sortFunction ? sortFunction(items[size_t(a)], items[size_t(b)], sortColumn)
                                  : CompareNatural(textOf(a, sortColumn), textOf(b, sortColumn));
        if (result != 0) {
            // Only the sign counts, so a comparator's INT_MIN cannot overflow when reversed.
            int sign = result < 0 ? -1 : 1;
            return sortAscending ? sign : -sign;
        }
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

void GuiTreeListCtrl::setItemTexts(int index, std::vector<std::string>&& texts)
{
    if (index < 0 || index >= int(items.size())) {
        return;
    }
    Item& entry = items[size_t(index)];
    for (std::string& text : texts) {
        text = ShownLine(std::move(text));
    }
    // A plain row given the texts it shows, left in its place, stays as drawn.
    bool unchanged = !entry.textsLater && entry.pieces.empty() && entry.pendingBoldCells == 0 && texts == entry.texts;
    entry.texts = std::move(texts);
    entry.textsLater = false;
    entry.pieces.clear();
    entry.pendingBoldCells = 0;
    if (sortColumn >= 0) {
        // The order may follow more than the texts (a size, a view's sort values).
        std::vector<int>& siblings = entry.parent >= 0 ? items[size_t(entry.parent)].children : roots;
        const auto place = siblings.erase(std::find(siblings.begin(), siblings.end(), index));
        const std::ptrdiff_t was = place - siblings.begin();
        insertSorted(siblings, index);
        if (std::find(siblings.begin(), siblings.end(), index) - siblings.begin() != was) {
            rowsDirty = true;
            unchanged = false;
        }
    }
    if (!unchanged) {
        repaintItem(index);
    }
}

void GuiTreeListCtrl::insertSorted(std::vector<int>& list, int index)
{
    auto place = std::upper_bound(list.begin(), list.end(), index,
                                  [this](int added, int element) { return compare(added, element) < 0; });
    list.insert(place, index);
}

} // namespace zumbra
