// A second font for the characters a font lacks. The interface font has no arrows and few symbols;
// texts of the program that use them would show boxes. Text drawn through the drawing helpers is cut
// into runs, each drawn in the first of the two fonts that has its characters. GUI thread only.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace zumbra {

// Registers the fallback of a font (null removes it). The caller keeps both open while registered.
void SetFallbackFont(TTF_Font* font, TTF_Font* fallback);
TTF_Font* FallbackFont(TTF_Font* font);

struct FontRun
{
    TTF_Font* font = nullptr;
    std::string text;
};
// The text in runs of one font each: the font itself wherever it has the character or no fallback
// has it either.
std::vector<FontRun> SplitByFont(TTF_Font* font, const std::string& text);

// Measures and renders (blended) the text with the font's fallback where needed.
bool MeasureTextRuns(TTF_Font* font, const std::string& text, int& width, int& height);
SDL_Surface* RenderTextRuns(TTF_Font* font, const std::string& text, SDL_Color colour);

} // namespace zumbra
