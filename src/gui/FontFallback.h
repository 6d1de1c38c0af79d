// Fonts for the characters a font lacks, and the order and shape of right-to-left text. The interface
// font has no arrows, few symbols and no Chinese, Hebrew, Arabic or emoji; texts with them would show
// boxes. Text drawn through the drawing helpers is cut into runs, each in the first font of the chain
// (the font, its registered fallback, then the script fonts: Noto CJK and the colour emoji) that has
// its characters; a combining mark stays with its base. Right-to-left runs are put in display order
// (the Unicode bidirectional algorithm) and shaped by the font library, so Arabic letters join. Plain
// ASCII, nearly every text, goes straight to the font. GUI thread only.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace zumbra {

// Registers the fallback of a font (null removes it). With a point size, the script fonts at that size
// follow the fallback. The caller keeps both open while registered.
void SetFallbackFont(TTF_Font* font, TTF_Font* fallback, int pointSize = 0);
TTF_Font* FallbackFont(TTF_Font* font);
// Registers a font's bold twin: the same face and size opened a second time with the bold style (null
// removes it). Bold text is drawn in the twin, because setting the style of the font itself empties
// its glyph cache, and a list that mixes bold and plain rows would load every glyph afresh each time.
// The caller keeps both open while registered.
void SetBoldFont(TTF_Font* font, TTF_Font* bold);
// The registered twin; null when the font has none.
TTF_Font* BoldFont(TTF_Font* font);
// Closes the script fonts opened so far; before the font library stops.
void CloseScriptFonts();

enum class ColourFonts
{
    Used,
    Skipped,
};
// The first font of the chain that has the character; the font itself when none has it. Callers that
// cannot scale a bitmap font to their line skip the colour emoji.
TTF_Font* FontForCharacter(TTF_Font* font, Uint32 code, ColourFonts colour = ColourFonts::Used);

struct FontRun
{
    TTF_Font* font = nullptr;
    std::string text;
    // The run reads right to left: it is shaped so, its glyphs come out in display order.
    bool rightToLeft = false;
};
// The text in runs of one font and direction each, in display order (left to right on the screen).
std::vector<FontRun> SplitByFont(TTF_Font* font, const std::string& text);
// One run of the font for a text already cut to one font (the editor's words): right to left when its
// first strong character is.
FontRun SingleFontRun(TTF_Font* font, const std::string& text);
// Measures and renders a run as shaped; numbers and Latin words inside a right-to-left run are shaped
// left to right on their own and placed where they are read.
bool MeasureRun(const FontRun& run, int& width, int& height);
SDL_Surface* RenderRun(const FontRun& run, SDL_Color colour);

// Measures and renders (blended) the text with the font's fallbacks where needed.
bool MeasureTextRuns(TTF_Font* font, const std::string& text, int& width, int& height);
SDL_Surface* RenderTextRuns(TTF_Font* font, const std::string& text, SDL_Color colour);

} // namespace zumbra
