// Drawing of the text field and its focus display between frames. The visible glyphs are rendered by
// FreeType afresh on every draw and composed into one texture over the text area; the caret blinks
// once the user has been idle for a second.
#include "gui/AppWindow.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiListCtrl.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

#include <algorithm>

namespace zumbra {

namespace {

// Paints the text field and decides when its focus display has to be painted again. tick compares
// the focus the field should show with the one it does show and only asks for a repaint; the blink
// itself is advanced in drawCaret, so both work on the same caretOn, lastBlink and lastActivity.
// draw fills the background, then lays selection, glyphs and caret over it in that order, with
// scroll bars or border last. Glyph positions come from the layout without scrolling, so each step
// subtracts scrollX and, in multi-line fields, scrollY.
constexpr Uint32 kSolidAfterActivityMs = 1000;
constexpr Uint32 kBlinkMs = 500;
// A change of focus must last this long before it is shown, so focus that leaves and returns
// within the time causes no repaint.
constexpr Uint32 kFocusSettleMs = 50;

// Lays a grey-level glyph coverage of the given width and rows in one colour over a straight-alpha
// ARGB8888 surface.
void BlendBitmap(SDL_Surface* target, const unsigned char* coverage, int width, int rows, int left, int top,
                 SDL_Color colour)
{
    auto* pixels = static_cast<Uint32*>(target->pixels);
    // The pitch counts bytes and may include padding, so rows are stepped by it and not by the
    // surface width.
    int pitch = target->pitch / 4;
    for (int row = 0; row < rows; ++row) {
        int ty = top + row;
        // A glyph at the edge of the area may hang over the surface, and writing there would leave
        // the pixel buffer.
        if (ty < 0 || ty >= target->h) {
            continue;
        }
        for (int column = 0; column < width; ++column) {
            int tx = left + column;
            int alpha = coverage[row * width + column];
            if (tx < 0 || tx >= target->w || alpha == 0) {
                continue;
            }
            Uint32& pixel = pixels[ty * pitch + tx];
            int below = int(pixel >> 24);
            if (below == 0) {
                // Nearly every pixel of a glyph lands on clear ground: it takes the colour as it is.
                pixel = (Uint32(alpha) << 24) | (Uint32(colour.r) << 16) | (Uint32(colour.g) << 8) | Uint32(colour.b);
                continue;
            }
            // What lies below counts only as far as the new coverage lets it through. Black at
            // alpha 128 over opaque white gives belowWeight 255 * 127 / 255 = 127 and outAlpha
            // 255, and each channel becomes (0 * 128 + 255 * 127) / 255 = 127. The sum stays
            // within 255, so it fits the alpha byte.
            int belowWeight = below * (255 - alpha) / 255;
            int outAlpha = alpha + belowWeight;
            auto mix = [&](int over, int under) {
                return (over * alpha + under * belowWeight) / std::max(outAlpha, 1);
            };
            int r = mix(colour.r, int((pixel >> 16) & 0xff));
            int g = mix(colour.g, int((pixel >> 8) & 0xff));
            int b = mix(colour.b, int(pixel & 0xff));
            pixel = (Uint32(outAlpha) << 24) | (Uint32(r) << 16) | (Uint32(g) << 8) | Uint32(b);
        }
    }
}

} // namespace

// The field must be the engine's focused editable and its own window must hold the keyboard. The
// latter is taken from SDL or, failing that, from the window id the engine has recorded.
bool GuiTextCtrl::showsFocus() const
{
    if (!window || !window->engine || window->engine->focusedEditable != static_cast<const IEditable*>(this)) {
        return false;
    }
    GuiEngine* engine = window->engine;
    AppWindow* own = window->appWindow;
    if (!own) {
        return false;
    }
    SDL_Window* keyboardFocus = SDL_GetKeyboardFocus();
    return (keyboardFocus && keyboardFocus == own->sdlWindow.get()) ||
           (engine->focusKnown && engine->focusedWindowId == own->id);
}

// A difference seen at 5000 sets focusPending; at 5030 it is still waiting, and at 5050 focusShown
// follows. If the wanted state matches again in between, the wait is dropped and a later change
// starts a new one.
void GuiTextCtrl::tick(Uint32 now)
{
    bool wanted = showsFocus();
    if (wanted == focusShown) {
        focusPending = 0;
    } else if (focusPending == 0) {
        // Zero stands for no pending change, so a tick at time 0 is stored as 1.
        focusPending = now == 0 ? 1 : now;
    } else if (now - focusPending >= kFocusSettleMs) {
        focusShown = wanted;
        focusPending = 0;
        if (wanted) {
            caretOn = true;
            lastBlink = now;
            // Dating the last activity back makes the solid period count as over: the caret shows
            // for kBlinkMs and then starts blinking. For a small now the unsigned subtraction
            // wraps, and the later difference still comes out right.
            lastActivity = now - kSolidAfterActivityMs;
        }
        repaint();
    }
    if (!focusShown || hasSelection()) {
        return;
    }
    bool blinkDue = now - lastActivity >= kSolidAfterActivityMs && now - lastBlink >= kBlinkMs;
    // Activity while the caret is blinked off needs a draw at once, in which drawCaret turns it on
    // again.
    bool offDuringSolid = !caretOn && now - lastActivity < kSolidAfterActivityMs;
    if (blinkDue || offDuringSolid) {
        // The caret alone changes: the field's rectangle is drawn again, not the window.
        repaint();
    }
}

void GuiTextCtrl::repaint()
{
    // A field moved since it was drawn leaves its old place to be drawn again as well.
    const SDL_Rect now = rect();
    if (window && !SDL_RectEmpty(&drawnArea) && !SDL_RectEquals(&drawnArea, &now)) {
        window->addDamage(drawnArea);
    }
    invalidateArea();
}

// A multi-line row counts only if it fits the band whole. With y 100, line height 20 and area
// height 90 the band runs from 80 to 190: a row at 85 passes and is cut by the clip, a row at 175
// would end at 195 and is left out. A single-line field has just one baseline and ignores scrollY.
bool GuiTextCtrl::inBand(int baseline, int bandTop, int bandBottom) const
{
    if (!multiLine) {
        return baseline == y + topInset() + ascender();
    }
    int top = baseline - ascender() - 3 - scrollY;
    return top >= bandTop && top + lineHeight() <= bandBottom;
}

void GuiTextCtrl::draw(SDL_Renderer* renderer)
{
    // repaint compares this with the current rectangle to find the place a moved field has left.
    drawnArea = rect();
    FillRect(renderer, x, y, width, height, kWhite);
    int areaW = textAreaWidth();
    int areaH = textAreaHeight();
    // Starting one line higher admits a row that is partly scrolled out at the top.
    int bandTop = y - lineHeight();
    int bandBottom = y + areaH;
    if (areaW > 0 && areaH > 0) {
        ClipGuard clip(renderer, SDL_Rect{x, y, areaW, areaH});
        if (focused && hasSelection()) {
            drawSelection(renderer, bandTop, bandBottom);
        }
        drawGlyphs(renderer, areaW, areaH, bandTop, bandBottom);
        drawCaret(renderer, bandTop, bandBottom);
    }
    if (multiLine) {
        DrawScrollBars(renderer, vScroll, hScroll, kBarThickness);
    } else if (borderColour.a != 0) {
        FrameRect(renderer, x, y, width, height, borderColour);
    }
}

void GuiTextCtrl::drawSelection(SDL_Renderer* renderer, int bandTop, int bandBottom)
{
    int from = std::min(anchor, end);
    int to = std::min(std::max(anchor, end), int(glyphs.size()));
    int line = lineHeight();
    // The 3 taken off here cancels the 3 in topInset, leaving y + (height - descent + ascent) / 2,
    // which centres the letters. With height 24, ascent 10 and descent 4 the baseline is y + 15
    // and the highlight runs from y + 3 to y + 21; taller letters widen it, at most to the field's
    // edges.
    int drawnBaseline = y + topInset() + ascender() - 3;
    int singleTop = std::max(y, std::min(drawnBaseline - ascent - 1, y + 3));
    int singleBottom = std::min(y + height, std::max(drawnBaseline + descent + 1, y + height - 3));
    for (int i = from; i < to; ++i) {
        const Glyph& glyph = glyphs[size_t(i)];
        if (!inBand(glyph.y, bandTop, bandBottom)) {
            continue;
        }
        // Each character's own cell, wherever its run places it; a selected line break shows a sliver.
        int glyphWidth = glyph.codepoint == 10 ? std::max(glyph.span, 1) : glyph.span;
        int left = glyph.cellLeft() - scrollX;
        if (multiLine) {
            FillRect(renderer, left, glyph.y - ascender() - 3 - scrollY, glyphWidth, line, selectionColour);
        } else {
            FillRect(renderer, left, singleTop, glyphWidth, singleBottom - singleTop, selectionColour);
        }
    }
}

void GuiTextCtrl::drawGlyphs(SDL_Renderer* renderer, int areaW, int areaH, int bandTop, int bandBottom)
{
    if (!face || glyphs.empty()) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, areaW, areaH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return;
    }
    // BlendBitmap recognises untouched pixels by zero alpha, so the surface has to start out
    // clear.
    SDL_memset(surface->pixels, 0, size_t(surface->pitch) * size_t(surface->h));
    bool selectionShown = focused && hasSelection();
    int selectionFrom = std::min(anchor, end);
    int selectionTo = std::max(anchor, end);
    bool anyDrawn = false;
    // Baselines never decrease along the text: the glyphs in view start at the first line inside the
    // band (found by bisection) and end at the first line below it.
    const int firstBaseline = bandTop + scrollY + ascender() + 3;
    // firstBaseline is the top test of inBand solved for the baseline, so both must change
    // together. A single-line field has one baseline and starts at the first glyph.
    const size_t first = multiLine
                             ? size_t(std::lower_bound(glyphs.begin(), glyphs.end(), firstBaseline,
                                                       [](const Glyph& glyph, int value) { return glyph.y < value; }) -
                                      glyphs.begin())
                             : 0;
    for (size_t i = first; i < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        if (glyph.codepoint == 9 || glyph.codepoint == 10 || !inBand(glyph.y, bandTop, bandBottom)) {
            // Tabs and line breaks also come here, so leaving the loop needs its own test that the
            // row ends below the band.
            if (multiLine && glyph.y - ascender() - 3 - scrollY + lineHeight() > bandBottom) {
                break;
            }
            continue;
        }
        int left = glyph.x - scrollX;
        // Checked before bitmapOf, so glyphs scrolled out sideways are not rendered for nothing.
        if (left + std::max(glyph.width, 1) <= x || left >= x + areaW) {
            continue;
        }
        const GlyphBitmap& bitmap = bitmapOf(glyph.fallback ? glyph.fallback : face, glyph.codepoint);
        if (bitmap.coverage.empty()) {
            continue;
        }
        bool selectedGlyph = selectionShown && int(i) >= selectionFrom && int(i) < selectionTo;
        // bitmap.top is the height of the bitmap's first row above the baseline; the 3 is the same
        // lift that selection and caret use.
        int top = glyph.y - scrollY - bitmap.top - 3;
        BlendBitmap(surface, bitmap.coverage.data(), bitmap.width, bitmap.rows, left - x, top - y,
                    selectedGlyph ? selectedTextColour : kBlack);
        anyDrawn = true;
    }
    if (anyDrawn) {
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        if (texture) {
            // Blending lets the background and the selection show through wherever no glyph was
            // drawn.
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_Rect target{x, y, areaW, areaH};
            SDL_RenderCopy(renderer, texture, nullptr, &target);
            ReleaseTextureLater(renderer, texture);
        }
    }
    SDL_FreeSurface(surface);
}

// Renders a glyph on first use and keeps the result, failures included, so those are not tried
// again. The field's own face is keyed by character alone, which holds because ensureMetrics
// empties both caches when the face or its pixel size changes.
const GuiTextCtrl::GlyphBitmap& GuiTextCtrl::bitmapOf(FT_Face drawn, int codepoint)
{
    const bool own = drawn == face;
    if (own) {
        auto found = glyphBitmaps.find(codepoint);
        if (found != glyphBitmaps.end()) {
            return found->second;
        }
    } else {
        auto found = fallbackBitmaps.find({drawn, codepoint});
        if (found != fallbackBitmaps.end()) {
            return found->second;
        }
    }
    // A glyph that cannot be rendered in grey levels is kept empty and skipped.
    GlyphBitmap kept;
    const FT_UInt index = own ? glyphIndexOf(codepoint) : FT_Get_Char_Index(drawn, FT_ULong(codepoint));
    if (FT_Load_Glyph(drawn, index, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bitmap = drawn->glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
            kept.width = int(bitmap.width);
            kept.rows = int(bitmap.rows);
            kept.top = drawn->glyph->bitmap_top;
            // The face's glyph slot is overwritten by the next load, so the pixels are copied.
            // Rows are packed without FreeType's padding, as BlendBitmap expects.
            kept.coverage.resize(size_t(kept.width) * size_t(kept.rows));
            for (int row = 0; row < kept.rows; ++row) {
                std::copy_n(bitmap.buffer + row * bitmap.pitch, kept.width, kept.coverage.begin() + row * kept.width);
            }
        }
    }
    if (own) {
        return glyphBitmaps.emplace(codepoint, std::move(kept)).first->second;
    }
    return fallbackBitmaps.emplace(std::make_pair(drawn, codepoint), std::move(kept)).first->second;
}

// Toggles the blink as part of drawing, so any draw that comes when a blink is due advances it.
// After activity at 3000 the caret stays on until 4000; lastBlink is not moved here meanwhile, so
// a blink can be due as soon as that period ends.
void GuiTextCtrl::drawCaret(SDL_Renderer* renderer, int bandTop, int bandBottom)
{
    if (!focusShown || anchor != end) {
        return;
    }
    Uint32 now = SDL_GetTicks();
    if (now - lastActivity >= kSolidAfterActivityMs) {
        if (now - lastBlink >= kBlinkMs) {
            caretOn = !caretOn;
            lastBlink = now;
        }
    } else {
        caretOn = true;
    }
    if (!caretOn) {
        return;
    }
    int caretX = 0;
    int caretBaseline = 0;
    caretPoint(caretX, caretBaseline);
    if (!inBand(caretBaseline, bandTop, bandBottom)) {
        return;
    }
    if (multiLine) {
        FillRect(renderer, caretX - scrollX, caretBaseline - ascender() - 3 - scrollY, 2, lineHeight(), kBlack);
        return;
    }
    // The same centred baseline as in drawSelection. The caret reaches 2 pixels past the letters
    // but stays 2 inside the field: with height 24, ascent 10 and descent 4 it runs from y + 3 to
    // y + 21.
    int drawnBaseline = y + topInset() + ascender() - 3;
    int top = std::max(drawnBaseline - ascent - 2, y + 2);
    int bottom = std::min(drawnBaseline + descent + 2, y + height - 2);
    FillRect(renderer, caretX - scrollX, top, 2, bottom - top, kBlack);
}

} // namespace zumbra
