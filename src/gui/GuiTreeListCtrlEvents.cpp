// Mouse, wheel and keyboard input of the tree list: scroll bars, column resizing and header sorting,
// expanders, single and multiple selection, the pending click that keeps a multi-selection alive for
// a drag, and the start of an internal drag of rows.
#include "gui/GuiTreeListCtrl.h"

#include "core/CompareNatural.h"
#include "core/TextHelpers.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zumbra {

namespace {

constexpr int kDragThreshold = 5;
constexpr int kEdgeGrip = 4;
constexpr int kHorizontalStep = 40;

// Whether `text` begins with `prefix` as the lists sort names: "oz" finds "Öztürk" and "strass"
// "Straße". A prefix with digits compares character by character (ASCII case aside), since a number
// typed in part is no number of the sort.
bool StartsWithFolded(const std::string& text, const std::string& prefix)
{
    if (prefix.find_first_of("0123456789") != std::string::npos) {
        // The length test comes first so that a text shorter than the prefix cannot match. A typed
        // "12" matches "123" here, because only the first two characters are compared.
        return prefix.size() <= text.size() && CompareFolded(text.substr(0, prefix.size()), prefix) == 0;
    }
    const std::string key = NaturalSortKey(prefix);
    return NaturalSortKey(text).compare(0, key.size(), key) == 0;
}

} // namespace

// Returns the column under the point, or -1 outside the header and in the space behind the last
// column. The ranges are half open, so a boundary pixel belongs to the column on its right.
int GuiTreeListCtrl::headerColumnAt(int px, int py) const
{
    int header = headerHeight();
    if (columns.empty() || py < y || py >= y + header || px < x || px >= x + viewSize().width) {
        return -1;
    }
    int left = x - scrollX;
    for (size_t i = 0; i < columns.size(); ++i) {
        int right = left + columns[i].width;
        if (px >= left && px < right) {
            return int(i);
        }
        left = right;
    }
    return -1;
}

int GuiTreeListCtrl::headerEdgeAt(int px, int py) const
{
    int header = headerHeight();
    if (columns.empty() || py < y || py >= y + header || px < x || px >= x + viewSize().width) {
        return -1;
    }
    // Searching from the right lets the later column win where two grips overlap. With edges at
    // 100 and 106 and a grip of 4 on both sides, a press at 103 lies in both and takes the edge at
    // 106.
    for (int i = int(columns.size()) - 1; i >= 0; --i) {
        int edge = columnX(i + 1);
        if (px >= edge - kEdgeGrip && px <= edge + kEdgeGrip) {
            return i;
        }
    }
    return -1;
}

int GuiTreeListCtrl::rowAt(int px, int py) const
{
    ViewSize view = viewSize();
    int top = y + headerHeight();
    int bottom = y + height - (hScroll.visible ? kScrollBarSize : 0);
    if (px < x || px >= x + view.width || py < top || py >= bottom || rowHeight <= 0) {
        return -1;
    }
    // The result is a position in rows(), not an item index. With rows of 20 and scrollY at 50, a
    // point 15 pixels below the header gives 65 / 20, row 3.
    int row = (py - top + scrollY) / rowHeight;
    return row < int(rows().size()) ? row : -1;
}

// Tests only the horizontal position, so the caller must already have found `index` from the
// point's row. The 9 pixels accepted are the width of the expanded mark.
bool GuiTreeListCtrl::onExpander(int index, int px) const
{
    const Item& entry = items[size_t(index)];
    if (entry.children.empty() || columns.empty()) {
        return false;
    }
    int left = x - scrollX + entry.depth * kIndent + 4;
    return px >= left && px <= left + 8;
}

// Selects the rows between two items, in either direction. It sets `current` but leaves `anchor`
// and the call to selectionChanged() to its callers.
void GuiTreeListCtrl::selectRange(int from, int to, bool add)
{
    // Checked before anything is cleared, so a target without a row leaves the selection
    // untouched.
    int toRow = rowOfItem(to);
    if (toRow < 0) {
        return;
    }
    if (!add) {
        std::fill(selected.begin(), selected.end(), 0);
    }
    int fromRow = rowOfItem(from);
    if (fromRow < 0) {
        // A start item that has no row, for instance inside a folded branch, shrinks the range to
        // the target alone.
        fromRow = toRow;
    }
    const std::vector<int>& visible = rows();
    for (int row = std::min(fromRow, toRow); row <= std::max(fromRow, toRow); ++row) {
        selected[size_t(visible[size_t(row)])] = 1;
    }
    current = to;
}

void GuiTreeListCtrl::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    // The handlers test points against the bars and read their `visible` flags, so these are
    // brought up to date before the event is passed on.
    syncScrollBars();
    const SDL_Event& sdl = *event->sdl;
    // The mouse changes the list alone (its selection, scrolling, columns), which damages itself; what
    // the application does in answer to a command asks for its own redraw.
    const bool mouse = sdl.type == SDL_MOUSEMOTION || sdl.type == SDL_MOUSEBUTTONDOWN ||
                       sdl.type == SDL_MOUSEBUTTONUP || sdl.type == SDL_MOUSEWHEEL;
    handlingMouse = mouse;
    switch (sdl.type) {
    case SDL_KEYDOWN:
        keyPressed(sdl.key.keysym);
        break;
    case SDL_TEXTINPUT:
        textTyped(sdl.text.text);
        break;
    case SDL_MOUSEMOTION:
        mouseMoved(sdl.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
        mousePressed(sdl.button);
        break;
    case SDL_MOUSEBUTTONUP:
        mouseReleased(sdl.button);
        break;
    case SDL_MOUSEWHEEL:
        wheelTurned(sdl.wheel);
        break;
    default:
        break;
    }
    handlingMouse = false;
    if (mouse) {
        GuiEngine::keepEventInPlace();
    }
}

void GuiTreeListCtrl::mousePressed(const SDL_MouseButtonEvent& button)
{
    focused = true;
    int px = button.x;
    int py = button.y;
    // The areas are tried in a fixed order: scroll bars, column edges, header titles, then rows.
    // The first one hit consumes the press.
    if (vScroll.visible && (vScroll.thumbContains(px, py) || vScroll.trackContains(px, py))) {
        if (vScroll.thumbContains(px, py)) {
            vScroll.beginDrag(py);
        } else {
            // A page is one row less than the track, so one row of the old view stays in sight: a
            // track of 200 with rows of 20 moves by 180. The minimum of 1 keeps the step positive
            // on a very low list.
            scrollY = vScroll.pageStep(py, scrollY, std::max(1, vScroll.track.h - rowHeight));
            updateScrollBars();
            repaint();
        }
        return;
    }
    if (hScroll.visible && (hScroll.thumbContains(px, py) || hScroll.trackContains(px, py))) {
        if (hScroll.thumbContains(px, py)) {
            hScroll.beginDrag(px);
        } else {
            int page = hScroll.track.w > kHorizontalStep ? hScroll.track.w - kHorizontalStep : 1;
            scrollX = hScroll.pageStep(px, scrollX, page);
            updateScrollBars();
            repaint();
        }
        return;
    }
    // Edges go before titles because their grips lie over the titles; the other way round,
    // grabbing an edge would sort the list.
    int edge = headerEdgeAt(px, py);
    if (edge >= 0) {
        if (button.clicks >= 2) {
            // Cleared so that the coming release neither ends a resize nor posts the same command
            // again.
            resizeColumn = -1;
            setColumnWidth(edge, optimalColumnWidth(edge));
            post(kCommandTreeListColumnResized, edge);
        } else {
            resizeColumn = edge;
            resizeStartX = px;
            resizeStartWidth = columns[size_t(edge)].width;
        }
        return;
    }
    int title = headerColumnAt(px, py);
    if (title >= 0) {
        if (sortOnHeaderClick) {
            // A click on a new column sorts ascending, and a click on the column already sorted
            // ascending turns it round.
            bool ascending = !(title == sortColumn && sortAscending);
            sortBy(title, ascending);
            // The sign carries the direction: column 2 is posted as 2 when ascending and as -3
            // when descending. The added 1 keeps column 0 distinguishable, as 0 and -1.
            post(kCommandTreeListSorted, ascending ? title : -(title + 1));
        }
        return;
    }
    int pressed = itemAt(px, py);
    if (pressed < 0) {
        return;
    }
    if (onExpander(pressed, px)) {
        setExpanded(pressed, !items[size_t(pressed)].expanded, true);
        return;
    }
    if (!pressOnRow(pressed, button)) {
        return;
    }
    if (dragEnabled && button.button == SDL_BUTTON_LEFT) {
        // Only notes a possible drag; mouseMoved() starts it once the pointer has travelled far
        // enough, and a release before that drops it.
        dragItem = pressed;
        dragStartX = px;
        dragStartY = py;
    }
}

// Applies a press to the selection and returns whether it may become a drag. With multiple
// selection, Shift and Ctrl presses that change the selection and presses of other buttons return
// false.
bool GuiTreeListCtrl::pressOnRow(int index, const SDL_MouseButtonEvent& button)
{
    if (!multiSelect) {
        pendingClick = -1;
        select(index, true);
        return true;
    }
    SDL_Keymod modifiers = SDL_GetModState();
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool left = button.button == SDL_BUTTON_LEFT;
    if (left && shift && anchor >= 0) {
        // The anchor stays where it was, so further Shift clicks span from the same row. Ctrl held
        // as well adds the range to the existing selection instead of replacing it.
        selectRange(anchor, index, ctrl);
        selectionChanged(true);
        return false;
    }
    if (left && ctrl) {
        selected[size_t(index)] = selected[size_t(index)] ? 0 : 1;
        anchor = index;
        if (selected[size_t(index)]) {
            current = index;
        } else if (current == index) {
            // When the current row is the one deselected, the last of the remaining selected rows
            // takes its place, or -1 if none is left.
            std::vector<int> remaining = selectedIndices();
            current = remaining.empty() ? -1 : remaining.back();
        }
        selectionChanged(true);
        return false;
    }
    // Another button on a row that is already selected keeps the whole selection and only moves
    // `current`; on an unselected row it selects that row alone.
    if (!left) {
        if (!selected[size_t(index)]) {
            select(index, true);
        } else if (current != index) {
            current = index;
            selectionChanged(true);
        }
        return false;
    }
    pendingClick = -1;
    if (!selected[size_t(index)] || selectedCount() <= 1) {
        select(index, true);
    } else {
        // One of several selected rows: the others stay selected until the release, so that a drag
        // takes them all along.
        pendingClick = index;
        if (current != index) {
            current = index;
            anchor = index;
            selectionChanged(true);
        }
    }
    return true;
}

void GuiTreeListCtrl::mouseMoved(const SDL_MouseMotionEvent& motion)
{
    int px = motion.x;
    int py = motion.y;
    if (resizeColumn >= 0 && resizeColumn < int(columns.size())) {
        // Computed from the values at the press, not from the previous motion: pressed at 200 on a
        // column 100 wide, a pointer at 230 gives 130. Overshooting the minimum therefore does not
        // shift the edge away from the pointer on the way back.
        columns[size_t(resizeColumn)].width = std::max(kMinColumnWidth, resizeStartWidth + px - resizeStartX);
        updateScrollBars();
        repaint();
        return;
    }
    showResizeCursor(headerEdgeAt(px, py) >= 0);
    // Either axis is enough, and the distance must exceed the threshold: 5 pixels still count as a
    // click, 6 start a drag.
    bool farEnough = std::abs(px - dragStartX) > kDragThreshold || std::abs(py - dragStartY) > kDragThreshold;
    if (dragItem >= 0 && dragItem < int(items.size()) && window && !window->dragging && farEnough) {
        int dragged = dragItem;
        // Both are cleared before the drag begins, so further motion cannot start a second one and
        // the release cannot reduce the dragged multi-selection to one row.
        dragItem = -1;
        pendingClick = -1;
        window->beginDrag(this, cellText(dragged, 0), uint64_t(int64_t(items[size_t(dragged)].id)));
        return;
    }
    if (vScroll.dragging) {
        scrollY = vScroll.dragTo(py, int(rows().size()) * rowHeight, vScroll.track.h, -1);
        updateScrollBars();
        repaint();
    } else if (hScroll.dragging) {
        scrollX = hScroll.dragTo(px, totalColumnWidth(), hScroll.track.w, -1);
        updateScrollBars();
        repaint();
    }
}

void GuiTreeListCtrl::mouseReleased(const SDL_MouseButtonEvent& button)
{
    vScroll.dragging = false;
    hScroll.dragging = false;
    dragItem = -1;
    // No drag came of the press on a multi-selection, so it was a plain click after all and now
    // selects that row alone.
    if (pendingClick >= 0) {
        int clicked = pendingClick;
        pendingClick = -1;
        select(clicked, true);
    }
    if (resizeColumn >= 0) {
        int resized = resizeColumn;
        resizeColumn = -1;
        // The pointer may have left the edge during the resize, for example at the minimum width,
        // so the cursor is chosen anew from where it is now.
        applyCursor(headerEdgeAt(button.x, button.y) >= 0);
        post(kCommandTreeListColumnResized, resized);
    }
}

void GuiTreeListCtrl::showResizeCursor(bool shown)
{
    // Motion events come in quick succession; the system cursor is touched only when the shape
    // changes.
    if (shown != resizeCursorShown) {
        applyCursor(shown);
    }
}

void GuiTreeListCtrl::applyCursor(bool resize)
{
    resizeCursorShown = resize;
    // A reference to the member, so that a cursor created below is kept and used again. If
    // creation fails the member stays null, the present cursor remains, and the next call tries
    // again.
    SDL_Cursor*& cursor = resize ? resizeCursor : arrowCursor;
    if (!cursor) {
        cursor = SDL_CreateSystemCursor(resize ? SDL_SYSTEM_CURSOR_SIZEWE : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (cursor) {
        SDL_SetCursor(cursor);
    }
}

void GuiTreeListCtrl::mouseLeft()
{
    GuiObject::mouseLeft();
    // A resize in progress keeps its cursor outside the list, since the release that ends it is
    // still to come.
    if (resizeColumn < 0) {
        applyCursor(false);
    }
}

void GuiTreeListCtrl::wheelTurned(const SDL_MouseWheelEvent& wheel)
{
    // A positive wheel.y moves towards the top, one row per unit; 16 pixels stand in while there
    // is no row height.
    scrollY -= wheel.y * (rowHeight > 0 ? rowHeight : 16);
    scrollX -= wheel.x * kHorizontalStep;
    if (wheel.x == 0 && (SDL_GetModState() & KMOD_SHIFT) != 0) {
        scrollX -= wheel.y * kHorizontalStep;
    }
    updateScrollBars();
    repaint();
}

void GuiTreeListCtrl::keyPressed(const SDL_Keysym& key)
{
    const std::vector<int>& visible = rows();
    if (visible.empty()) {
        return;
    }
    bool ctrl = (key.mod & KMOD_CTRL) != 0;
    // With single selection Shift is ignored, so Shift with an arrow key moves like the arrow
    // alone.
    bool shift = (key.mod & KMOD_SHIFT) != 0 && multiSelect;
    bool alt = (key.mod & KMOD_ALT) != 0;
    if (multiSelect && ctrl && !shift && key.sym == SDLK_a) {
        selectAll(true);
        return;
    }
    // Other Ctrl and Alt combinations are left alone here; select-all had to be tested before
    // this.
    if (ctrl || alt) {
        return;
    }
    int row = rowOfItem(current);
    if ((key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT) && row >= 0) {
        foldKey(key.sym == SDLK_RIGHT);
        return;
    }
    int last = int(visible.size()) - 1;
    // One row fewer than fit, so a row of context remains: a height of 220 with a header and rows
    // of 20 gives 9.
    int page = rowHeight > 0 ? std::max(1, (height - headerHeight()) / rowHeight - 1) : 1;
    int target = 0;
    switch (key.sym) {
    case SDLK_UP:
        target = row < 0 ? last : std::max(0, row - 1);
        break;
    case SDLK_DOWN:
        // Without a current row `row` is -1, so Down lands on the first row, whereas Up goes to
        // the last.
        target = std::min(last, row + 1);
        break;
    case SDLK_PAGEUP:
        target = row < 0 ? 0 : std::clamp(row - page, 0, last);
        break;
    case SDLK_PAGEDOWN:
        target = row < 0 ? 0 : std::min(last, row + page);
        break;
    case SDLK_HOME:
        target = 0;
        break;
    case SDLK_END:
        target = last;
        break;
    default:
        return;
    }
    // Moving by key ends a type-ahead. Keys not handled above have already returned, so the key
    // press belonging to a typed letter does not wipe the prefix.
    typedPrefix.clear();
    int targetItem = visible[size_t(target)];
    // The target is already the only selected row, as with Up on the first one, so no change is
    // reported.
    if (targetItem == current && !shift && selectedCount() == 1) {
        return;
    }
    if (!shift) {
        select(targetItem, true);
        return;
    }
    int rangeAnchor = anchor >= 0 ? anchor : (current >= 0 ? current : targetItem);
    // The range is rebuilt from the anchor each time. With the anchor on row 3, moving down to row
    // 6 selects 3 to 6, and Shift+Up then leaves 3 to 5.
    selectRange(rangeAnchor, targetItem, false);
    anchor = rangeAnchor;
    selectionChanged(true);
}

// Relies on `current` being a valid item, which keyPressed() ensures by requiring a row for it.
void GuiTreeListCtrl::foldKey(bool right)
{
    const Item& entry = items[size_t(current)];
    typedPrefix.clear();
    if (!entry.children.empty() && entry.expanded != right) {
        setExpanded(current, right, true);
        return;
    }
    // Folded as asked already: Right steps into the first child, Left up to the parent.
    const int next = right ? (entry.children.empty() ? -1 : entry.children.front()) : entry.parent;
    if (next >= 0 && rowOfItem(next) >= 0) {
        select(next, true);
    }
}

void GuiTreeListCtrl::textTyped(const char* text)
{
    const std::vector<int>& visible = rows();
    if (visible.empty() || !text || !*text) {
        return;
    }
    // Letters typed in quick succession spell the start of a row's first cell; a pause begins anew.
    const Uint32 now = SDL_GetTicks();
    // The unsigned subtraction still gives the right interval when the tick counter wraps round to
    // 0.
    if (now - lastTypedAt > kTypeAheadPause) {
        typedPrefix.clear();
    }
    lastTypedAt = now;
    // The same letter again leaves the prefix as it is: "a" typed twice looks for the next "a",
    // not for "aa".
    const bool repeatedLetter = typedPrefix.size() == std::strlen(text) && typedPrefix == text;
    if (!repeatedLetter) {
        typedPrefix += text;
    }
    const int start = std::max(0, rowOfItem(current));
    const int count = int(visible.size());
    // A new prefix may match the current row; the same letter again moves on to the next match.
    const int first = repeatedLetter || typedPrefix.size() == std::strlen(text) ? 1 : 0;
    // The search wraps and tests every row once. With 5 rows and the current one at 3, a first
    // letter tries 4, 0, 1, 2, 3, and a longer prefix tries 3, 4, 0, 1, 2. If nothing matches, the
    // selection stays and the prefix keeps its letters until a pause or a navigation key.
    for (int step = first; step < count + first; ++step) {
        const int candidate = visible[size_t((start + step) % count)];
        if (StartsWithFolded(cellText(candidate, 0), typedPrefix)) {
            if (candidate != current || selectedCount() != 1) {
                select(candidate, true);
            }
            return;
        }
    }
}

} // namespace zumbra
