// Drawing helpers of the widgets. Text textures are never destroyed at once: the renderer may still
// hold the copy command, so they go to the deferred release of the renderer.
#include "gui/GuiDraw.h"

#include "core/Utf8.h"
#include "gui/FontFallback.h"
#include "gui/TextureRelease.h"

#include <string>
#include <utility>

namespace zumbra {

// Draws the plain shapes and text of the widgets and manages the clip around them. Shapes set the
// renderer's draw colour themselves and leave it set. Text goes through CachedText, which looks in
// the renderer's cache first and calls RenderText on a miss; DrawText and DrawTextCentredY only
// copy the texture they get. ClipGuard narrows the clip for a scope, and ClipMisses lets a caller
// leave out what that clip would hide.
SDL_Color ColourFromWord(Uint32 word)
{
    // For example 0x80FF0010 gives red 0x10, green 0x00, blue 0xFF and alpha 0x80.
    return SDL_Color{Uint8(word & 0xff), Uint8((word >> 8) & 0xff), Uint8((word >> 16) & 0xff),
                     Uint8((word >> 24) & 0xff)};
}

void SetDrawColour(SDL_Renderer* renderer, SDL_Color colour)
{
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
}

void FillRect(SDL_Renderer* renderer, int x, int y, int w, int h, SDL_Color colour)
{
    if (w <= 0 || h <= 0) {
        return;
    }
    SetDrawColour(renderer, colour);
    SDL_Rect rect{x, y, w, h};
    // A translucent fill keeps the blend mode the renderer has, so it mixes with what lies below
    // only if the caller left blending on.
    if (colour.a != 255) {
        SDL_RenderFillRect(renderer, &rect);
        return;
    }
    // An opaque fill looks the same without blending, and the software renderer fills many times faster.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer, &rect);
    SDL_SetRenderDrawBlendMode(renderer, mode);
}

void FrameRect(SDL_Renderer* renderer, int x, int y, int w, int h, SDL_Color colour)
{
    if (w <= 0 || h <= 0) {
        return;
    }
    SetDrawColour(renderer, colour);
    SDL_Rect rect{x, y, w, h};
    SDL_RenderDrawRect(renderer, &rect);
}

void DrawLine(SDL_Renderer* renderer, int x1, int y1, int x2, int y2, SDL_Color colour)
{
    SetDrawColour(renderer, colour);
    SDL_RenderDrawLine(renderer, x1, y1, x2, y2);
}

std::string ShownLine(std::string&& text)
{
    // A text over the limit has to be cut into a new string anyway, so it takes the copying
    // overload.
    return text.size() <= kShownLineBytes ? std::move(text) : ShownLine(static_cast<const std::string&>(text));
}

std::string ShownLine(const std::string& text)
{
    if (text.size() <= kShownLineBytes) {
        return text;
    }
    // The ellipsis is three bytes long and comes on top of the limit, so the result can reach 2048
    // + 3 = 2051 bytes.
    return text.substr(0, Utf8CharacterStart(text, kShownLineBytes)) + "\xE2\x80\xA6";
}

bool MeasureText(TTF_Font* font, const std::string& text, int& width, int& height)
{
    // Both sizes are cleared before the font is checked, so TextWidth can ignore the result and
    // still return 0 without a font.
    width = 0;
    height = 0;
    if (!font) {
        return false;
    }
    return MeasureTextRuns(font, text, width, height);
}

int TextWidth(TTF_Font* font, const std::string& text)
{
    int width = 0;
    int height = 0;
    MeasureText(font, text, width, height);
    return width;
}

TextImage RenderText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour)
{
    TextImage image;
    if (!renderer || !font || text.empty()) {
        return image;
    }
    SDL_Surface* surface = RenderTextRuns(font, text, colour);
    if (!surface) {
        return image;
    }
    // The size is filled in only with a texture, so a failed upload gives the same empty image as
    // an empty text.
    image.texture = SDL_CreateTextureFromSurface(renderer, surface);
    if (image.texture) {
        image.width = surface->w;
        image.height = surface->h;
    }
    // The texture has its own copy of the pixels, so the surface goes whether or not the texture
    // was made.
    SDL_FreeSurface(surface);
    return image;
}

TextImage CachedText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour)
{
    TextImage image;
    if (!renderer || !font || text.empty()) {
        return image;
    }
    // The font's address alone could come back for another font after one is closed; its height and
    // style tell such fonts apart.
    char prefix[96];
    // Colour is part of the key because it is baked into the texture: the same word in black and
    // in white takes two entries. The text comes last, so slashes inside it cannot be confused
    // with the separators.
    SDL_snprintf(prefix, sizeof prefix, "%p/%d/%d/%02x%02x%02x%02x/", static_cast<void*>(font), TTF_FontHeight(font),
                 TTF_GetFontStyle(font), colour.r, colour.g, colour.b, colour.a);
    std::string key = prefix + text;
    image.texture = FindCachedText(renderer, key, image.width, image.height);
    if (image.texture) {
        return image;
    }
    image = RenderText(renderer, font, text, colour);
    // From here the texture belongs to the cache; the image handed back merely borrows it.
    StoreCachedText(renderer, key, image.texture, image.width, image.height);
    return image;
}

SDL_Point DrawText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour, int x, int y)
{
    TextImage image = CachedText(renderer, font, text, colour);
    if (!image.texture) {
        return SDL_Point{0, 0};
    }
    SDL_Rect target{x, y, image.width, image.height};
    SDL_RenderCopy(renderer, image.texture, nullptr, &target);
    return SDL_Point{image.width, image.height};
}

SDL_Point DrawTextCentredY(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour, int x,
                           int top, int boxHeight)
{
    TextImage image = CachedText(renderer, font, text, colour);
    if (!image.texture) {
        return SDL_Point{0, 0};
    }
    // A text 14 high in a box of 20 starts 3 below the top; one 24 high starts 2 above it and
    // sticks out evenly at both ends.
    SDL_Rect target{x, top + (boxHeight - image.height) / 2, image.width, image.height};
    SDL_RenderCopy(renderer, image.texture, nullptr, &target);
    return SDL_Point{image.width, image.height};
}

bool ClipMisses(SDL_Renderer* renderer, const SDL_Rect& area)
{
    if (SDL_RenderIsClipEnabled(renderer) != SDL_TRUE) {
        return false;
    }
    SDL_Rect clip{0, 0, 0, 0};
    SDL_RenderGetClipRect(renderer, &clip);
    // Rectangles that only share an edge do not intersect, and an empty area or an empty clip
    // counts as missed.
    return SDL_HasIntersection(&clip, &area) != SDL_TRUE;
}

ClipGuard::ClipGuard(SDL_Renderer* renderer, const SDL_Rect& clip) : renderer(renderer)
{
    hadClip = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    if (hadClip) {
        SDL_RenderGetClipRect(renderer, &previous);
        SDL_Rect inner{0, 0, 0, 0};
        // The new clip can only shrink the old one: 0,0,100,100 narrowed by 80,50,40,40 leaves
        // 80,50,20,40. Without any overlap a clip of zero size is set, which hides everything,
        // whereas a null clip would show everything.
        if (!SDL_IntersectRect(&previous, &clip, &inner)) {
            inner = SDL_Rect{clip.x, clip.y, 0, 0};
        }
        SDL_RenderSetClipRect(renderer, &inner);
    } else {
        SDL_RenderSetClipRect(renderer, &clip);
    }
}

ClipGuard::~ClipGuard()
{
    // Null turns clipping off again. Nested guards have to end in reverse order, as scopes do, or
    // an inner clip would be put back last.
    SDL_RenderSetClipRect(renderer, hadClip ? &previous : nullptr);
}

} // namespace zumbra
