// Font cache of the rich-text editors. The UI font stands in for a missing file under that file's key,
// so the message comes once per key and the UI font is never closed here (the engine owns it).
#include "richtext/RtEditorFonts.h"

#include "gui/FontFallback.h"
#include "gui/GuiEngine.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

namespace {

using FontKey = std::tuple<int, bool, bool, int>;

std::map<FontKey, TTF_Font*>& FontCache()
{
    static std::map<FontKey, TTF_Font*> cache;
    return cache;
}

std::string FontFileName(int family, bool bold, bool italic)
{
    static const char* const kBase[] = {"OpenSans-", "DejaVuSansMono", "DejaVuSans"};
    static const char* const kTextSuffix[] = {"Regular", "Bold", "Italic", "BoldItalic"};
    static const char* const kDejaVuSuffix[] = {"", "-Bold", "-Oblique", "-BoldOblique"};
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    if (family < kRtFontText || family > kRtFontFallback) {
        family = kRtFontText;
    }
    return std::string(kBase[family]) + (family == kRtFontText ? kTextSuffix[style] : kDejaVuSuffix[style]);
}

} // namespace

TTF_Font* EditorFont(int family, bool bold, bool italic, int size)
{
    FontKey key{family, bold, italic, size};
    auto found = FontCache().find(key);
    if (found != FontCache().end()) {
        return found->second;
    }
    std::string path = "data/fonts/" + FontFileName(family, bold, italic) + ".ttf";
    TTF_Font* font = TTF_WasInit() ? TTF_OpenFont(path.c_str(), size) : nullptr;
    if (!font) {
        SDL_Log("Schrift fehlt: %s (%s)", path.c_str(), SDL_GetError());
        font = zumbra::GuiEngine::uiFont;
    }
    FontCache()[key] = font;
    return font;
}

TTF_Font* EditorFontWithFallback(int family, bool bold, bool italic, int size)
{
    TTF_Font* font = EditorFont(family, bold, italic, size);
    if (family == kRtFontText && font && font != zumbra::GuiEngine::uiFont && !zumbra::FallbackFont(font)) {
        // The script fonts of the same size follow (Chinese, Japanese, Korean).
        zumbra::SetFallbackFont(font, EditorFont(kRtFontFallback, bold, italic, size), size);
    }
    return font;
}

TTF_Font* FontForCodePoint(TTF_Font* font, uint32_t codePoint)
{
    // The editor's lines are as high as their text font: a colour emoji's large bitmap stays out.
    return zumbra::FontForCharacter(font, codePoint, zumbra::ColourFonts::Skipped);
}

void CloseEditorFonts()
{
    for (auto& [key, font] : FontCache()) {
        if (font && font != zumbra::GuiEngine::uiFont) {
            zumbra::SetFallbackFont(font, nullptr);
            TTF_CloseFont(font);
        }
    }
    FontCache().clear();
}

int EditorTextWidth(TTF_Font* font, const char* text, std::size_t length)
{
    if (!font || length == 0) {
        return 0;
    }
    // The font library wants a terminated string; one buffer serves every measurement (GUI thread only).
    static std::string piece;
    piece.assign(text, length);
    int w = 0;
    int h = 0;
    // A right-to-left word is measured as drawn: shaped, its letters joined. ASCII needs no look.
    const bool ascii = std::all_of(piece.begin(), piece.end(), [](char c) { return (c & 0x80) == 0; });
    const bool measured = ascii ? TTF_SizeUTF8(font, piece.c_str(), &w, &h) == 0
                                : zumbra::MeasureRun(zumbra::SingleFontRun(font, piece), w, h);
    if (piece.capacity() > 65536) {
        std::string().swap(piece);
    }
    return measured ? w : 0;
}
