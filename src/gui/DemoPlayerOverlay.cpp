// What the player draws over every window while it plays: its own mouse cursor, a ring that fades
// after each press, and the scene caption that fades in and out in the current window.
#include "gui/DemoPlayer.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/TextureRelease.h"

#include <algorithm>
#include <cmath>

namespace zumbra {

namespace {

// Length of the ring's countdown; injectMouseButton starts clickRing at the same value.
constexpr double kClickRingTime = 0.35;
// Lifetime of a caption in milliseconds, with the fade in and the fade out included.
constexpr Uint32 kCaptionTime = 2500;
constexpr double kCaptionFade = 300.0;

// The cursor, tip at the top left: X outline, O fill, . transparent; each cell is 2 × 2 pixels.
constexpr const char* kCursorRows[] = {
    "X.........", "XX........", "XOX.......", "XOOX......", "XOOOX.....", "XOOOOX....", "XOOOOOX...", "XOOOOOOX..",
    "XOOOOOOOX.", "XOOOOXXXXX", "XOOXOOX...", "XOX.XOOX..", "XX..XOOX..", "X....XOOX.", "......XX..",
};

} // namespace

// Draws on each window while playing. The scene picture must be taken first, or the cursor, ring
// and caption would be in it. The cursor is drawn at its offset from every window's origin, while
// the caption appears only in the current window.
void DemoPlayer::drawOverlay(AppWindow* window, SDL_Renderer* renderer)
{
    if (state != kPlaying || !window || !renderer) {
        return;
    }
    writeSceneShot(window, renderer);
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window->sdlWindow.get(), &wx, &wy);
    int px = int(std::lround(cursorX)) - wx;
    int py = int(std::lround(cursorY)) - wy;
    if (window->id == windowId) {
        drawCaption(window, renderer);
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (clickRing > 0) {
        // Full strength at the press, then falling with the remaining time: at 0.175 the alpha is
        // 127. The half size below grows meanwhile from 12 to at most 21 pixels, at 0.175 it is
        // 16.
        auto alpha = Uint8(unsigned(std::trunc(clickRing * 255.0 / kClickRingTime)) & 0xffu);
        SDL_SetRenderDrawColor(renderer, 240, 208, 91, alpha);
        int grow = int(std::trunc((kClickRingTime - clickRing) * 28.0)) + 12;
        SDL_Rect ring{px - grow, py - grow, 2 * grow, 2 * grow};
        SDL_RenderDrawRect(renderer, &ring);
    }
    drawCursor(renderer, px, py);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

// Paints the pattern with its tip at px,py. Its 10 by 15 cells of 2 pixels cover 20 by 30 pixels,
// and the zero ending each row string ends the inner loop.
void DemoPlayer::drawCursor(SDL_Renderer* renderer, int px, int py) const
{
    for (int row = 0; row < int(std::size(kCursorRows)); ++row) {
        for (int column = 0; kCursorRows[row][column] != '\0'; ++column) {
            char cell = kCursorRows[row][column];
            if (cell == '.') {
                continue;
            }
            if (cell == 'X') {
                SDL_SetRenderDrawColor(renderer, 7, 12, 15, 255);
            } else {
                SDL_SetRenderDrawColor(renderer, 245, 250, 243, 255);
            }
            SDL_Rect square{px + 2 * column, py + 2 * row, 2, 2};
            SDL_RenderFillRect(renderer, &square);
        }
    }
}

// Draws the caption centred, with its lower edge at 85 percent of the window height. It also ends
// the caption: once the age reaches kCaptionTime, text and font are released here.
void DemoPlayer::drawCaption(AppWindow* window, SDL_Renderer* renderer)
{
    if (caption.empty()) {
        return;
    }
    Uint32 age = lastTicks - captionStart;
    if (age >= kCaptionTime) {
        caption.clear();
        closeCaptionFont();
        return;
    }
    // The font follows the window size, limited by the tighter side and never below 16. A 900x660
    // window gives 50 and 30, so 30 is used.
    double nearest = std::min(double(window->width) / 18.0, double(window->height) / 22.0);
    int size = std::max(16, int(std::lround(nearest)));
    if (size != captionFontSize) {
        closeCaptionFont();
        captionFont = GuiEngine::openUiFont(size);
        // A failed opening leaves the size at 0, which never equals a wanted size, so the next
        // drawing tries again.
        captionFontSize = captionFont ? size : 0;
    }
    if (!captionFont) {
        return;
    }
    SDL_Surface* surface = TTF_RenderUTF8_Blended(captionFont, caption.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) {
        return;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_Rect text{(window->width - surface->w) / 2, int(std::trunc(window->height * 0.85)) - surface->h, surface->w,
                  surface->h};
    SDL_FreeSurface(surface);
    if (!texture) {
        return;
    }
    int margin = size / 2;
    SDL_Rect box{text.x - margin, text.y - margin, text.w + 2 * margin, text.h + 2 * margin};
    // The smaller of the two ramps counts: at age 150 the fade in gives 0.5, at 2350 the fade out
    // gives 0.5, and from 300 to 2200 the value is 1. The early return above keeps it from going
    // negative.
    double fade = std::min((double(kCaptionTime) - age) / kCaptionFade, std::min(age / kCaptionFade, 1.0));
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, Uint8(std::lround(153.0 * fade)));
    SDL_RenderFillRect(renderer, &box);
    SDL_SetTextureAlphaMod(texture, Uint8(std::lround(255.0 * fade)));
    SDL_RenderCopy(renderer, texture, nullptr, &text);
    ReleaseTextureLater(renderer, texture);
}

// Can be called repeatedly, as a null font is skipped. Resetting the size makes drawCaption open
// the font again even if the wanted size is unchanged.
void DemoPlayer::closeCaptionFont()
{
    if (captionFont) {
        TTF_CloseFont(captionFont);
        captionFont = nullptr;
    }
    captionFontSize = 0;
}

} // namespace zumbra
