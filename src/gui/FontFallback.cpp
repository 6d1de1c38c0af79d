// Font fallback by runs: plain ASCII goes straight to the font; other texts are decoded character by
// character to find where the font changes, and only texts with right-to-left letters pay for the
// bidirectional algorithm. The colour emoji font has one large bitmap size; its runs are scaled down
// to the line.
#include "gui/FontFallback.h"
#include "gui/BidiText.h"
#include "gui/SurfacePtr.h"

#include <fribidi.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>

namespace zumbra {

namespace {

const char* const kCjkFontPath = "data/fonts/NotoSansCJK-Regular.ttc";
// The collection's simplified Chinese face; every face has all the ideographs.
const long kCjkFaceIndex = 2;
const char* const kEmojiFontPath = "data/fonts/NotoColorEmoji.ttf";

struct ScriptFonts
{
    TTF_Font* cjk = nullptr;
    TTF_Font* emoji = nullptr;
};

std::map<TTF_Font*, TTF_Font*>& Fallbacks()
{
    static std::map<TTF_Font*, TTF_Font*> fallbacks;
    return fallbacks;
}

std::map<TTF_Font*, TTF_Font*>& BoldFonts()
{
    static std::map<TTF_Font*, TTF_Font*> bolds;
    return bolds;
}

std::map<TTF_Font*, int>& ScriptSizes()
{
    static std::map<TTF_Font*, int> sizes;
    return sizes;
}

std::map<int, ScriptFonts>& OpenScriptFonts()
{
    static std::map<int, ScriptFonts> fonts;
    return fonts;
}

std::set<TTF_Font*>& ColourFontSet()
{
    static std::set<TTF_Font*> colour;
    return colour;
}

// Opened on the first text that needs them: the collection is large and most sessions never do.
const ScriptFonts& ScriptFontsAt(int pointSize)
{
    auto found = OpenScriptFonts().find(pointSize);
    if (found != OpenScriptFonts().end()) {
        return found->second;
    }
    ScriptFonts fonts;
    fonts.cjk = TTF_OpenFontIndex(kCjkFontPath, pointSize, kCjkFaceIndex);
    // A bitmap font takes the index of its size instead of a size; it has one.
    fonts.emoji = TTF_OpenFont(kEmojiFontPath, 0);
    if (!fonts.cjk || !fonts.emoji) {
        SDL_Log("Schrift fehlt: %s", !fonts.cjk ? kCjkFontPath : kEmojiFontPath);
    }
    if (fonts.emoji) {
        ColourFontSet().insert(fonts.emoji);
    }
    return OpenScriptFonts().emplace(pointSize, fonts).first->second;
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

struct CodeRange
{
    Uint32 first;
    Uint32 last;
};

bool InRanges(Uint32 code, std::initializer_list<CodeRange> ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [code](CodeRange r) { return code >= r.first && code <= r.last; });
}

// Characters drawn on or joined to the one before: combining marks, Hebrew points, Arabic vowel signs,
// joiners, variation selectors and the skin tones of emoji.
bool ContinuesCluster(Uint32 code)
{
    return InRanges(code,
                    {{0x0300, 0x036f},   {0x0483, 0x0489},   {0x0591, 0x05bd},  {0x05bf, 0x05bf}, {0x05c1, 0x05c2},
                     {0x05c4, 0x05c5},   {0x05c7, 0x05c7},   {0x0610, 0x061a},  {0x064b, 0x065f}, {0x0670, 0x0670},
                     {0x06d6, 0x06dc},   {0x06df, 0x06e4},   {0x06e7, 0x06e8},  {0x06ea, 0x06ed}, {0x1ab0, 0x1aff},
                     {0x1dc0, 0x1dff},   {0x200c, 0x200d},   {0x20d0, 0x20ff},  {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f},
                     {0x1f3fb, 0x1f3ff}, {0xe0020, 0xe007f}, {0xe0100, 0xe01ef}});
}

// The script tag the shaper needs for a right-to-left run; without one Arabic letters stay unjoined.
const char* ScriptOfRun(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const Uint32 code = NextCodePoint(text, at);
        if (InRanges(code, {{0x0590, 0x05ff}, {0xfb1d, 0xfb4f}})) {
            return "Hebr";
        }
        if (InRanges(code,
                     {{0x0600, 0x06ff}, {0x0750, 0x077f}, {0x08a0, 0x08ff}, {0xfb50, 0xfdff}, {0xfe70, 0xfeff}})) {
            return "Arab";
        }
        if (InRanges(code, {{0x0700, 0x074f}})) {
            return "Syrc";
        }
        if (InRanges(code, {{0x0780, 0x07bf}})) {
            return "Thaa";
        }
    }
    return "Zzzz";
}

bool IsColourFont(TTF_Font* font)
{
    return ColourFontSet().count(font) != 0;
}

// The chain's fonts after the font itself.
std::vector<TTF_Font*> ChainAfter(TTF_Font* font, ColourFonts colour)
{
    std::vector<TTF_Font*> chain;
    if (TTF_Font* fallback = FallbackFont(font)) {
        chain.push_back(fallback);
    }
    const auto size = ScriptSizes().find(font);
    if (size != ScriptSizes().end()) {
        const ScriptFonts& scripts = ScriptFontsAt(size->second);
        for (TTF_Font* script : {scripts.cjk, colour == ColourFonts::Used ? scripts.emoji : nullptr}) {
            if (script) {
                chain.push_back(script);
            }
        }
    }
    return chain;
}

// A cluster: a base character and what continues it, as byte offsets and code points.
struct Cluster
{
    size_t start = 0;
    size_t end = 0;
    std::vector<Uint32> codes;
};

std::vector<Cluster> ClustersOf(const std::string& text)
{
    std::vector<Cluster> clusters;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        const Uint32 code = NextCodePoint(text, at);
        if (clusters.empty() || !ContinuesCluster(code)) {
            clusters.push_back(Cluster{start, at, {code}});
        } else {
            clusters.back().end = at;
            clusters.back().codes.push_back(code);
        }
        // A joiner binds the next character too (emoji sequences).
        if (code == 0x200d && at < text.size()) {
            const Uint32 next = NextCodePoint(text, at);
            clusters.back().end = at;
            clusters.back().codes.push_back(next);
        }
    }
    return clusters;
}

bool ProvidesAll(TTF_Font* font, const Cluster& cluster)
{
    return std::all_of(cluster.codes.begin(), cluster.codes.end(), [font](Uint32 code) {
        // Joiners and selectors are followed by the shaper, not drawn.
        return code == 0x200c || code == 0x200d || (code >= 0xfe00 && code <= 0xfe0f) ||
               TTF_GlyphIsProvided32(font, code);
    });
}

// The font for a cluster: the first of the chain that has all of it, else the first that has its base.
TTF_Font* FontForCluster(TTF_Font* font, const std::vector<TTF_Font*>& chain, const Cluster& cluster)
{
    if (cluster.codes.front() < 0x80 && cluster.codes.size() == 1) {
        return font;
    }
    if (ProvidesAll(font, cluster)) {
        return font;
    }
    for (TTF_Font* other : chain) {
        if (ProvidesAll(other, cluster)) {
            return other;
        }
    }
    for (TTF_Font* other : chain) {
        if (TTF_GlyphIsProvided32(other, cluster.codes.front())) {
            return other;
        }
    }
    return font;
}

// The embedding level of every cluster (even: left to right) by the bidirectional algorithm, with the
// paragraph's direction taken from its first strong character.
std::vector<int> ClusterLevels(const std::vector<Cluster>& clusters)
{
    std::vector<Uint32> codes;
    std::vector<size_t> clusterOf;
    for (size_t i = 0; i < clusters.size(); ++i) {
        for (Uint32 code : clusters[i].codes) {
            codes.push_back(code);
            clusterOf.push_back(i);
        }
    }
    std::vector<int> levels;
    BidiLevels(codes, levels);
    std::vector<int> result(clusters.size(), 0);
    for (size_t i = codes.size(); i-- > 0;) {
        // A cluster takes its base character's level.
        result[clusterOf[i]] = levels[i];
    }
    return result;
}

// Runs of equal font and level in logical order, then put in display order.
std::vector<FontRun> OrderRuns(const std::string& text, const std::vector<Cluster>& clusters,
                               const std::vector<TTF_Font*>& fonts, const std::vector<int>& levels)
{
    std::vector<FontRun> runs;
    std::vector<int> runLevels;
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (runs.empty() || runs.back().font != fonts[i] || runLevels.back() != levels[i]) {
            runs.push_back(FontRun{fonts[i], {}, levels[i] % 2 == 1});
            runLevels.push_back(levels[i]);
        }
        runs.back().text.append(text, clusters[i].start, clusters[i].end - clusters[i].start);
    }
    std::vector<FontRun> shown;
    shown.reserve(runs.size());
    for (size_t index : DisplayOrder(runLevels)) {
        shown.push_back(std::move(runs[index]));
    }
    return shown;
}

// Sets the shaping of the run's font for the call and puts it back after: fonts are shared by every
// text drawn in them.
template <typename Call> auto WithRunShaping(const FontRun& run, Call call)
{
    if (!run.rightToLeft) {
        return call();
    }
    TTF_SetFontDirection(run.font, TTF_DIRECTION_RTL);
    TTF_SetFontScriptName(run.font, ScriptOfRun(run.text));
    auto result = call();
    TTF_SetFontDirection(run.font, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(run.font, "Zzzz");
    return result;
}

// A colour bitmap shrunk to the line's height, halving first so that the last step blends neighbours.
SDL_Surface* ScaledToHeight(SDL_Surface* source, int height)
{
    std::unique_ptr<SDL_Surface, SurfaceDeleter> current(source);
    while (current->h > 2 * height) {
        std::unique_ptr<SDL_Surface, SurfaceDeleter> half(SDL_CreateRGBSurfaceWithFormat(
            0, std::max(1, current->w / 2), std::max(1, current->h / 2), 32, current->format->format));
        if (!half || SDL_SoftStretchLinear(current.get(), nullptr, half.get(), nullptr) != 0) {
            return nullptr;
        }
        current = std::move(half);
    }
    const int width = std::max(1, current->w * height / std::max(current->h, 1));
    std::unique_ptr<SDL_Surface, SurfaceDeleter> scaled(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, current->format->format));
    if (!scaled || SDL_SoftStretchLinear(current.get(), nullptr, scaled.get(), nullptr) != 0) {
        return nullptr;
    }
    return scaled.release();
}

// True when the font has every character and none needs ordering or joining to its neighbour: German
// text with its umlauts, nearly everything else drawn, costs one look at each character.
bool FontTakesItAll(TTF_Font* font, const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const Uint32 code = NextCodePoint(text, at);
        if (code >= 0x80 &&
            (IsRightToLeftLetter(code) || ContinuesCluster(code) || !TTF_GlyphIsProvided32(font, code))) {
            return false;
        }
    }
    return true;
}

// A right-to-left run that holds numbers or Latin letters, which read left to right, in pieces of one
// direction each, in display order; empty when the run reads one way throughout. Only runs with an
// ASCII letter or digit or an Arabic-Indic digit pay for the bidirectional algorithm.
std::vector<FontRun> DirectionPieces(const FontRun& run)
{
    if (!run.rightToLeft) {
        return {};
    }
    const std::string& text = run.text;
    bool mayTurn = false;
    for (size_t i = 0; i < text.size() && !mayTurn; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        mayTurn = std::isalnum(byte) != 0 || (byte == 0xD9 && next >= 0xA0 && next <= 0xA9) ||
                  (byte == 0xDB && next >= 0xB0 && next <= 0xB9);
    }
    if (!mayTurn) {
        return {};
    }
    std::vector<Uint32> codes;
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        codes.push_back(NextCodePoint(text, at));
    }
    std::vector<int> levels;
    if (!BidiLevels(codes, levels, ParagraphDirection::RightToLeft) ||
        std::all_of(levels.begin(), levels.end(), [](int level) { return level % 2 == 1; })) {
        return {};
    }
    std::vector<FontRun> pieces;
    std::vector<int> pieceLevels;
    for (size_t i = 0; i < codes.size(); ++i) {
        const size_t end = i + 1 < codes.size() ? starts[i + 1] : text.size();
        if (pieces.empty() || pieceLevels.back() != levels[i]) {
            pieces.push_back(FontRun{run.font, {}, levels[i] % 2 == 1});
            pieceLevels.push_back(levels[i]);
        }
        pieces.back().text.append(text, starts[i], end - starts[i]);
    }
    std::vector<FontRun> shown;
    for (size_t index : DisplayOrder(pieceLevels)) {
        shown.push_back(std::move(pieces[index]));
    }
    return shown;
}

// Width (summed) and height (the largest) of runs shown side by side; `fit` may change each run's size
// as it is drawn. False (and 0 × 0) when one cannot be measured.
template <typename Fit> bool MeasureSideBySide(const std::vector<FontRun>& runs, int& width, int& height, Fit fit)
{
    width = 0;
    height = 0;
    for (const FontRun& run : runs) {
        int w = 0;
        int h = 0;
        if (!MeasureRun(run, w, h)) {
            width = 0;
            height = 0;
            return false;
        }
        fit(run, w, h);
        width += w;
        height = std::max(height, h);
    }
    return true;
}

// Surfaces side by side, each at its top, on a clear line of the colour; takes the pieces.
SDL_Surface* SideBySide(std::vector<std::unique_ptr<SDL_Surface, SurfaceDeleter>>& pieces, const std::vector<int>& tops,
                        int minimumHeight, SDL_Color colour)
{
    int width = 0;
    int height = minimumHeight;
    for (size_t i = 0; i < pieces.size(); ++i) {
        width += pieces[i]->w;
        height = std::max(height, pieces[i]->h + tops[i]);
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> line(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!line) {
        return nullptr;
    }
    SDL_FillRect(line.get(), nullptr, SDL_MapRGBA(line->format, colour.r, colour.g, colour.b, 0));
    int x = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        SDL_Surface* piece = pieces[i].get();
        SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_NONE);
        SDL_Rect target{x, tops[i], piece->w, piece->h};
        SDL_BlitSurface(piece, nullptr, line.get(), &target);
        x += piece->w;
    }
    return line.release();
}

} // namespace

void SetFallbackFont(TTF_Font* font, TTF_Font* fallback, int pointSize)
{
    if (fallback) {
        Fallbacks()[font] = fallback;
    } else {
        Fallbacks().erase(font);
    }
    if (fallback && pointSize > 0) {
        ScriptSizes()[font] = pointSize;
    } else {
        ScriptSizes().erase(font);
    }
}

TTF_Font* FallbackFont(TTF_Font* font)
{
    auto found = Fallbacks().find(font);
    return found == Fallbacks().end() ? nullptr : found->second;
}

void SetBoldFont(TTF_Font* font, TTF_Font* bold)
{
    if (bold) {
        BoldFonts()[font] = bold;
    } else {
        BoldFonts().erase(font);
    }
}

TTF_Font* BoldFont(TTF_Font* font)
{
    auto found = BoldFonts().find(font);
    return found == BoldFonts().end() ? nullptr : found->second;
}

void CloseScriptFonts()
{
    for (auto& [size, fonts] : OpenScriptFonts()) {
        for (TTF_Font* font : {fonts.cjk, fonts.emoji}) {
            if (font) {
                TTF_CloseFont(font);
            }
        }
    }
    OpenScriptFonts().clear();
    ColourFontSet().clear();
}

TTF_Font* FontForCharacter(TTF_Font* font, Uint32 code, ColourFonts colour)
{
    if (code < 0x80 || TTF_GlyphIsProvided32(font, code)) {
        return font;
    }
    for (TTF_Font* other : ChainAfter(font, colour)) {
        if (TTF_GlyphIsProvided32(other, code)) {
            return other;
        }
    }
    return font;
}

std::vector<FontRun> SplitByFont(TTF_Font* font, const std::string& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii || FontTakesItAll(font, text)) {
        return {FontRun{font, text}};
    }
    const std::vector<Cluster> clusters = ClustersOf(text);
    const std::vector<TTF_Font*> chain = ChainAfter(font, ColourFonts::Used);
    std::vector<TTF_Font*> fonts;
    fonts.reserve(clusters.size());
    bool anyRightToLeft = false;
    bool afterRightToLeft = false;
    for (const Cluster& cluster : clusters) {
        // Blanks and punctuation after right-to-left words stay in their font: the shaper then sees
        // a right-to-left phrase whole.
        const Uint32 code = cluster.codes.front();
        const bool between = code < 0x80 && !std::isalnum(int(code)) && cluster.codes.size() == 1;
        if (between && afterRightToLeft && TTF_GlyphIsProvided32(fonts.back(), code)) {
            fonts.push_back(fonts.back());
            continue;
        }
        afterRightToLeft = IsRightToLeftLetter(code);
        fonts.push_back(FontForCluster(font, chain, cluster));
        anyRightToLeft = anyRightToLeft || IsRightToLeftLetter(cluster.codes.front());
    }
    const std::vector<int> levels = anyRightToLeft ? ClusterLevels(clusters) : std::vector<int>(clusters.size(), 0);
    return OrderRuns(text, clusters, fonts, levels);
}

FontRun SingleFontRun(TTF_Font* font, const std::string& text)
{
    FontRun run{font, text, false};
    size_t at = 0;
    while (at < text.size()) {
        const Uint32 code = NextCodePoint(text, at);
        const FriBidiCharType type = fribidi_get_bidi_type(code);
        if (FRIBIDI_IS_STRONG(type)) {
            run.rightToLeft = FRIBIDI_IS_RTL(type);
            break;
        }
    }
    return run;
}

bool MeasureRun(const FontRun& run, int& width, int& height)
{
    width = 0;
    height = 0;
    const std::vector<FontRun> pieces = DirectionPieces(run);
    if (pieces.empty()) {
        return WithRunShaping(run, [&] { return TTF_SizeUTF8(run.font, run.text.c_str(), &width, &height) == 0; });
    }
    return MeasureSideBySide(pieces, width, height, [](const FontRun&, int&, int&) {});
}

SDL_Surface* RenderRun(const FontRun& run, SDL_Color colour)
{
    const std::vector<FontRun> parts = DirectionPieces(run);
    if (parts.empty()) {
        // Blanks at the end of a right-to-left run come out on its left, where they are read.
        return WithRunShaping(run, [&] { return TTF_RenderUTF8_Blended(run.font, run.text.c_str(), colour); });
    }
    // A number in right-to-left text is shaped left to right on its own, or its digits would turn.
    std::vector<std::unique_ptr<SDL_Surface, SurfaceDeleter>> pieces;
    for (const FontRun& part : parts) {
        SDL_Surface* piece = RenderRun(part, colour);
        if (!piece) {
            return nullptr;
        }
        pieces.emplace_back(piece);
    }
    return SideBySide(pieces, std::vector<int>(pieces.size(), 0), 0, colour);
}

bool MeasureTextRuns(TTF_Font* font, const std::string& text, int& width, int& height)
{
    width = 0;
    height = 0;
    return MeasureSideBySide(SplitByFont(font, text), width, height, [font](const FontRun& run, int& w, int& h) {
        if (IsColourFont(run.font)) {
            // Scaled to the font's line, as drawn.
            w = w * TTF_FontHeight(font) / std::max(h, 1);
            h = TTF_FontHeight(font);
        }
    });
}

SDL_Surface* RenderTextRuns(TTF_Font* font, const std::string& text, SDL_Color colour)
{
    const std::vector<FontRun> runs = SplitByFont(font, text);
    if (runs.size() == 1 && runs.front().font == font) {
        return RenderRun(runs.front(), colour);
    }
    // Runs sit on the interface font's baseline; the box is tall enough for the deepest run.
    const int ascent = TTF_FontAscent(font);
    std::vector<std::unique_ptr<SDL_Surface, SurfaceDeleter>> pieces;
    std::vector<int> tops;
    for (const FontRun& run : runs) {
        SDL_Surface* piece = RenderRun(run, colour);
        if (piece && IsColourFont(run.font)) {
            piece = ScaledToHeight(piece, TTF_FontHeight(font));
        }
        if (!piece) {
            return nullptr;
        }
        pieces.emplace_back(piece);
        tops.push_back(IsColourFont(run.font) ? 0 : std::max(ascent - TTF_FontAscent(run.font), 0));
    }
    return SideBySide(pieces, tops, TTF_FontHeight(font), colour);
}

} // namespace zumbra
