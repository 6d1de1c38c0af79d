// Small drawing helpers shared by the widgets: colours from packed words, lines and rectangles, and
// text rendered into a temporary texture that goes to the deferred release after it has been copied.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <string>

namespace zumbra {

// The most of a text that one line of any screen can show: even the narrowest characters of the UI
// fonts fill more than 8,000 pixels with this many bytes.
inline constexpr std::size_t kShownLineBytes = 2048;
// The text when it is at most kShownLineBytes long; otherwise its head up to that length, cut at a
// character boundary and ended with "…". Widgets keep what they show in this form, so that a text of
// megabytes costs what a line costs to measure and draw.
std::string ShownLine(const std::string& text);
// The same for a text the caller gives up: a text short enough is kept without a copy.
std::string ShownLine(std::string&& text);

// Colour words are packed 0xAABBGGRR: red in the lowest byte, alpha in the highest.
SDL_Color ColourFromWord(Uint32 word);
void SetDrawColour(SDL_Renderer* renderer, SDL_Color colour);
void FillRect(SDL_Renderer* renderer, int x, int y, int w, int h, SDL_Color colour);
void FrameRect(SDL_Renderer* renderer, int x, int y, int w, int h, SDL_Color colour);
void DrawLine(SDL_Renderer* renderer, int x1, int y1, int x2, int y2, SDL_Color colour);

// Width and height of the text in the font; false (and 0 × 0) without a font or when measuring fails.
bool MeasureText(TTF_Font* font, const std::string& text, int& width, int& height);
int TextWidth(TTF_Font* font, const std::string& text);

// A rendered text: the texture (owned by the caller until handed on) and its size.
struct TextImage
{
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};
// Renders the text blended into a new texture that the caller owns; an empty texture for an empty
// text, a missing font or a failure.
TextImage RenderText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour);
// The same text from the renderer's text cache (rendered on first use). The texture belongs to the
// cache and is valid until the renderer's ring turns; callers copy it and never destroy it.
TextImage CachedText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour);
// Draws the text at (x, y) from the renderer's text cache. Gives the text's size (0 × 0 when nothing
// was drawn).
SDL_Point DrawText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour, int x, int y);
// As DrawText, the text centred vertically in a box of the given top and height.
SDL_Point DrawTextCentredY(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color colour, int x,
                           int top, int boxHeight);

// True when the renderer clips and the area lies wholly outside the clip: a frame drawn in part skips
// what it would clip away.
bool ClipMisses(SDL_Renderer* renderer, const SDL_Rect& area);

// Restores the renderer's clip rectangle (or no clip) when it goes out of scope.
class ClipGuard
{
public:
    ClipGuard(SDL_Renderer* renderer, const SDL_Rect& clip);
    ~ClipGuard();
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    SDL_Renderer* renderer;
    SDL_Rect previous{0, 0, 0, 0};
    bool hadClip = false;
};

constexpr SDL_Color kBlack{0, 0, 0, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};

} // namespace zumbra
