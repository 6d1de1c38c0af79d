// Font cache of the rich-text editors. The UI font stands in for a missing file under that file's key,
// so the message comes once per key and the UI font is never closed here (the engine owns it).
#include "richtext/RtEditorFonts.h"

#include "gui/GuiEngine.h"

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

std::map<TTF_Font*, TTF_Font*>& FallbackTable()
{
    static std::map<TTF_Font*, TTF_Font*> table;
    return table;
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
    if (family == kRtFontText && font && font != zumbra::GuiEngine::uiFont && !FallbackTable().count(font)) {
        FallbackTable()[font] = EditorFont(kRtFontFallback, bold, italic, size);
    }
    return font;
}

TTF_Font* FontForCodePoint(TTF_Font* font, uint32_t codePoint)
{
    auto found = FallbackTable().find(font);
    if (found == FallbackTable().end() || !found->second || TTF_GlyphIsProvided32(font, codePoint)) {
        return font;
    }
    return TTF_GlyphIsProvided32(found->second, codePoint) ? found->second : font;
}

void CloseEditorFonts()
{
    for (auto& [key, font] : FontCache()) {
        if (font && font != zumbra::GuiEngine::uiFont) {
            TTF_CloseFont(font);
        }
    }
    FallbackTable().clear();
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
    const bool measured = TTF_SizeUTF8(font, piece.c_str(), &w, &h) == 0;
    if (piece.capacity() > 65536) {
        std::string().swap(piece);
    }
    return measured ? w : 0;
}
