// Scroll-bar geometry. Rounding is half away from zero in single precision, so thumbs land on the
// same pixels however the owner computes its sizes.
#include "gui/GuiScrollBar.h"

#include "gui/GuiDraw.h"

#include <algorithm>
#include <cmath>

namespace zumbra {

namespace {

// The right and bottom edges are exclusive, so neighbouring rectangles never share a pixel and a
// rectangle of zero width or height contains no point.
bool InRect(const SDL_Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

} // namespace

void GuiScrollBar::update(int x, int y, int w, int h, int total, int visibleSize, int offset, int maxOffset)
{
    track = SDL_Rect{x, y, w, h};
    // length() reads the track, so the track has to be stored before this line.
    int trackLength = length();
    // With nothing to scroll (total 0 or less) the factor is 1, which makes the thumb fill the
    // track and avoids a division by zero.
    float factor = total <= 0 ? 1.0f : float(visibleSize) / float(total);
    int thumbSize = std::max(minThumb, int(std::lround(float(trackLength) * factor)));
    int start = 0;
    if (thumbSize >= trackLength) {
        // Content that fits: the thumb covers the track and never reaches past it.
        thumbSize = trackLength;
    } else {
        int maximum = maxOffset < 0 ? total - visibleSize : maxOffset;
        // A 200-pixel track with total 1000, visible 250 and offset 375 gets a 50-pixel thumb; the
        // maximum is 750, so it starts at 0.5 × 150 = 75. The offset is not clamped here, so the
        // owner must keep it within 0 … maximum for the thumb to stay on the track.
        start = int(std::lround(float(offset) / float(std::max(maximum, 1)) * float(trackLength - thumbSize)));
    }
    thumb = orientation == kVertical ? SDL_Rect{x, y + start, w, thumbSize} : SDL_Rect{x + start, y, thumbSize, h};
}

void GuiScrollBar::draw(SDL_Renderer* renderer, Uint32 trackColour, Uint32 thumbColour) const
{
    FillRect(renderer, track.x, track.y, track.w, track.h, ColourFromWord(trackColour));
    FillRect(renderer, thumb.x, thumb.y, thumb.w, thumb.h, ColourFromWord(thumbColour));
}

bool GuiScrollBar::thumbContains(int x, int y) const
{
    return InRect(thumb, x, y);
}

bool GuiScrollBar::trackContains(int x, int y) const
{
    return InRect(track, x, y);
}

// Keeps the pointer and thumb positions at the press. dragTo measures from these two instead of
// adding up single motions, so rounding errors do not accumulate during a drag.
void GuiScrollBar::beginDrag(int pointerPos)
{
    dragging = true;
    grabPos = pointerPos;
    thumbStart = thumbPosition();
}

int GuiScrollBar::dragTo(int pointerPos, int total, int visibleSize, int maxOffset) const
{
    int free = length() - thumbLength();
    // std::clamp needs a lower bound that is not above the upper one, hence the max with 0. In the
    // 200-pixel example, a thumb at 0 grabbed at 10 and pulled to 85 stands at 75, half of the
    // free 150, which gives offset 375.
    int position = std::clamp(pointerPos + thumbStart - grabPos, trackStart(), trackStart() + std::max(free, 0));
    int maximum = maxOffset < 0 ? total - visibleSize : maxOffset;
    float fraction = float(position - trackStart()) / float(std::max(free, 1));
    return int(std::lround(fraction * float(std::max(maximum, 0))));
}

int GuiScrollBar::pageStep(int pointerPos, int offset, int page) const
{
    if (pointerPos < thumbPosition()) {
        return std::max(0, offset - page);
    }
    if (pointerPos >= thumbPosition() + thumbLength()) {
        return offset + page;
    }
    return offset;
}

} // namespace zumbra
