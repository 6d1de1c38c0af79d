// What screenplays see of the tree list: the current item as a path of first-column texts, selecting
// an item by its path, and the rectangles of the header's cells and resize edges.
#include "gui/GuiTreeListCtrl.h"

#include <algorithm>

namespace zumbra {

namespace {

// Puts a backslash before each slash and backslash, so that a slash inside a text differs from the
// one between two levels: the single text a/b becomes a\/b, while a child b below a gives a/b.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        if (c == '/' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
}

} // namespace

// An index below 0 gives the empty path, because the walk up the parents ends at the first
// negative index.
std::string GuiTreeListCtrl::itemPath(int index) const
{
    std::vector<int> chain;
    for (int at = index; at >= 0; at = items[size_t(at)].parent) {
        chain.push_back(at);
    }
    std::string path;
    // The chain was gathered from the item up to its root, so it is read backwards to put the root
    // first.
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (at != chain.rbegin()) {
            path += '/';
        }
        AppendEscaped(path, textOf(*at, 0));
    }
    return path;
}

bool GuiTreeListCtrl::getValueText(std::string& out) const
{
    out = current >= 0 ? itemPath(current) : std::string();
    return true;
}

// Compares the value with the escaped path of one item after another, so of several items with the
// same path the one with the lowest index is selected. An unknown path returns false and leaves
// the selection as it was.
bool GuiTreeListCtrl::setValueText(const std::string& value)
{
    // The empty text clears the selection before the search starts, so a root whose first text is
    // empty cannot be reached by its path.
    if (value.empty()) {
        std::fill(selected.begin(), selected.end(), 0);
        current = -1;
        anchor = -1;
        invalidate();
        return true;
    }
    for (int index = 0; index < int(items.size()); ++index) {
        if (itemPath(index) != value) {
            continue;
        }
        std::vector<int> ancestors;
        for (int at = items[size_t(index)].parent; at >= 0; at = items[size_t(at)].parent) {
            ancestors.push_back(at);
        }
        // Read backwards, the ancestors are opened from the root downwards, each parent before its
        // child.
        for (auto at = ancestors.rbegin(); at != ancestors.rend(); ++at) {
            setExpanded(*at, true, true);
        }
        select(index, true);
        return true;
    }
    return false;
}

// With three columns, "header.2" is the cell of the last one and "header.2.edge" the strip at its
// right border, while "header.3" fails. The rectangle is written only on success, and a null rect
// merely asks whether the item exists.
bool GuiTreeListCtrl::findDemoItem(const std::string& itemName, SDL_Rect* rect)
{
    static const std::string kPrefix = "header.";
    static const std::string kEdge = ".edge";
    if (itemName.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    std::string rest = itemName.substr(kPrefix.size());
    bool edge = false;
    // The suffix must follow something: in "header..edge" the rest is just ".edge", which stays
    // whole and then fails the digit test.
    if (rest.size() > kEdge.size() && rest.compare(rest.size() - kEdge.size(), kEdge.size(), kEdge) == 0) {
        rest.resize(rest.size() - kEdge.size());
        edge = true;
    }
    // More digits than any column count could need would only overflow.
    if (rest.empty() || rest.size() > 9 ||
        !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    int number = std::stoi(rest);
    if (number >= int(columns.size())) {
        return false;
    }
    syncScrollBars();
    int left = columnX(number);
    int columnWidth = columns[size_t(number)].width;
    // The edge straddles the border by two pixels on each side: a column at 100 with width 80
    // gives x 178 to 181.
    SDL_Rect cell =
        edge ? SDL_Rect{left + columnWidth - 2, y, 4, headerHeight()} : SDL_Rect{left, y, columnWidth, headerHeight()};
    if (rect) {
        *rect = cell;
    }
    return true;
}

} // namespace zumbra
