// The flat list: scroll-bar layout, drawing of the visible rows and mouse handling. The bars are laid
// out on every wheel step, click and drag, so the widest row text that decides the horizontal bar is
// kept as rows change instead of measured anew each time: a step costs what the visible rows cost.
#include "gui/GuiListCtrl.h"

#include "gui/GuiDraw.h"

#include <algorithm>
#include <cctype>

namespace zumbra {

// Keeps a column of text rows with one selection and two pixel offsets, and draws the rows that
// fall into the view. Row changes only mark the layout as pending, and draw catches up before it
// paints; scrolling lays out at once. updateScrollBars is the shared step: it decides which bars
// show and clamps scrollX and scrollY, so a handler may push an offset out of range as long as it
// calls it afterwards. Each row's text width goes into textWidths, whose widest value decides the
// horizontal bar.
void DrawScrollBars(SDL_Renderer* renderer, const GuiScrollBar& vertical, const GuiScrollBar& horizontal, int thickness)
{
    if (vertical.visible) {
        vertical.draw(renderer, 0xffe6e6e6, 0xffa0a0a0);
    }
    if (horizontal.visible) {
        horizontal.draw(renderer, 0xffe6e6e6, 0xffa0a0a0);
    }
    if (vertical.visible && horizontal.visible) {
        FillRect(renderer, vertical.track.x, horizontal.track.y, thickness, thickness, SDL_Color{230, 230, 230, 255});
    }
}

GuiListCtrl::GuiListCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background, TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, background), background(background), font(font)
{
    updateRowHeight();
    updateScrollBars();
}

int GuiListCtrl::addItem(int itemId, const std::string& text)
{
    rows.push_back(Item{itemId, text});
    textWidths.add(measure(text));
    // Only marked here, so filling the list with many rows costs one layout at the next draw
    // instead of one per row.
    layoutPending = true;
    invalidate();
    return int(rows.size()) - 1;
}

bool GuiListCtrl::setItemText(int index, const std::string& text)
{
    if (index < 0 || index >= int(rows.size())) {
        return false;
    }
    std::string& rowText = rows[size_t(index)].text;
    // The old width has to be measured while rowText still holds the old text, because the width
    // record is told both what goes and what comes.
    textWidths.change(measure(rowText), measure(text));
    rowText = text;
    layoutPending = true;
    invalidate();
    return true;
}

bool GuiListCtrl::removeItem(int index)
{
    if (index < 0 || index >= int(rows.size())) {
        return false;
    }
    // Measured before the erase, while the row's text still exists.
    textWidths.remove(measure(rows[size_t(index)].text));
    rows.erase(rows.begin() + index);
    // With row 5 selected, removing row 2 moves the selection to 4, which is the same row under
    // its new index.
    if (selected == index) {
        selected = -1;
    } else if (selected > index) {
        --selected;
    }
    layoutPending = true;
    invalidate();
    return true;
}

void GuiListCtrl::clear()
{
    rows.clear();
    textWidths.clear();
    selected = -1;
    scrollX = 0;
    scrollY = 0;
    layoutPending = true;
    updateScrollBars();
    invalidate();
}

void GuiListCtrl::select(int index)
{
    if (index < 0 || index >= int(rows.size())) {
        selected = -1;
    } else {
        selected = index;
        ensureSelectionVisible();
    }
    invalidate();
}

const GuiListCtrl::Item* GuiListCtrl::item(int index) const
{
    return index >= 0 && index < int(rows.size()) ? &rows[size_t(index)] : nullptr;
}

const GuiListCtrl::Item* GuiListCtrl::selectedItem() const
{
    return item(selected);
}

int GuiListCtrl::selectedId() const
{
    const Item* row = selectedItem();
    return row ? row->id : -1;
}

// The offset turns the window point into a position in the content: with rows 20 high and scrollY
// 30, a point 15 pixels below the top lies at 45, which is row 2. The test of rowHeight comes
// first because the row is found by division.
int GuiListCtrl::rowAt(int px, int py) const
{
    if (px < x || px >= x + viewWidth() || py < y || py >= y + viewHeight() || rowHeight <= 0) {
        return -1;
    }
    int row = (py - y + scrollY) / rowHeight;
    return row < int(rows.size()) ? row : -1;
}

// Takes the font's line skip plus 4 pixels, else its height plus 4, else 24. Without a font the
// present height stays.
void GuiListCtrl::updateRowHeight()
{
    if (!font) {
        return;
    }
    int skip = TTF_FontLineSkip(font);
    int fontHeight = TTF_FontHeight(font);
    rowHeight = skip > 0 ? skip + 4 : fontHeight > 0 ? fontHeight + 4 : 24;
}

int GuiListCtrl::measure(const std::string& text) const
{
    // Under another font than the one measured with, or once the widest row went, contentWidth
    // measures every row again anyway.
    return font && font == measuredFont && !textWidths.isStale() ? TextWidth(font, text) : 0;
}

int GuiListCtrl::contentWidth()
{
    if (!font) {
        return 0;
    }
    // A full pass over the rows, needed when the font is another one or the widest row has gone.
    // Recording the font here lets measure work for rows added later.
    if (font != measuredFont || textWidths.isStale()) {
        measuredFont = font;
        textWidths.clear();
        for (const Item& row : rows) {
            textWidths.add(TextWidth(font, row.text));
        }
    }
    return textWidths.widest();
}

void GuiListCtrl::updateScrollBars()
{
    updateRowHeight();
    int contentW = contentWidth();
    int contentH = contentHeight();
    bool wasVertical = vScroll.visible;
    // A bar takes 14 pixels from the other direction, so each test also asks whether the other bar
    // leaves too little room. In a list of 200 by 100 with content of 190 by 110, the vertical bar
    // shows because 110 exceeds 100, and then the horizontal one because 190 exceeds 186.
    vScroll.visible = contentH > height || (contentW > width && contentH > height - kBarThickness);
    hScroll.visible = contentW > width || (contentH > height && contentW > width - kBarThickness);
    // Both view sizes read the visible flags, so they can be taken only after the two flags are
    // set.
    int viewW = viewWidth();
    int viewH = viewHeight();
    // The inner max keeps the upper bound from falling below 0 when the content is smaller than
    // the view; std::clamp requires ordered bounds.
    scrollY = std::clamp(scrollY, 0, std::max(0, contentH - viewH));
    scrollX = std::clamp(scrollX, 0, std::max(0, contentW - viewW));
    if (vScroll.visible) {
        vScroll.update(x + viewW, y, kBarThickness, viewH, contentH, viewH, scrollY, -1);
    }
    if (hScroll.visible) {
        hScroll.update(x, y + viewH, viewW, kBarThickness, contentW, viewW, scrollX, -1);
    }
    // A vertical bar that disappears during a drag ends the drag, because the motion handler looks
    // at dragging and not at visible.
    if (wasVertical && !vScroll.visible) {
        vScroll.dragging = false;
    }
    if (!vScroll.visible && !hScroll.visible) {
        vScroll.dragging = false;
        hScroll.dragging = false;
    }
}

// Scrolls no further than needed. With rows 20 high, a view of 100 and scrollY 0, row 7 ends at
// 160, so scrollY becomes 60; a row already wholly in view moves nothing.
void GuiListCtrl::ensureSelectionVisible()
{
    int viewH = height - (hScroll.visible ? kBarThickness : 0);
    if (selected < 0 || selected >= int(rows.size()) || viewH <= 0) {
        return;
    }
    int top = selected * rowHeight;
    if (top < scrollY) {
        scrollY = top;
    } else if (top + rowHeight > scrollY + viewH) {
        scrollY = top + rowHeight - viewH;
    }
    updateScrollBars();
    invalidate();
}

void GuiListCtrl::scrollToTop()
{
    scrollY = 0;
    updateScrollBars();
    invalidate();
}

bool GuiListCtrl::getValueText(std::string& out) const
{
    const Item* row = selectedItem();
    out = row ? row->text : std::string();
    return true;
}

bool GuiListCtrl::setValueText(const std::string& text)
{
    if (text.empty()) {
        selected = -1;
        invalidate();
        return true;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text == text) {
            selected = int(i);
            ensureSelectionVisible();
            invalidate();
            return true;
        }
    }
    return false;
}

bool GuiListCtrl::acceptsWheel() const
{
    return true;
}

bool GuiListCtrl::usesRenderCache() const
{
    return true;
}

const char* GuiListCtrl::className() const
{
    return "GuiListCtrl";
}

void GuiListCtrl::layout()
{
    updateRowHeight();
    updateScrollBars();
}

void GuiListCtrl::draw(SDL_Renderer* renderer)
{
    if (!renderer) {
        return;
    }
    FillRect(renderer, x, y, width, height, background);
    // Has to run before the view size is read, since a bar that appears or vanishes changes it.
    if (layoutPending) {
        updateScrollBars();
        layoutPending = false;
    }
    int viewW = viewWidth();
    int viewH = viewHeight();
    if (font && !rows.empty() && rowHeight > 0 && viewW > 0 && viewH > 0) {
        ClipGuard clip(renderer, SDL_Rect{x, y, viewW, viewH});
        // Only rows touching the view are drawn, and the clip cuts the partly visible ones. With
        // scrollY 30, rows 20 high and a view of 100, these are rows 1 to 6, the first starting 10
        // pixels above y.
        int first = scrollY / rowHeight;
        int last = std::min((scrollY + viewH) / rowHeight, int(rows.size()) - 1);
        int firstTop = y - scrollY % rowHeight;
        for (int i = first; i <= last; ++i) {
            int top = firstTop + (i - first) * rowHeight;
            bool isSelected = i == selected;
            FillRect(renderer, x, top, viewW, rowHeight, isSelected ? selectionBackground : background);
            TextImage text =
                CachedText(renderer, font, rows[size_t(i)].text, isSelected ? selectionTextColour : textColour);
            if (!text.texture) {
                continue;
            }
            SDL_Rect target{x + 4 - scrollX, top + (rowHeight - text.height) / 2, text.width, text.height};
            SDL_RenderCopy(renderer, text.texture, nullptr, &target);
        }
    }
    // Drawn after the clip guard's scope has ended, because the bars lie outside the rectangle it
    // clips to.
    DrawScrollBars(renderer, vScroll, hScroll, kBarThickness);
}

// Reports through handled whether a bar took the press; if not, handleEvent goes on to select a
// row. The thumb is asked before the track, so a point that both claim starts a drag instead of a
// page step.
void GuiListCtrl::pressScrollBars(int px, int py, bool& handled)
{
    handled = true;
    if (vScroll.visible && vScroll.thumbContains(px, py)) {
        vScroll.beginDrag(py);
        return;
    }
    if (vScroll.visible && vScroll.trackContains(px, py)) {
        // The page is one row less than the track, so a row of context can stay in view: a track
        // of 100 with rows of 20 gives 80.
        scrollY = vScroll.pageStep(py, scrollY, std::max(1, vScroll.track.h - rowHeight));
        updateScrollBars();
        invalidate();
        return;
    }
    if (hScroll.visible && hScroll.thumbContains(px, py)) {
        hScroll.beginDrag(px);
        return;
    }
    if (hScroll.visible && hScroll.trackContains(px, py)) {
        int page = hScroll.track.w - 40 > 0 ? hScroll.track.w - 40 : 1;
        scrollX = hScroll.pageStep(px, scrollX, page);
        updateScrollBars();
        invalidate();
        return;
    }
    handled = false;
}

bool GuiListCtrl::keyPressed(const SDL_Keysym& key)
{
    const int count = int(rows.size());
    // Shift is not among the refused modifiers, so a letter typed with it still searches.
    if (count == 0 || (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) {
        return false;
    }
    // One less than the whole rows in view, but at least 1: a view of 100 with rows of 20 moves 4
    // rows.
    const int page = rowHeight > 0 ? std::max(1, viewHeight() / rowHeight - 1) : 1;
    int target = selected;
    switch (key.sym) {
    case SDLK_UP:
        // With nothing selected, Up starts at the last row, while Down starts at the first because
        // -1 + 1 is 0.
        target = selected < 0 ? count - 1 : std::max(0, selected - 1);
        break;
    case SDLK_DOWN:
        target = std::min(count - 1, selected + 1);
        break;
    case SDLK_PAGEUP:
        target = std::max(0, selected - page);
        break;
    case SDLK_PAGEDOWN:
        target = std::min(count - 1, std::max(0, selected) + page);
        break;
    case SDLK_HOME:
        target = 0;
        break;
    case SDLK_END:
        target = count - 1;
        break;
    // The bound of 0x80 is tested before isalnum, which is defined only for unsigned char values
    // and EOF; SDL's codes for keys such as F1 are far larger.
    default: {
        // A letter or digit: the next row after the selected one that begins with it, round the end.
        // Lists that open as popups get no text input, so the key itself is read.
        if (key.sym >= 0x80 || !std::isalnum(key.sym)) {
            return false;
        }
        const char letter = char(std::tolower(key.sym));
        for (int step = 1; step <= count; ++step) {
            // With 5 rows and row 3 selected, the order is 4, 0, 1, 2, 3. The selected row comes
            // last, so pressing the same letter again walks through all its matches.
            const int row = (std::max(0, selected) + step) % count;
            const std::string& text = rows[size_t(row)].text;
            // Leading brackets are skipped, so "[Games]" answers to G. A text that is empty or
            // only "[" matches nothing.
            const std::size_t first = text.find_first_not_of("[");
            if (first != std::string::npos && std::tolower(static_cast<unsigned char>(text[first])) == letter) {
                target = row;
                break;
            }
        }
        break;
    }
    }
    if (target == selected || target < 0) {
        return false;
    }
    select(target);
    return true;
}

void GuiListCtrl::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    switch (sdl.type) {
    case SDL_KEYDOWN:
        keyPressed(sdl.key.keysym);
        return;
    case SDL_MOUSEBUTTONDOWN: {
        focused = true;
        bool handled = false;
        pressScrollBars(sdl.button.x, sdl.button.y, handled);
        if (handled) {
            return;
        }
        int row = rowAt(sdl.button.x, sdl.button.y);
        // A press below the last row leaves the selection as it is.
        if (row >= 0) {
            selected = row;
            ensureSelectionVisible();
            invalidate();
        }
        return;
    }
    case SDL_MOUSEMOTION:
        // No hit test is made during a drag, so it goes on when the pointer leaves the bar, until
        // the button is released.
        if (vScroll.dragging) {
            scrollY = vScroll.dragTo(sdl.motion.y, contentHeight(), vScroll.track.h, -1);
        } else if (hScroll.dragging) {
            scrollX = hScroll.dragTo(sdl.motion.x, contentWidth(), hScroll.track.w, -1);
        } else {
            return;
        }
        updateScrollBars();
        invalidate();
        return;
    case SDL_MOUSEBUTTONUP:
        vScroll.dragging = false;
        hScroll.dragging = false;
        return;
    case SDL_MOUSEWHEEL: {
        int step = rowHeight > 0 ? rowHeight : 16;
        if (sdl.wheel.y != 0) {
            // SDL reports a turn away from the user as positive, which has to reduce the offset;
            // each notch moves one row.
            scrollY -= sdl.wheel.y * step;
        }
        if (sdl.wheel.x != 0) {
            scrollX -= sdl.wheel.x * 40;
        } else if ((SDL_GetModState() & KMOD_SHIFT) != 0) {
            // Shift lets a vertical wheel scroll sideways too, used only when the event has no
            // horizontal part of its own.
            scrollX -= sdl.wheel.y * 40;
        }
        // Brings both offsets back into range after the unchecked steps above.
        updateScrollBars();
        invalidate();
        return;
    }
    default:
        return;
    }
}

} // namespace zumbra
