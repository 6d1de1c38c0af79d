// Font fallback by runs: plain ASCII (nearly every text) goes straight to the font; other texts are
// decoded character by character only to find where the font changes.
#include "gui/FontFallback.h"
#include "gui/SurfacePtr.h"

#include <algorithm>
#include <map>
#include <memory>

namespace zumbra {

namespace {

std::map<TTF_Font*, TTF_Font*>& Fallbacks()
{
    static std::map<TTF_Font*, TTF_Font*> fallbacks;
    return fallbacks;
}

// The code point at `at` and the byte after it; an invalid byte counts as itself.
Uint32 NextCodePoint(const std::string& text, size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (length == 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    Uint32 code = lead & (0x3f >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3f);
    }
    at += length;
    return code;
}


} // namespace

void SetFallbackFont(TTF_Font* font, TTF_Font* fallback)
{
    if (fallback) {
        Fallbacks()[font] = fallback;
    } else {
        Fallbacks().erase(font);
    }
}

TTF_Font* FallbackFont(TTF_Font* font)
{
    auto found = Fallbacks().find(font);
    return found == Fallbacks().end() ? nullptr : found->second;
}

std::vector<FontRun> SplitByFont(TTF_Font* font, const std::string& text)
{
    TTF_Font* fallback = FallbackFont(font);
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (!fallback || ascii) {
        return {FontRun{font, text}};
    }
    std::vector<FontRun> runs;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        const Uint32 code = NextCodePoint(text, at);
        TTF_Font* used = font;
        if (code > 0x7f && !TTF_GlyphIsProvided32(font, code) && TTF_GlyphIsProvided32(fallback, code)) {
            used = fallback;
        }
        if (runs.empty() || runs.back().font != used) {
            runs.push_back(FontRun{used, {}});
        }
        runs.back().text.append(text, start, at - start);
    }
    return runs;
}

bool MeasureTextRuns(TTF_Font* font, const std::string& text, int& width, int& height)
{
    width = 0;
    height = 0;
    for (const FontRun& run : SplitByFont(font, text)) {
        int w = 0;
        int h = 0;
        if (TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h) != 0) {
            width = 0;
            height = 0;
            return false;
        }
        width += w;
        height = std::max(height, h);
    }
    return true;
}

SDL_Surface* RenderTextRuns(TTF_Font* font, const std::string& text, SDL_Color colour)
{
    const std::vector<FontRun> runs = SplitByFont(font, text);
    if (runs.size() == 1) {
        return TTF_RenderUTF8_Blended(font, text.c_str(), colour);
    }
    // Runs sit on the interface font's baseline; the box is tall enough for the deepest run.
    const int ascent = TTF_FontAscent(font);
    std::vector<std::unique_ptr<SDL_Surface, SurfaceDeleter>> pieces;
    int width = 0;
    int height = 0;
    for (const FontRun& run : runs) {
        pieces.emplace_back(TTF_RenderUTF8_Blended(run.font, run.text.c_str(), colour));
        if (!pieces.back()) {
            return nullptr;
        }
        width += pieces.back()->w;
        const int top = ascent - TTF_FontAscent(run.font);
        height = std::max({height, pieces.back()->h + std::max(top, 0), TTF_FontHeight(font)});
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> line(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!line) {
        return nullptr;
    }
    SDL_FillRect(line.get(), nullptr, SDL_MapRGBA(line->format, colour.r, colour.g, colour.b, 0));
    int x = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        SDL_Surface* piece = pieces[i].get();
        SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_NONE);
        SDL_Rect target{x, std::max(ascent - TTF_FontAscent(runs[i].font), 0), piece->w, piece->h};
        SDL_BlitSurface(piece, nullptr, line.get(), &target);
        x += piece->w;
    }
    return line.release();
}

} // namespace zumbra
