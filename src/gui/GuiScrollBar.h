// The scroll-bar record that a scrollable control embeds once per direction: it keeps the track and
// thumb its owner last computed, answers hit tests, draws itself and turns a thumb drag or a click on
// the track into a scroll offset. The owner keeps the offset and routes the mouse to it.
#pragma once

#include <SDL.h>

namespace zumbra {

struct GuiScrollBar
{
    enum Orientation : int
    {
        kVertical = 0,
        kHorizontal = 1,
    };

    // Track := (x, y, w, h); the thumb is visible/total of the track (at least minThumb, at most the
    // whole track) placed at offset/maxOffset of the free track. A negative maxOffset stands for
    // total − visible.
    void update(int x, int y, int w, int h, int total, int visibleSize, int offset, int maxOffset);
    // Fills the track, then the thumb; colours packed 0xAABBGGRR.
    void draw(SDL_Renderer* renderer, Uint32 trackColour, Uint32 thumbColour) const;
    bool thumbContains(int x, int y) const;
    bool trackContains(int x, int y) const;
    void beginDrag(int pointerPos);
    // The offset for the pointer during a drag, 0 … maxOffset exactly at the track's ends.
    int dragTo(int pointerPos, int total, int visibleSize, int maxOffset) const;
    // The offset after a click on the track: a page back before the thumb (not below 0), a page on
    // after it (not clamped from above), unchanged on it.
    int pageStep(int pointerPos, int offset, int page) const;

    bool visible = false;
    int orientation = kVertical;
    int minThumb = 20;
    SDL_Rect track{0, 0, 0, 0};
    SDL_Rect thumb{0, 0, 0, 0};
    bool dragging = false;
    int grabPos = 0;
    int thumbStart = 0;

private:
    int length() const { return orientation == kVertical ? track.h : track.w; }
    int trackStart() const { return orientation == kVertical ? track.y : track.x; }
    int thumbPosition() const { return orientation == kVertical ? thumb.y : thumb.x; }
    int thumbLength() const { return orientation == kVertical ? thumb.h : thumb.w; }
};

} // namespace zumbra
