// The editor's fonts from "data/fonts/": a proportional family for text and headings, a monospaced one
// for code and a second proportional one for the glyphs the first lacks. Fonts are opened once per
// (family, bold, italic, size) for the whole process and closed when the last editor goes; a missing
// file is reported once and its text drawn in the toolkit's UI font. GUI thread only.
#pragma once

#include <SDL_ttf.h>

#include <cstdint>

enum RtFontFamily : int
{
    kRtFontText = 0,     // OpenSans
    kRtFontCode = 1,     // DejaVuSansMono
    kRtFontFallback = 2, // DejaVuSans
};

TTF_Font* EditorFont(int family, bool bold, bool italic, int size);
// The font of EditorFont; a text font gets the fallback font of the same style and size entered.
TTF_Font* EditorFontWithFallback(int family, bool bold, bool italic, int size);
// The first of `font`, its fallback and the script fonts of its size (no colour emoji) that has the
// code point; `font` when none has it.
TTF_Font* FontForCodePoint(TTF_Font* font, uint32_t codePoint);
// Closes every font but the UI font and forgets both tables.
void CloseEditorFonts();
// Width of a UTF-8 text in the font; 0 without a font or text.
int EditorTextWidth(TTF_Font* font, const char* text, std::size_t length);
