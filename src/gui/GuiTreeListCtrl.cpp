// The tree list's model: columns, items and their child lists, selection flags, expansion, sorting,
// scroll offsets and the screenplay access to paths and header cells.
#include "gui/GuiTreeListCtrl.h"

#include "core/Disposal.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiTreeListCtrlSortKeys.h"
#include "gui/GuiWindow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zumbra {

namespace {

// Keeps a tree of items in one flat vector, where items refer to each other by index and the root
// and child lists alone hold their order. Changes to the tree set rowsDirty, and rows() then
// flattens the expanded part into visibleRows, on which scrolling, hit tests and row repaints
// rely. Costly parts of an item, its later texts and bold pieces, are made by the accessors that
// first need them. Scroll offsets are clamped in updateScrollBars(), and code that reads them or
// the bars after additions goes through syncScrollBars() first.
const std::string kEmptyText;

} // namespace

GuiTreeListCtrl::GuiTreeListCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour,
                                 TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, colour), background(colour), font(font)
{
    vScroll.orientation = GuiScrollBar::kVertical;
    vScroll.minThumb = 16;
    hScroll.orientation = GuiScrollBar::kHorizontal;
    hScroll.minThumb = 16;
    updateRowHeight();
    updateScrollBars();
}

GuiTreeListCtrl::~GuiTreeListCtrl()
{
    if (resizeCursor) {
        SDL_FreeCursor(resizeCursor);
    }
    if (arrowCursor) {
        SDL_FreeCursor(arrowCursor);
    }
}

int GuiTreeListCtrl::addColumn(const std::string& title, int width)
{
    columns.push_back(Column{title, width});
    updateScrollBars();
    repaint();
    return int(columns.size()) - 1;
}

// Measures with the list's own font and adds the margins, so a widest text of 80 px gives 92. The
// result is capped at kMaxColumnWidth, and an empty list of texts gives the margins alone.
int GuiTreeListCtrl::fittingColumnWidth(const std::vector<std::string>& texts) const
{
    // The cell's text starts 4 px in; as much again on the right keeps it off the column's rule.
    constexpr int kMargins = 12;
    int widest = 0;
    for (const std::string& text : texts) {
        widest = std::max(widest, TextWidth(font, text));
    }
    return std::min(widest + kMargins, kMaxColumnWidth);
}

void GuiTreeListCtrl::setColumns(const std::vector<Column>& newColumns)
{
    columns = newColumns;
    // The new columns are already in place here, so a sort on column 4 with three columns left
    // goes back to insertion order.
    if (sortColumn >= int(columns.size())) {
        sortBy(-1, true);
    }
    // Ends a resize in progress, whose column index may now mean another column or none.
    resizeColumn = -1;
    updateScrollBars();
    repaint();
}

void GuiTreeListCtrl::setMultiSelect(bool enabled)
{
    multiSelect = enabled;
    // Going back to single selection keeps only the current item; with no current item, select()
    // gets -1 and clears the selection.
    if (!enabled && selectedCount() > 1) {
        select(current, false);
    }
}

void GuiTreeListCtrl::setSortFunction(SortFunction&& function)
{
    sortFunction = std::move(function);
    if (sortColumn >= 0) {
        sortBy(sortColumn, sortAscending);
    }
}

// Does not sort again: the keys must give the same order as the comparator, so a list already
// sorted stays right.
void GuiTreeListCtrl::setSortKeyFunction(SortKeyFunction&& function)
{
    sortKeyFunction = std::move(function);
}

void GuiTreeListCtrl::clear()
{
    // The rows of a long list are freed beside the window, not between a key and its picture.
    Disposal::later(std::move(items));
    // A moved-from vector has unspecified content, so it is emptied explicitly before new items
    // take indices from 0 again. The sort column stays, and items added later are still put in
    // sorted order.
    items.clear();
    roots.clear();
    parents.clear();
    visibleRows.clear();
    rowsDirty = false;
    selected.clear();
    current = -1;
    anchor = -1;
    dropItem = -1;
    // Both refer to items too; a press that outlives the content must not reach a stale index.
    dragItem = -1;
    pendingClick = -1;
    scrollX = 0;
    scrollY = 0;
    updateScrollBars();
    repaint();
}

int GuiTreeListCtrl::addItem(int parentIndex, int itemId, const std::vector<std::string>& texts)
{
    // The explicit copy is a temporary, which selects the rvalue overload; passing texts itself
    // would call this same overload again without end.
    return addItem(parentIndex, itemId, std::vector<std::string>(texts));
}

void GuiTreeListCtrl::reserveItems(std::size_t count)
{
    items.reserve(count);
    selected.reserve(count);
    roots.reserve(count);
}

int GuiTreeListCtrl::addItemWithLaterTexts(int parentIndex, int itemId, std::string&& firstText)
{
    std::vector<std::string> texts;
    texts.push_back(std::move(firstText));
    return addItem(parentIndex, itemId, std::move(texts), true);
}

int GuiTreeListCtrl::addItemWithLaterTexts(int parentIndex, int itemId)
{
    return addItem(parentIndex, itemId, std::vector<std::string>(), true);
}

bool GuiTreeListCtrl::textsPending(int index) const
{
    return index >= 0 && index < int(items.size()) && items[size_t(index)].textsLater;
}

void GuiTreeListCtrl::setLaterTexts(LaterTexts&& maker)
{
    laterTexts = std::move(maker);
}

// Const because reading accessors call it; it changes only mutable fields of the item. The maker
// runs at most once per added item.
void GuiTreeListCtrl::makeLaterTexts(const Item& entry) const
{
    if (!entry.textsLater) {
        return;
    }
    // Cleared before the maker is called, so a maker that asks the list for this item's texts does
    // not start it again. It is cleared without a maker too, so setLaterTexts() has to come before
    // the first read that needs the texts.
    entry.textsLater = false;
    if (!laterTexts) {
        return;
    }
    const std::size_t given = entry.texts.size();
    laterTexts(entry.id, entry.texts);
    // The texts given at the start went through ShownLine in addItem(), so only the appended ones
    // do here: with one given and three made, indices 1 to 3.
    for (std::size_t i = given; i < entry.texts.size(); ++i) {
        entry.texts[i] = ShownLine(std::move(entry.texts[i]));
    }
}

int GuiTreeListCtrl::addItem(int parentIndex, int itemId, std::vector<std::string>&& texts)
{
    return addItem(parentIndex, itemId, std::move(texts), false);
}

// All the adding overloads end here. The index is the item count before the addition, and it stays
// the item's identity until clear().
int GuiTreeListCtrl::addItem(int parentIndex, int itemId, std::vector<std::string>&& texts, bool textsLater)
{
    int index = int(items.size());
    Item added;
    added.id = itemId;
    added.texts = std::move(texts);
    // Before it takes its place in a sorted list, which may compare its later texts.
    added.textsLater = textsLater;
    for (std::string& text : added.texts) {
        text = ShownLine(std::move(text));
    }
    // A parent must already be in the list, so its index is always lower than its child's and no
    // cycle can arise. Any other value leaves parent at -1 and depth at 0.
    if (parentIndex >= 0 && parentIndex < index) {
        added.parent = parentIndex;
        added.depth = items[size_t(parentIndex)].depth + 1;
    }
    // The item goes in before the sibling list is looked up: push_back may move all items, which
    // would leave a reference to a parent's children dangling. For the same reason, pointers from
    // item() do not outlast an addition that makes the vector grow.
    items.push_back(std::move(added));
    // The flags run parallel to items, one per index, so both vectors must grow and empty
    // together.
    selected.push_back(0);
    int parent = items.back().parent;
    std::vector<int>& siblings = parent >= 0 ? items[size_t(parent)].children : roots;
    // An empty child list means this is the parent's first child, so each parent is listed once.
    if (parent >= 0 && siblings.empty()) {
        parents.push_back(parent);
    }
    if (sortColumn < 0) {
        siblings.push_back(index);
    } else {
        insertSorted(siblings, index);
    }
    // The rows and bars follow on the next query or frame, not after every one of many additions.
    rowsDirty = true;
    scrollBarsDirty = true;
    repaint();
    return index;
}

void GuiTreeListCtrl::setCellPieces(int index, int column, std::vector<Piece>&& cellPieces)
{
    if (index < 0 || index >= int(items.size()) || column < 0) {
        return;
    }
    // Bold cells still pending are made first; left for later, they would turn the pieces set here
    // into one bold piece.
    makePendingPieces(items[size_t(index)]);
    std::vector<std::vector<Piece>>& lists = items[size_t(index)].pieces;
    if (int(lists.size()) < column + 1) {
        // Clearing a cell that never had pieces needs no room for it. Otherwise the lists grow
        // just far enough: column 2 makes three, with the ones between left empty to show plain
        // text.
        if (cellPieces.empty()) {
            return;
        }
        lists.resize(size_t(column) + 1);
    }
    lists[size_t(column)] = std::move(cellPieces);
    repaintItem(index);
}

void GuiTreeListCtrl::setBoldCells(int index, int cells)
{
    if (index < 0 || index >= int(items.size())) {
        return;
    }
    Item& entry = items[size_t(index)];
    // Cells pending from an earlier call are made before the count is replaced, so they are not
    // lost. This also means a smaller count does not undo them: 3 and then 0 leaves three bold
    // cells.
    makePendingPieces(entry);
    entry.pendingBoldCells = std::max(cells, 0);
    repaintItem(index);
}

void GuiTreeListCtrl::makePendingPieces(const Item& entry) const
{
    if (entry.pendingBoldCells == 0) {
        return;
    }
    // The texts are read directly below, so those still to come must be there first, or their
    // cells would turn into empty bold pieces.
    makeLaterTexts(entry);
    const std::size_t cells = std::size_t(entry.pendingBoldCells);
    entry.pendingBoldCells = 0;
    if (entry.pieces.size() < cells) {
        entry.pieces.resize(cells);
    }
    for (std::size_t column = 0; column < cells; ++column) {
        std::vector<Piece>& cell = entry.pieces[column];
        std::string text;
        if (cell.empty()) {
            text = column < entry.texts.size() ? entry.texts[column] : std::string();
        } else {
            // A cell with pieces keeps their joined text but not their colours: the one new piece
            // has alpha 0 and so takes the row's text colour.
            for (const Piece& piece : cell) {
                text += piece.text;
            }
        }
        cell.clear();
        cell.push_back(Piece{std::move(text), {0, 0, 0, 0}, true});
    }
}

GuiTreeListCtrl::Item* GuiTreeListCtrl::item(int index)
{
    if (index < 0 || index >= int(items.size())) {
        return nullptr;
    }
    makeLaterTexts(items[size_t(index)]);
    return &items[size_t(index)];
}

const GuiTreeListCtrl::Item* GuiTreeListCtrl::item(int index) const
{
    if (index < 0 || index >= int(items.size())) {
        return nullptr;
    }
    makeLaterTexts(items[size_t(index)]);
    return &items[size_t(index)];
}

int GuiTreeListCtrl::itemId(int index) const
{
    return index >= 0 && index < int(items.size()) ? items[size_t(index)].id : -1;
}

int GuiTreeListCtrl::itemParent(int index) const
{
    return index >= 0 && index < int(items.size()) ? items[size_t(index)].parent : -1;
}

GuiTreeListCtrl::Column* GuiTreeListCtrl::column(int index)
{
    return index >= 0 && index < int(columns.size()) ? &columns[size_t(index)] : nullptr;
}

const std::vector<GuiTreeListCtrl::Piece>& GuiTreeListCtrl::cellPieces(int index, int column) const
{
    // Lets the method return a reference even when the index is out of range or the cell has no
    // pieces.
    static const std::vector<Piece> kNoPieces;
    if (index < 0 || index >= int(items.size()) || column < 0) {
        return kNoPieces;
    }
    const Item* found = &items[size_t(index)];
    makePendingPieces(*found);
    if (column >= int(found->pieces.size())) {
        return kNoPieces;
    }
    return found->pieces[size_t(column)];
}

// Does not check the item index, so the caller must pass a valid one. A negative or missing column
// gives the empty text.
const std::string& GuiTreeListCtrl::textOf(int index, int column) const
{
    const Item& entry = items[size_t(index)];
    // Only a column beyond the texts at hand calls the maker, so reading column 0 of an item added
    // with its first text leaves the rest pending.
    if (column >= int(entry.texts.size())) {
        makeLaterTexts(entry);
    }
    return column >= 0 && column < int(entry.texts.size()) ? entry.texts[size_t(column)] : kEmptyText;
}

std::string GuiTreeListCtrl::cellText(int index, int column) const
{
    if (index < 0 || index >= int(items.size())) {
        return {};
    }
    const std::vector<Piece>& cell = cellPieces(index, column);
    if (!cell.empty()) {
        std::string joined;
        for (const Piece& piece : cell) {
            joined += piece.text;
        }
        return joined;
    }
    return textOf(index, column);
}

// Makes one item the whole selection, the current item and the anchor. It does not expand
// ancestors, so an item in a collapsed branch is selected without being scrolled to.
void GuiTreeListCtrl::select(int index, bool notify)
{
    std::fill(selected.begin(), selected.end(), 0);
    if (index < 0 || index >= int(items.size())) {
        // An index out of range clears the selection and posts nothing, even with notify set.
        current = -1;
        anchor = -1;
        repaint();
        return;
    }
    current = index;
    anchor = index;
    selected[size_t(index)] = 1;
    ensureCurrentVisible();
    repaint();
    if (notify) {
        post(kCommandTreeListSelected, items[size_t(index)].id);
    }
}

// Drops indices out of range and makes the last one left current. Unlike select(), an empty result
// still posts when notify is set, with -1 as the id.
void GuiTreeListCtrl::selectIndices(const std::vector<int>& indices, bool notify)
{
    std::vector<int> kept;
    for (int index : indices) {
        if (index >= 0 && index < int(items.size())) {
            kept.push_back(index);
        }
    }
    // A single-selection list keeps the last index, so 2, 5, 7 selects only 7.
    if (!multiSelect && kept.size() > 1) {
        kept.erase(kept.begin(), kept.end() - 1);
    }
    std::fill(selected.begin(), selected.end(), 0);
    for (int index : kept) {
        selected[size_t(index)] = 1;
    }
    current = kept.empty() ? -1 : kept.back();
    anchor = current;
    selectionChanged(notify);
}

void GuiTreeListCtrl::selectAll(bool notify)
{
    const std::vector<int>& visible = rows();
    if (!multiSelect || visible.empty()) {
        return;
    }
    // Only rows now visible are added; items in collapsed branches keep whatever flag they had.
    for (int index : visible) {
        selected[size_t(index)] = 1;
    }
    if (current < 0) {
        current = visible.front();
    }
    if (anchor < 0) {
        anchor = current;
    }
    selectionChanged(notify);
}

void GuiTreeListCtrl::selectionChanged(bool notify)
{
    ensureCurrentVisible();
    repaint();
    if (notify) {
        // The command carries the current item's id alone; the full selection has to be read
        // through selectedIds() or selectedIndices().
        post(kCommandTreeListSelected, selectedId());
    }
}

int GuiTreeListCtrl::selectedId() const
{
    return current >= 0 ? items[size_t(current)].id : -1;
}

GuiTreeListCtrl::Item* GuiTreeListCtrl::currentItem()
{
    return item(current);
}

std::vector<int> GuiTreeListCtrl::selectedIndices() const
{
    // The flags alone first: most lists hold none or one selected item, whose order needs no walk
    // through the items of a long list.
    std::vector<int> found;
    for (auto at = std::find(selected.begin(), selected.end(), 1); at != selected.end();
         at = std::find(at + 1, selected.end(), 1)) {
        found.push_back(int(at - selected.begin()));
        // Two hits are enough to know that order matters; the partial result is then dropped and
        // the tree walked instead.
        if (found.size() > 1) {
            break;
        }
    }
    if (found.size() <= 1) {
        return found;
    }
    found.clear();
    // The stack is filled in reverse so that the first root comes off first. With roots A and B
    // and a child A1 of A, it pops A, pushes A1 above B, and so visits A, A1, B.
    std::vector<int> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        int index = pending.back();
        pending.pop_back();
        if (selected[size_t(index)]) {
            found.push_back(index);
        }
        const std::vector<int>& children = items[size_t(index)].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return found;
}

std::vector<int> GuiTreeListCtrl::selectedIds() const
{
    std::vector<int> ids;
    for (int index : selectedIndices()) {
        ids.push_back(items[size_t(index)].id);
    }
    return ids;
}

bool GuiTreeListCtrl::isSelected(int index) const
{
    return index >= 0 && index < int(selected.size()) && selected[size_t(index)] != 0;
}

// Counts flags equal to 1, so selected may hold only 0 and 1; hasSelection() and selectedIndices()
// search for the same value.
int GuiTreeListCtrl::selectedCount() const
{
    return int(std::count(selected.begin(), selected.end(), 1));
}

bool GuiTreeListCtrl::hasSelection() const
{
    // The current row is nearly always among the selected ones.
    if (current >= 0 && std::size_t(current) < selected.size() && selected[std::size_t(current)] == 1) {
        return true;
    }
    // An empty vector may hold no storage at all, which memchr must not be given.
    return !selected.empty() && std::memchr(selected.data(), 1, selected.size()) != nullptr;
}

// Collapsing leaves the selection alone, so hidden items can stay selected or current. A call that
// changes nothing posts nothing, even with notify set.
void GuiTreeListCtrl::setExpanded(int index, bool expanded, bool notify)
{
    if (index < 0 || index >= int(items.size()) || items[size_t(index)].expanded == expanded) {
        return;
    }
    items[size_t(index)].expanded = expanded;
    rowsDirty = true;
    updateScrollBars();
    repaint();
    if (notify) {
        post(kCommandTreeListExpanded, items[size_t(index)].id);
    }
}

bool GuiTreeListCtrl::isExpanded(int index) const
{
    return index >= 0 && index < int(items.size()) && items[size_t(index)].expanded;
}

void GuiTreeListCtrl::setDropRow(int index)
{
    int target = index >= 0 && index < int(items.size()) ? index : -1;
    if (target != dropItem) {
        dropItem = target;
        repaint();
    }
}

// The reference is to the member that the next rebuild refills, so it should not be held across
// changes to the tree.
const std::vector<int>& GuiTreeListCtrl::rows() const
{
    if (rowsDirty) {
        const_cast<GuiTreeListCtrl*>(this)->rebuildVisibleRows();
    }
    return visibleRows;
}

void GuiTreeListCtrl::rebuildVisibleRows()
{
    rowsDirty = false;
    visibleRows.clear();
    visibleRows.reserve(items.size());
    // Most items of a long list have no children; knowing that without reading the item keeps the
    // walk over a freshly sorted list from jumping through memory.
    std::vector<char> hasChildren(items.size(), 0);
    // Reads the parents list instead of each item, and so relies on addItem() having entered every
    // item that gets a child.
    for (int parent : parents) {
        hasChildren[size_t(parent)] = 1;
    }
    // Depth-first without recursion: deep answer chains must not exhaust the stack.
    std::vector<int> pending;
    for (int root : roots) {
        if (!hasChildren[size_t(root)]) {
            visibleRows.push_back(root);
            continue;
        }
        pending.push_back(root);
        while (!pending.empty()) {
            int index = pending.back();
            pending.pop_back();
            visibleRows.push_back(index);
            const Item& entry = items[size_t(index)];
            // A collapsed item keeps its own row, and its whole subtree is skipped because its
            // children never reach the stack.
            if (entry.expanded) {
                pending.insert(pending.end(), entry.children.rbegin(), entry.children.rend());
            }
        }
    }
}

int GuiTreeListCtrl::headerHeight() const
{
    return columns.empty() ? 0 : rowHeight;
}

int GuiTreeListCtrl::totalColumnWidth() const
{
    int total = 0;
    for (const Column& entry : columns) {
        total += entry.width;
    }
    return total;
}

// A count at or above the number of columns gives the right edge of the last one. With x 10,
// scrollX 30 and widths 100 and 50, columnX(2) is 130.
int GuiTreeListCtrl::columnX(int count) const
{
    int left = x - scrollX;
    for (int i = 0; i < count && i < int(columns.size()); ++i) {
        left += columns[size_t(i)].width;
    }
    return left;
}

// Relies on the bars' visible flags, so they must be up to date when it is called.
GuiTreeListCtrl::ViewSize GuiTreeListCtrl::viewSize() const
{
    return ViewSize{width - (vScroll.visible ? kScrollBarSize : 0),
                    height - headerHeight() - (hScroll.visible ? kScrollBarSize : 0)};
}

void GuiTreeListCtrl::updateRowHeight()
{
    if (!font) {
        return;
    }
    // The font's line skip plus 4 px is preferred, so a skip of 16 gives 20 px rows. Without a
    // usable skip the font height serves, then a fixed 24; without a font the height stays as it
    // was.
    int skip = TTF_FontLineSkip(font);
    if (skip > 0) {
        rowHeight = skip + 4;
        return;
    }
    int fontHeight = TTF_FontHeight(font);
    rowHeight = fontHeight > 0 ? fontHeight + 4 : 24;
}

void GuiTreeListCtrl::updateScrollBars()
{
    updateRowHeight();
    int header = headerHeight();
    int contentHeight = int(rows().size()) * rowHeight;
    int contentWidth = totalColumnWidth();
    int viewHeightNoBar = height - header;
    bool wideContent = width < contentWidth;
    bool tallContent = viewHeightNoBar < contentHeight;
    // Each bar takes room from the other direction, so one can make the other necessary. In a list
    // 200 px wide with columns of 190 px, a vertical bar leaves 186 and a horizontal bar is needed
    // too.
    bool needHorizontal = wideContent || (tallContent && width - kScrollBarSize < contentWidth);
    bool needVertical = tallContent || (wideContent && viewHeightNoBar - kScrollBarSize < contentHeight);
    int viewWidth = width - (needVertical ? kScrollBarSize : 0);
    int viewHeight = viewHeightNoBar - (needHorizontal ? kScrollBarSize : 0);
    // Clamped after the view size is known, so a list that got shorter or a view that grew leaves
    // no offset past the end. Callers may therefore put any value in scrollY before calling this.
    scrollY = std::clamp(scrollY, 0, std::max(0, contentHeight - viewHeight));
    scrollX = std::clamp(scrollX, 0, std::max(0, contentWidth - viewWidth));
    vScroll.visible = needVertical;
    if (needVertical) {
        vScroll.update(x + viewWidth, y + header, kScrollBarSize, viewHeight, contentHeight, viewHeight, scrollY, -1);
    } else {
        // A hidden bar cannot go on being dragged.
        vScroll.dragging = false;
    }
    hScroll.visible = needHorizontal;
    if (needHorizontal) {
        hScroll.update(x, y + header + viewHeight, viewWidth, kScrollBarSize, contentWidth, viewWidth, scrollX, -1);
    } else {
        hScroll.dragging = false;
    }
    scrollBarsDirty = false;
    // Remembered so that syncScrollBars() notices when the list has been moved or resized since.
    scrollBarsGeometry = rect();
}

void GuiTreeListCtrl::syncScrollBars()
{
    SDL_Rect now = rect();
    bool moved = now.x != scrollBarsGeometry.x || now.y != scrollBarsGeometry.y || now.w != scrollBarsGeometry.w ||
                 now.h != scrollBarsGeometry.h;
    if (scrollBarsDirty || rowsDirty || moved) {
        updateScrollBars();
    }
}

int GuiTreeListCtrl::scrollOffsetX()
{
    syncScrollBars();
    return scrollX;
}

int GuiTreeListCtrl::scrollOffsetY()
{
    syncScrollBars();
    return scrollY;
}

// Scrolls by the least amount that shows the current row whole; without a current item, or with
// one in a collapsed branch, it leaves the offset alone.
void GuiTreeListCtrl::ensureCurrentVisible()
{
    syncScrollBars();
    int row = rowOfItem(current);
    int viewHeight = height - headerHeight() - (hScroll.visible ? kScrollBarSize : 0);
    if (row < 0 || viewHeight <= 0) {
        return;
    }
    if (row * rowHeight < scrollY) {
        scrollY = row * rowHeight;
    } else if ((row + 1) * rowHeight - scrollY > viewHeight) {
        // With 20 px rows, a 100 px view and scrollY 0, row 7 ends at 160, so the offset becomes
        // 60 and the row sits at the bottom.
        scrollY = (row + 1) * rowHeight - viewHeight;
    }
    updateScrollBars();
    repaint();
}

void GuiTreeListCtrl::scrollToTop()
{
    scrollY = 0;
    updateScrollBars();
    repaint();
}

// Negative offsets and those past the last row are brought into range by updateScrollBars().
void GuiTreeListCtrl::scrollToOffsetY(int offset)
{
    scrollY = offset;
    updateScrollBars();
    repaint();
}

// Takes the width as given; kMinColumnWidth and kMaxColumnWidth are not applied here.
void GuiTreeListCtrl::setColumnWidth(int column, int newWidth)
{
    if (column < 0 || column >= int(columns.size())) {
        return;
    }
    columns[size_t(column)].width = newWidth;
    updateScrollBars();
    repaint();
}

int GuiTreeListCtrl::itemAtRow(int row) const
{
    const std::vector<int>& visible = rows();
    return row >= 0 && row < int(visible.size()) ? visible[size_t(row)] : -1;
}

// Searches the visible rows from the top, so its cost grows with their number. An item inside a
// collapsed branch gives -1, like an invalid index.
int GuiTreeListCtrl::rowOfItem(int index) const
{
    if (index < 0) {
        return -1;
    }
    const std::vector<int>& visible = rows();
    auto found = std::find(visible.begin(), visible.end(), index);
    return found == visible.end() ? -1 : int(found - visible.begin());
}

int GuiTreeListCtrl::itemAt(int px, int py)
{
    // Rows added since the last frame may not have reached the offsets and bars yet, and the hit
    // test must use the current ones.
    syncScrollBars();
    return itemAtRow(rowAt(px, py));
}

void GuiTreeListCtrl::layout()
{
    updateRowHeight();
    updateScrollBars();
}

void GuiTreeListCtrl::post(int command, int64_t value)
{
    if (window) {
        const bool mouse = handlingMouse;
        // Clearing the flag makes repaint() redraw the whole window for whatever changes during
        // the call. The old value is put back afterwards, so the list must still exist when
        // postCommand() returns.
        handlingMouse = false;
        window->postCommand(command, id, value, this);
        handlingMouse = mouse;
    }
}

void GuiTreeListCtrl::repaintItem(int index)
{
    // With rowsDirty set the row may have moved, so redrawing one strip at its old place would not
    // be enough.
    if (!GuiEngine::redrawsInPlace() || rowsDirty || !window || rowHeight <= 0) {
        repaint();
        return;
    }
    dirty = true;
    const std::vector<int>& visible = rows();
    const auto row = std::find(visible.begin(), visible.end(), index);
    if (row == visible.end()) {
        // Inside a collapsed row: nothing of it shows.
        return;
    }
    const ViewSize view = viewSize();
    const int header = headerHeight();
    const SDL_Rect shown{x, y + header, view.width, view.height};
    // With y 100, a 20 px header, 20 px rows and scrollY 30, row 3 starts at 150. Intersecting
    // with the view trims a row partly scrolled under the header or the horizontal bar, and one
    // fully out of view causes no redraw.
    const SDL_Rect drawn{x, y + header + int(row - visible.begin()) * rowHeight - scrollY, view.width, rowHeight};
    SDL_Rect part{0, 0, 0, 0};
    if (SDL_IntersectRect(&shown, &drawn, &part)) {
        window->addDamage(part);
        GuiEngine::requestRedrawOfDamage();
    }
}

void GuiTreeListCtrl::repaint()
{
    if (handlingMouse) {
        invalidateArea();
    } else {
        invalidate();
    }
}

bool GuiTreeListCtrl::acceptsWheel() const
{
    return true;
}

bool GuiTreeListCtrl::usesRenderCache() const
{
    return true;
}

const char* GuiTreeListCtrl::className() const
{
    return "GuiTreeListCtrl";
}

bool GuiTreeListCtrl::mouseChangesOnlyItself() const
{
    return true;
}

} // namespace zumbra
