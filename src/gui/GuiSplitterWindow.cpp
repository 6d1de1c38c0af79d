// Splitter: sash placement, dragging and forwarding to the panes.
#include "gui/GuiSplitterWindow.h"

#include "gui/GuiDraw.h"
#include "gui/GuiValueText.h"

#include <algorithm>
#include <cmath>

namespace zumbra {

// Both panes start with the splitter's full rectangle only as a placeholder; layout() gives them
// their real places. A splitter 400 wide puts its sash at 200 and its second pane at 206, 194
// wide.
GuiSplitterWindow::GuiSplitterWindow(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
                                     int orientation)
    : GuiObject(parent, id, x, y, width, height, colour),
      first(std::make_unique<GuiPanel>(this, -1, x, y, width, height, colour, std::string(), nullptr)),
      second(std::make_unique<GuiPanel>(this, -1, x, y, width, height, colour, std::string(), nullptr)),
      orientation(orientation)
{
    layout();
}

void GuiSplitterWindow::setSashPosition(int position)
{
    // The wanted position is stored unclamped, and sashPlaced keeps layout() from replacing it
    // with the middle.
    wantedSash = position;
    sashPlaced = true;
    layout();
}

SDL_Rect GuiSplitterWindow::sashRect() const
{
    return isStacked() ? SDL_Rect{x, y + sashPos, width, kSashSize} : SDL_Rect{x + sashPos, y, kSashSize, height};
}

bool GuiSplitterWindow::sashContains(int px, int py) const
{
    SDL_Rect sash = sashRect();
    SDL_Point point{px, py};
    return SDL_PointInRect(&point, &sash) == SDL_TRUE;
}

// Never null: a point on the sash or beyond it counts as the second pane, and points outside the
// splitter get a pane too. Callers to whom the sash matters must ask sashContains first.
GuiPanel* GuiSplitterWindow::paneAt(int px, int py) const
{
    int offset = isStacked() ? py - y : px - x;
    return offset < sashPos ? first.get() : second.get();
}

int GuiSplitterWindow::extent() const
{
    return isStacked() ? height : width;
}

bool GuiSplitterWindow::getValueText(std::string& out) const
{
    // Reports the shown position, which differs from wantedSash while the splitter is too small
    // for it.
    out = std::to_string(sashPos);
    return true;
}

bool GuiSplitterWindow::setValueText(const std::string& value)
{
    double number = 0;
    // NaN has to be refused here, because std::clamp would pass it through to std::lround, whose
    // result is then unspecified.
    if (!ParseDouble(value, number) || std::isnan(number)) {
        return false;
    }
    // The layout clamps the sash into the splitter; this only keeps the conversion in range.
    setSashPosition(int(std::lround(std::clamp(number, -1e9, 1e9))));
    return true;
}

// Searches the splitter itself, then the first pane, then the second, so with duplicate names the
// earliest in that order wins.
GuiObject* GuiSplitterWindow::findByName(const std::string& wanted)
{
    if (GuiObject* self = GuiObject::findByName(wanted)) {
        return self;
    }
    if (GuiObject* found = first->findByName(wanted)) {
        return found;
    }
    return second->findByName(wanted);
}

GuiObject* GuiSplitterWindow::tooltipSource()
{
    return hovered ? hovered->tooltipSource() : this;
}

GuiObject* GuiSplitterWindow::wheelTargetAt(int px, int py)
{
    return paneAt(px, py)->wheelTargetAt(px, py);
}

bool GuiSplitterWindow::findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect)
{
    return first->findDemoTarget(item, found, rect) || second->findDemoTarget(item, found, rect);
}

// Only the pane on the point's side is asked. If it claims nothing, the splitter answers for
// points inside its own bounds, and null means that the point lies outside.
GuiObject* GuiSplitterWindow::hitTest(int px, int py)
{
    if (GuiObject* hit = paneAt(px, py)->hitTest(px, py)) {
        return hit;
    }
    return contains(px, py) ? this : nullptr;
}

const char* GuiSplitterWindow::className() const
{
    return "GuiSplitterWindow";
}

bool GuiSplitterWindow::mouseChangesOnlyItself() const
{
    return true;
}

void GuiSplitterWindow::tick(Uint32 now)
{
    first->tick(now);
    second->tick(now);
}

void GuiSplitterWindow::setSize(SDL_Renderer*, int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    layout();
}

// Safe to repeat: everything is derived from the current geometry and wantedSash. Code that
// changes x, y, width, height or orientation must call it again, as the panes hold window
// positions of their own.
void GuiSplitterWindow::layout()
{
    // The panes are attached on each layout, so they follow a window that was assigned to the
    // splitter after its construction.
    for (GuiPanel* pane : {first.get(), second.get()}) {
        pane->parent = this;
        AttachToWindow(pane, window);
    }
    if (!sashPlaced) {
        wantedSash = extent() / 2;
        sashPlaced = true;
    }
    // Only the shown position is clamped: a window made small for a moment gets its panes back as
    // they were once it is large again.
    sashPos = std::max(kMinimumPane, std::min(wantedSash, std::max(kMinimumPane, extent() - kMinimumPane - kSashSize)));
    // With an extent of 400 and a wanted sash of 390, the upper limit is 400 − 20 − 6 = 374, which
    // leaves 20 for the second pane. At an extent of 20 the sash stays at its minimum of 20, the
    // rest would be −6, and the next line raises it to 1 so that no pane gets a size below one
    // pixel.
    int rest = extent() - sashPos - kSashSize;
    rest = rest > 0 ? rest : 1;
    if (isStacked()) {
        first->setGeometry(x, y, width, sashPos);
        second->setGeometry(x, y + sashPos + kSashSize, width, rest);
    } else {
        first->setGeometry(x, y, sashPos, height);
        second->setGeometry(x + sashPos + kSashSize, y, rest, height);
    }
    invalidate();
}

// A press decides who gets what follows: on the sash it starts a drag, elsewhere it captures the
// pane under it. A drag is checked before the captured pane in each branch, so the panes see no
// mouse button or motion events while the sash moves.
void GuiSplitterWindow::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_MOUSEBUTTONDOWN) {
        // Further buttons pressed during a drag are swallowed; otherwise they would reach a pane
        // or reset the grab point.
        if (dragging) {
            return;
        }
        if (sashContains(sdl.button.x, sdl.button.y)) {
            if (sdl.button.button == SDL_BUTTON_LEFT) {
                dragging = true;
                // The sash later moves by the pointer's distance from this point, so it does not
                // jump to the pointer. Grabbed at 203 with the sash at 200, a pointer at 253 gives
                // 253 − 203 + 200 = 250.
                dragGrab = along(sdl.button.x, sdl.button.y);
                dragStartSash = sashPos;
            }
            return;
        }
        // The pressed pane keeps receiving motion until a button is released, even when the
        // pointer crosses the sash, so a drag begun inside it can finish there.
        captured = paneAt(sdl.button.x, sdl.button.y);
        captured->handleEvent(event);
    } else if (sdl.type == SDL_MOUSEMOTION) {
        if (dragging) {
            setSashPosition(along(sdl.motion.x, sdl.motion.y) - dragGrab + dragStartSash);
            // A drag puts the sash where the user sees it, not beyond the end.
            wantedSash = sashPos;
            return;
        }
        if (captured) {
            captured->handleEvent(event);
            return;
        }
        GuiPanel* under = paneAt(sdl.motion.x, sdl.motion.y);
        GuiPanel* other = under == first.get() ? second.get() : first.get();
        // The pane the pointer left sees the motion outside itself first and drops its hover.
        other->handleEvent(event);
        under->handleEvent(event);
        hovered = under;
    } else if (sdl.type == SDL_MOUSEBUTTONUP) {
        if (dragging) {
            if (sdl.button.button == SDL_BUTTON_LEFT) {
                dragging = false;
            }
            return;
        }
        if (captured) {
            GuiPanel* pressed = captured;
            // Cleared before the pane handles the release, so that an event its handler sets off
            // does not find the capture still in place. A release without a captured pane is not
            // forwarded.
            captured = nullptr;
            pressed->handleEvent(event);
        }
    }
}

// No motion arrives once the pointer has left, so the hovered pane is sent a made-up one at (−1,
// −1) to drop its hover. It goes directly to the pane, past the splitter's own drag and capture
// handling.
void GuiSplitterWindow::mouseLeft()
{
    if (hovered) {
        SDL_Event away{};
        away.type = SDL_MOUSEMOTION;
        away.motion.x = -1;
        away.motion.y = -1;
        GuiEvent event;
        event.sdl = &away;
        hovered->handleEvent(&event);
    }
    hovered = nullptr;
}

void GuiSplitterWindow::draw(SDL_Renderer* renderer)
{
    for (GuiPanel* pane : {first.get(), second.get()}) {
        // A pane wholly outside the renderer's clip is skipped, which spares drawing its contents
        // when only the other side has changed.
        if (!ClipMisses(renderer, pane->rect())) {
            pane->draw(renderer);
        }
    }
    SDL_Rect sash = sashRect();
    FillRect(renderer, sash.x, sash.y, sash.w, sash.h, SDL_Color{200, 200, 200, 255});
    FrameRect(renderer, sash.x, sash.y, sash.w, sash.h, SDL_Color{120, 120, 120, 255});
}

} // namespace zumbra
