// Layout of the editor: one block per paragraph with lines of measured items. A relayout keeps every
// block whose paragraph is still the same shared object (the model hands out a new one whenever a
// paragraph changes) and whose width and image limit are unchanged, with its rendered textures; the
// walk over the paragraphs is then a pointer comparison each, so a keystroke in a long document
// measures only the paragraph it touched.
#include "richtext/RichTextEditor.h"

#include "richtext/RtEditorFonts.h"
#include "richtext/RtText.h"

#include "core/Utf8.h"
#include "gui/BidiText.h"
#include "gui/ImageDecodeQueue.h"
#include "gui/TextureRelease.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// A token refers to the paragraph it comes from (its style, text and object JSON) and lives only
// while the line builder takes it: a paragraph of megabytes is never held as a list of tokens.
struct Token
{
    int kind = 0; // 0 word, 1 line break, 2 tab, 3 inline object
    uint64_t start = 0;
    uint64_t end = 0;
    TTF_Font* font = nullptr;
    const RtStyle* style = nullptr;
    std::string_view text;
    int width = 0;
    int trailingWidth = 0;
    RtImageEntry* image = nullptr;
    int imageHeight = 0;
    std::string_view objectJson;
};

int Width(TTF_Font* font, std::string_view text)
{
    return EditorTextWidth(font, text.data(), text.size());
}

void LimitToFitHeight(int fitHeight, int& w, int& h)
{
    if (fitHeight > 0 && fitHeight < h) {
        w = std::max(1, w * fitHeight / h);
        h = fitHeight;
    }
}

// Splits text into word, tab and line-break tokens and hands each to `take` in order; a word whose
// characters need the fallback font becomes one token per run of equal font, the last one carrying
// the trailing blanks.
template <typename Take>
void Tokenize(std::string_view text, uint64_t base, const RtStyle& style, TTF_Font* font, Take&& take)
{
    std::vector<std::pair<std::size_t, TTF_Font*>> runs;
    std::size_t p = 0;
    while (p < text.size()) {
        char c = text[p];
        if (c == '\t' || c == '\n') {
            Token token;
            token.kind = c == '\t' ? 2 : 1;
            token.start = base + p;
            token.end = base + p + 1;
            token.font = font;
            token.style = &style;
            token.width = c == '\t' ? 4 * Width(font, " ") : 0;
            take(token);
            ++p;
            continue;
        }
        std::size_t wordEnd = p;
        while (wordEnd < text.size() && text[wordEnd] != ' ' && text[wordEnd] != '\t' && text[wordEnd] != '\n') {
            ++wordEnd;
        }
        std::size_t q = wordEnd;
        while (q < text.size() && text[q] == ' ') {
            ++q;
        }
        // Runs of equal font over the word's code points.
        runs.clear();
        for (std::size_t at = p; at < wordEnd;) {
            const Utf8Step step = DecodeUtf8(text.substr(0, wordEnd), at);
            TTF_Font* runFont = FontForCodePoint(font, step.codePoint);
            if (runs.empty() || runs.back().second != runFont) {
                runs.emplace_back(at, runFont);
            }
            at += step.length;
        }
        if (runs.empty()) {
            runs.emplace_back(p, font);
        }
        for (std::size_t r = 0; r < runs.size(); ++r) {
            bool last = r + 1 == runs.size();
            std::size_t runStart = runs[r].first;
            std::size_t runEnd = last ? q : runs[r + 1].first;
            Token token;
            token.start = base + runStart;
            token.end = base + runEnd;
            token.font = runs[r].second;
            token.style = &style;
            token.text = text.substr(runStart, runEnd - runStart);
            token.width = Width(token.font, token.text);
            if (last && q > wordEnd) {
                token.trailingWidth = token.width - Width(token.font, text.substr(runStart, wordEnd - runStart));
            }
            take(token);
        }
        p = q;
    }
}

class LineBuilder
{
public:
    LineBuilder(RtLayoutBlock& block, int available, uint64_t start) : block(block), available(available)
    {
        line.start = start;
    }

    // Where the line not finished yet starts.
    uint64_t openLineStart() const { return line.start; }

    void add(const Token& token)
    {
        if (token.kind == 1) {
            finishLine(token.end, true);
            return;
        }
        if (!line.items.empty() && available < x + token.width - token.trailingWidth) {
            finishLine(token.start, false);
        }
        if (token.kind == 0 && available < token.width - token.trailingWidth) {
            addLongWord(token);
            return;
        }
        addPiece(token, token.text, token.start, token.end, token.width);
    }

    void finishLine(uint64_t end, bool hard)
    {
        line.end = end;
        line.hardBreak = hard;
        block.lines.push_back(std::move(line));
        line = RtLayoutLine{};
        line.start = end;
        x = 0;
    }

private:
    // A word wider than a whole line is cut between graphemes; a grapheme wider than the line stands alone.
    // Each line takes the most graphemes that fit. Widths grow with the piece, so that count is found
    // by a search that starts at the count of the line before, instead of measuring every longer
    // piece: a word of megabytes costs a few measurements of a line each.
    void addLongWord(const Token& token)
    {
        const std::string_view text = token.text;
        std::size_t wordLength = text.size();
        while (wordLength > 0 && text[wordLength - 1] == ' ') {
            --wordLength;
        }
        std::size_t pieceStart = 0;
        std::size_t lastCount = 1;
        // Without a font nothing is measured, and every grapheme fits.
        while (token.font && pieceStart < wordLength) {
            graphemeEnds.clear();
            // The end of the piece's k-th grapheme; 0 past the end of the word.
            const auto endOf = [&](std::size_t k) -> std::size_t {
                while (graphemeEnds.size() < k) {
                    const std::size_t at = graphemeEnds.empty() ? pieceStart : graphemeEnds.back();
                    if (at >= wordLength) {
                        return 0;
                    }
                    std::size_t next = std::min(nextGraphemeBoundary(text, at), wordLength);
                    graphemeEnds.push_back(std::max(next, at + 1));
                }
                return graphemeEnds[k - 1];
            };
            const auto fits = [&](std::size_t k) {
                const std::size_t end = endOf(k);
                return end != 0 && x + Width(token.font, text.substr(pieceStart, end - pieceStart)) <= available;
            };
            std::size_t taken = 1;   // graphemes known to be taken
            std::size_t tooMany = 0; // a count known not to fit (or to pass the word's end); 0 while unknown
            for (std::size_t guess : {lastCount, lastCount + 1}) {
                if (guess > taken && tooMany == 0) {
                    (fits(guess) ? taken : tooMany) = guess;
                }
            }
            for (std::size_t step = std::max<std::size_t>(taken, 1); tooMany == 0; step *= 2) {
                (fits(taken + step) ? taken : tooMany) = taken + step;
            }
            while (tooMany - taken > 1) {
                const std::size_t middle = taken + (tooMany - taken) / 2;
                (fits(middle) ? taken : tooMany) = middle;
            }
            const std::size_t cut = endOf(taken);
            if (cut >= wordLength) {
                break;
            }
            std::string_view piece = text.substr(pieceStart, cut - pieceStart);
            addPiece(token, piece, token.start + pieceStart, token.start + cut, Width(token.font, piece));
            finishLine(token.start + cut, false);
            pieceStart = cut;
            lastCount = taken;
        }
        std::string_view rest = text.substr(pieceStart);
        addPiece(token, rest, token.start + pieceStart, token.end, Width(token.font, rest));
    }

    void addPiece(const Token& token, std::string_view text, uint64_t start, uint64_t end, int width)
    {
        if (!line.items.empty() && token.kind == 0) {
            RtLayoutItem& last = line.items.back();
            if (!last.isTab && !last.isObject && !last.image && last.font == token.font && last.style == *token.style &&
                last.end == start) {
                last.text += text;
                last.end = end;
                x += width;
                return;
            }
        }
        RtLayoutItem item;
        item.start = start;
        item.end = end;
        item.x = x;
        item.width = width;
        item.font = token.font;
        item.style = *token.style;
        item.text = text;
        item.isTab = token.kind == 2;
        item.isObject = token.kind == 3;
        item.image = token.image;
        item.imageHeight = token.imageHeight;
        item.objectJson = token.objectJson;
        line.items.push_back(std::move(item));
        x += width;
    }

    RtLayoutBlock& block;
    int available;
    RtLayoutLine line;
    int x = 0;
    std::vector<std::size_t> graphemeEnds;
};

// True when the paragraph's first letter with a direction of its own reads right to left.
bool ReadsRightToLeft(const RtParagraph& paragraph)
{
    const auto firstStrong = [](std::string_view text, bool& rightToLeft) {
        for (std::size_t at = 0; at < text.size();) {
            // ASCII is read a byte at a time: its letters read left to right, and nothing else of it has
            // a direction of its own (a text of line breaks alone is read past quickly).
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte < 0x80) {
                if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
                    rightToLeft = false;
                    return true;
                }
                ++at;
                continue;
            }
            const Utf8Step step = DecodeUtf8(text, at);
            if (zumbra::IsStrongCharacter(step.codePoint, rightToLeft)) {
                return true;
            }
            at += step.length;
        }
        return false;
    };
    bool rightToLeft = false;
    if (paragraph.kind == RtParagraph::Code) {
        return firstStrong(paragraph.code, rightToLeft) && rightToLeft;
    }
    for (const RtSpan& span : paragraph.spans) {
        if (!span.isObject() && firstStrong(span.text, rightToLeft)) {
            return rightToLeft;
        }
    }
    return false;
}

bool IsTextItem(const RtLayoutItem& item)
{
    return !item.isTab && !item.isObject && !item.image;
}

// True when a text item of the line may hold a right-to-left letter: their UTF-8 forms start with
// these bytes, so plain text is passed over a byte at a time.
bool MayReadRightToLeft(const RtLayoutLine& line)
{
    for (const RtLayoutItem& item : line.items) {
        for (std::size_t at = 0; at < item.text.size(); ++at) {
            const auto byte = static_cast<unsigned char>(item.text[at]);
            if ((byte >= 0xD6 && byte <= 0xE0) || byte == 0xEF || byte == 0xF0) {
                if (zumbra::IsRightToLeftLetter(DecodeUtf8(item.text, at).codePoint)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Splits the text items of a line with right-to-left text where the reading direction changes (the
// bidirectional algorithm over the line, in the paragraph's direction) and gives the items' display
// order, left to right; empty for a line that reads left to right throughout, whose items keep their
// order.
std::vector<std::size_t> SplitByDirection(RtLayoutLine& line, bool paragraphRtl)
{
    line.rightToLeft = paragraphRtl;
    if (line.items.empty() || (!paragraphRtl && !MayReadRightToLeft(line))) {
        return {};
    }
    // One code per character of a text item; a tab or an object counts as one character.
    std::vector<Uint32> codes;
    for (const RtLayoutItem& item : line.items) {
        if (!IsTextItem(item)) {
            codes.push_back(item.isTab ? '\t' : 0xFFFC);
            continue;
        }
        for (std::size_t at = 0; at < item.text.size();) {
            const Utf8Step step = DecodeUtf8(item.text, at);
            codes.push_back(step.codePoint);
            at += step.length;
        }
    }
    std::vector<int> levels;
    zumbra::BidiLevels(codes, levels,
                       paragraphRtl ? zumbra::ParagraphDirection::RightToLeft
                                    : zumbra::ParagraphDirection::LeftToRight);
    // Only for the levels as the line shows them (blanks at its end take the paragraph's).
    zumbra::LineDisplayOrder(codes, levels, paragraphRtl);
    std::vector<RtLayoutItem> split;
    std::vector<int> splitLevels;
    split.reserve(line.items.size());
    const int paragraphLevel = paragraphRtl ? 1 : 0;
    std::size_t c = 0;
    for (RtLayoutItem& item : line.items) {
        if (!IsTextItem(item) || item.text.empty()) {
            const int level = IsTextItem(item) ? paragraphLevel : levels[c++];
            item.rightToLeft = level % 2 == 1;
            splitLevels.push_back(level);
            split.push_back(std::move(item));
            continue;
        }
        std::size_t pieceStart = 0;
        int pieceLevel = levels[c];
        const auto emit = [&](std::size_t pieceEnd) {
            RtLayoutItem piece = item;
            piece.text = item.text.substr(pieceStart, pieceEnd - pieceStart);
            piece.start = item.start + pieceStart;
            piece.end = pieceEnd == item.text.size() ? item.end : item.start + pieceEnd;
            piece.rightToLeft = pieceLevel % 2 == 1;
            splitLevels.push_back(pieceLevel);
            split.push_back(std::move(piece));
        };
        for (std::size_t at = 0; at < item.text.size(); ++c) {
            if (levels[c] != pieceLevel) {
                emit(at);
                pieceStart = at;
                pieceLevel = levels[c];
            }
            at += DecodeUtf8(item.text, at).length;
        }
        emit(item.text.size());
    }
    line.items = std::move(split);
    return zumbra::DisplayOrder(splitLevels);
}

int FontAscent(TTF_Font* font)
{
    return font ? TTF_FontAscent(font) : 0;
}

int FontLineSkip(TTF_Font* font)
{
    return font ? TTF_FontLineSkip(font) : 16;
}

} // namespace

int RtLayoutBlock::objectWidth() const
{
    if (lines.empty() || lines[0].items.empty()) {
        return 0;
    }
    const RtLayoutItem& item = lines[0].items[0];
    return item.width + (item.image ? 0 : 16);
}

void RtImageEntry::displaySize(int availableWidth, int& w, int& h) const
{
    w = pixelWidth;
    h = pixelHeight;
    if (requestedHeight > 0 && requestedWidth <= 0 && pixelHeight > 0) {
        w = std::max(1, int(int64_t(requestedHeight) * pixelWidth / pixelHeight));
        h = requestedHeight;
    } else if (requestedWidth > 0 && requestedHeight <= 0 && pixelWidth > 0) {
        h = std::max(1, int(int64_t(requestedWidth) * pixelHeight / pixelWidth));
        w = requestedWidth;
    } else if (requestedWidth > 0 && requestedHeight > 0) {
        w = requestedWidth;
        h = requestedHeight;
    }
    if (availableWidth > 0 && availableWidth < w) {
        h = std::max(1, int(int64_t(h) * availableWidth / w));
        w = availableWidth;
    }
}

SDL_Surface* DownscaleImage(SDL_Surface* surface)
{
    if (!surface || (surface->w <= 2048 && surface->h <= 2048)) {
        return surface;
    }
    double factor = 2048.0 / std::max(surface->w, surface->h);
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!converted) {
        return surface;
    }
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(
        0, std::max(1, int(surface->w * factor)), std::max(1, int(surface->h * factor)), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!scaled || SDL_SoftStretchLinear(converted, nullptr, scaled, nullptr) != 0) {
        SDL_FreeSurface(scaled);
        SDL_FreeSurface(converted);
        return surface;
    }
    SDL_FreeSurface(converted);
    SDL_FreeSurface(surface);
    return scaled;
}

TTF_Font* RichTextEditor::fontFor(const RtParagraph& paragraph, const RtStyle& style) const
{
    switch (paragraph.kind) {
    case RtParagraph::Code:
        return EditorFontWithFallback(kRtFontCode, false, false, 14);
    case RtParagraph::Heading: {
        int size = paragraph.level <= 1 ? 26 : paragraph.level == 2 ? 21 : 18;
        return EditorFontWithFallback(style.code ? kRtFontCode : kRtFontText, true, style.italic, size);
    }
    default:
        return style.code ? EditorFontWithFallback(kRtFontCode, style.bold, style.italic, 14)
                          : EditorFontWithFallback(kRtFontText, style.bold, style.italic, 15);
    }
}

int RichTextEditor::textWidth() const
{
    return std::max(width - 42, 60);
}

int RichTextEditor::fitImageHeight()
{
    if (!fitImages) {
        return 0;
    }
    int imageCount = 0;
    for (std::size_t i = 0; i < document.paragraphCount(); ++i) {
        const RtParagraph& paragraph = document.paragraph(i);
        if (paragraph.kind == RtParagraph::Object) {
            if (!imageFor(paragraph.object)) {
                return 0;
            }
            ++imageCount;
        } else if (paragraph.isText()) {
            for (const RtSpan& span : paragraph.spans) {
                if (span.isObject()) {
                    if (!imageFor(span.object)) {
                        return 0;
                    }
                    ++imageCount;
                } else if (span.text.find_first_not_of(" \t\n") != std::string::npos) {
                    return 0;
                }
            }
        } else {
            return 0;
        }
    }
    return imageCount == 1 ? std::max(height - 32, 40) : 0;
}

RtImageEntry* RichTextEditor::imageFor(const std::string& objectJson)
{
    // An image's object is a few hundred bytes. One of megabytes is a table or the like, never an image,
    // and asking the owner would read all of it on the frame (and keep a copy as the key below).
    if (objectJson.size() > kRtLargestImageObject) {
        return nullptr;
    }
    auto found = images.find(objectJson);
    if (found != images.end()) {
        return found->second.loaded ? &found->second : nullptr;
    }
    RtImageEntry& entry = images[objectJson];
    entry.tried = true;
    int w = 0;
    int h = 0;
    SDL_Surface* surface = nullptr;
    if (onLoadImageLater) {
        RtImageLoad load;
        if (!onLoadImageLater(objectJson, load)) {
            return nullptr;
        }
        if (load.decode && !load.now && load.width > 0 && load.height > 0) {
            // The layout needs only the size; the pixels come from the worker, reduced there too.
            entry.loaded = true;
            entry.pixelWidth = load.width;
            entry.pixelHeight = load.height;
            entry.requestedWidth = std::max(load.requestedWidth, 0);
            entry.requestedHeight = std::max(load.requestedHeight, 0);
            entry.decodeTicket = zumbra::ImageDecodeQueue::Submit(
                [decode = std::move(load.decode)] { return DownscaleImage(decode()); });
            return &entry;
        }
        surface = load.now ? load.now : load.decode ? load.decode() : nullptr;
        w = load.requestedWidth;
        h = load.requestedHeight;
    } else if (onLoadImage) {
        surface = onLoadImage(objectJson, w, h);
    }
    if (!surface) {
        return nullptr;
    }
    if (surface->w <= 0 || surface->h <= 0) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    entry.loaded = true;
    entry.pixelWidth = surface->w;
    entry.pixelHeight = surface->h;
    entry.requestedWidth = std::max(w, 0);
    entry.requestedHeight = std::max(h, 0);
    entry.surface = DownscaleImage(surface);
    return &entry;
}

void RichTextEditor::setSpacing(const RtParagraph& paragraph, RtLayoutBlock& block)
{
    block.indent = int(paragraph.listLevels.size()) * 26;
    block.textX = block.indent + (paragraph.kind == RtParagraph::Code ? 8 : 0);
    switch (paragraph.kind) {
    case RtParagraph::Heading:
        block.spaceAbove = paragraph.level <= 1 ? 16 : 12;
        block.spaceBelow = 6;
        break;
    case RtParagraph::Code:
        block.spaceAbove = 4;
        block.spaceBelow = 10;
        break;
    case RtParagraph::Separator:
    case RtParagraph::Object:
        block.spaceAbove = 4;
        block.spaceBelow = 8;
        break;
    default:
        block.spaceAbove = 0;
        block.spaceBelow = paragraph.listLevels.empty() ? 8 : 3;
        break;
    }
}

void RichTextEditor::layoutParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, int width)
{
    beginParagraph(paragraph, block, width);
    if (block.waiting) {
        extendParagraph(paragraph, block, RtLayoutGoal::whole());
    }
}

void RichTextEditor::beginParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, int width,
                                    std::optional<std::size_t> knownBreaks)
{
    releaseBlockTextures(block);
    block.lines.clear();
    block.width = width;
    block.fitHeight = fitHeight;
    block.waiting = false;
    block.laidOutTo = 0;
    block.laidOutHeight = 0;
    setSpacing(paragraph, block);
    const int available = std::max(width - block.textX, 40);
    TTF_Font* baseFont = paragraphFont(paragraph);
    if (paragraph.kind == RtParagraph::Separator) {
        RtLayoutLine line;
        line.end = 1;
        line.height = 16;
        line.ascent = 12;
        block.lines.push_back(std::move(line));
        block.height = 16;
        return;
    }
    if (paragraph.kind == RtParagraph::Object) {
        RtLayoutLine line;
        line.end = 1;
        RtLayoutItem item;
        item.end = 1;
        item.font = baseFont;
        item.text = paragraph.description;
        item.objectJson = paragraph.object;
        if (RtImageEntry* entry = imageFor(paragraph.object)) {
            int w = 0;
            int h = 0;
            entry->displaySize(available, w, h);
            LimitToFitHeight(fitHeight, w, h);
            item.width = w;
            item.image = entry;
            item.imageHeight = h;
            line.height = h + 8;
            line.ascent = h + 4;
        } else {
            item.x = 8;
            item.width = Width(baseFont, paragraph.description);
            line.height = FontLineSkip(baseFont) + 12;
            line.ascent = FontAscent(baseFont) + 6;
        }
        line.items.push_back(std::move(item));
        block.height = line.height;
        block.lines.push_back(std::move(line));
        return;
    }
    block.waiting = true;
    block.laidOutHeight = paragraph.kind == RtParagraph::Code ? 6 : 0;
    // Looked for once: a paragraph without a letter (600,000 line breaks) is read to its end for it.
    block.readsRightToLeft = ReadsRightToLeft(paragraph);
    // A paragraph of many line breaks has a line for each at least: room for all of them at once, so
    // the frames that lay it out never move a list of hundreds of thousands of lines to grow it.
    if (const std::size_t breaks = knownBreaks ? *knownBreaks : LineBreakCount(paragraph); breaks > kRtManyLineBreaks) {
        block.lines.reserve(breaks + 1);
    }
}

namespace {

// Text is laid out in pieces of about this many bytes; the goal is looked at between pieces.
constexpr uint64_t kLayoutPieceBytes = 4096;
// A piece is made smaller where the text so far made more lines than this in the usual size: text of
// line breaks alone makes a line a byte, so a piece of the usual size would be thousands of lines between
// two looks at the goal.
constexpr std::size_t kLayoutPieceLines = 256;
constexpr uint64_t kLayoutSmallestPiece = 64;

// The end of the piece that starts at `from`: about `size` bytes on, never inside a character or an
// inline object.
uint64_t PieceEnd(const RtParagraph& paragraph, uint64_t from, uint64_t size)
{
    const uint64_t length = paragraph.length();
    uint64_t end = from + size;
    if (end >= length) {
        return length;
    }
    if (paragraph.kind == RtParagraph::Code) {
        return Utf8CharacterEnd(paragraph.code, std::size_t(end));
    }
    uint64_t offset = 0;
    for (const RtSpan& span : paragraph.spans) {
        const uint64_t spanEnd = offset + span.text.size();
        if (end < spanEnd) {
            if (span.isObject()) {
                return end == offset ? end : spanEnd;
            }
            return offset + Utf8CharacterEnd(span.text, std::size_t(end - offset));
        }
        offset = spanEnd;
    }
    return length;
}

// The piece cut to what the time left before the deadline lays out at the rate of the last piece, so
// that a slice of layout ends about at its time rather than up to a whole piece after it.
uint64_t FitToTimeLeft(uint64_t piece, double bytesPerTick, RtLayoutClock::time_point deadline)
{
    const RtLayoutClock::time_point now = RtLayoutClock::now();
    if (deadline <= now || bytesPerTick <= 0) {
        return piece;
    }
    const double fits = bytesPerTick * double((deadline - now).count());
    return fits < double(piece) ? std::max(kLayoutSmallestPiece, uint64_t(fits)) : piece;
}

} // namespace

void RichTextEditor::extendParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, const RtLayoutGoal& goal)
{
    const bool isCode = paragraph.kind == RtParagraph::Code;
    const int available = std::max(block.width - block.textX - (isCode ? 8 : 0), 40);
    const int top = isCode ? 6 : 0;
    TTF_Font* baseFont = paragraphFont(paragraph);
    const uint64_t length = paragraph.length();
    const uint64_t startedAt = block.laidOutTo;
    const std::size_t linesBefore = block.lines.size();
    const bool paragraphRtl = block.readsRightToLeft;
    // As many bytes as make about kLayoutPieceLines lines at the rate seen, within the usual size.
    const auto pieceFor = [](uint64_t bytes, std::size_t lines) {
        return std::clamp(bytes * kLayoutPieceLines / std::max<uint64_t>(lines, 1), kLayoutSmallestPiece,
                          kLayoutPieceBytes);
    };
    uint64_t pieceBytes =
        FitToTimeLeft(block.lines.empty() ? kLayoutPieceBytes : pieceFor(block.laidOutTo, block.lines.size()),
                      layoutBytesPerTick, goal.deadline);
    bool complete = false;
    while (!complete) {
        // A piece's last line is unfinished (the text goes on past the piece), so it is dropped and
        // the next piece starts where it started; a piece that finished no line is taken again, larger.
        const RtLayoutClock::time_point pieceStarted = RtLayoutClock::now();
        const uint64_t from = block.laidOutTo;
        const uint64_t to = PieceEnd(paragraph, from, pieceBytes);
        const std::size_t firstNew = block.lines.size();
        LineBuilder builder(block, available, from);
        const auto take = [&builder](const Token& token) { builder.add(token); };
        if (isCode) {
            static const RtStyle kPlain;
            Tokenize(std::string_view(paragraph.code).substr(from, to - from), from, kPlain, baseFont, take);
        } else {
            uint64_t offset = 0;
            for (const RtSpan& span : paragraph.spans) {
                const uint64_t spanEnd = offset + span.text.size();
                if (spanEnd <= from || offset >= to) {
                    offset = spanEnd;
                    continue;
                }
                TTF_Font* font = fontFor(paragraph, span.style);
                if (span.isObject()) {
                    Token token;
                    token.kind = 3;
                    token.start = offset;
                    token.end = spanEnd;
                    token.font = font;
                    token.style = &span.style;
                    token.text = span.description;
                    token.width = Width(font, span.description) + 8;
                    token.objectJson = span.object;
                    if (RtImageEntry* entry = imageFor(span.object)) {
                        int w = 0;
                        int h = 0;
                        entry->displaySize(available - 4, w, h);
                        LimitToFitHeight(fitHeight, w, h);
                        token.width = w + 4;
                        token.image = entry;
                        token.imageHeight = h;
                    }
                    take(token);
                } else {
                    const uint64_t a = std::max(from, offset);
                    const uint64_t b = std::min(to, spanEnd);
                    Tokenize(std::string_view(span.text).substr(std::size_t(a - offset), std::size_t(b - a)), a,
                             span.style, font, take);
                }
                offset = spanEnd;
            }
        }
        if (to >= length) {
            builder.finishLine(length, false);
            complete = true;
        } else if (block.lines.size() == firstNew) {
            pieceBytes *= 2;
            continue;
        }
        block.laidOutTo = complete ? length : builder.openLineStart();

        int y = block.laidOutHeight;
        for (std::size_t l = firstNew; l < block.lines.size(); ++l) {
            RtLayoutLine& line = block.lines[l];
            const std::vector<std::size_t> shown = SplitByDirection(line, paragraphRtl);
            int ascent = FontAscent(baseFont);
            int skip = FontLineSkip(baseFont);
            int descent = skip - ascent;
            int x = 0;
            for (RtLayoutItem& item : line.items) {
                item.x = x;
                if (item.isTab) {
                    x += item.width;
                } else if (item.image) {
                    x += item.width;
                    ascent = std::max(ascent, item.imageHeight + 2);
                    continue;
                } else if (item.isObject) {
                    item.width = Width(item.font, item.text) + 8;
                    x += item.width;
                } else {
                    item.width = Width(item.font, item.text);
                    x += item.width;
                }
                ascent = std::max(ascent, FontAscent(item.font));
                descent = std::max(descent, FontLineSkip(item.font) - FontAscent(item.font));
                skip = std::max(skip, FontLineSkip(item.font));
            }
            if (!shown.empty()) {
                x = 0;
                for (std::size_t k : shown) {
                    line.items[k].x = x;
                    x += line.items[k].width;
                }
            }
            line.height = std::max(skip, ascent + descent);
            line.ascent = ascent;
            line.y = y;
            y += line.height;
        }
        block.laidOutHeight = y;
        const uint64_t work = block.laidOutTo - startedAt + (block.lines.size() - linesBefore) * kRtLayoutLineWork;
        const bool goalMet = block.laidOutTo > goal.offset && y >= goal.depth && work >= goal.minBytes &&
                             RtLayoutClock::now() >= goal.deadline;
        if (goalMet) {
            break;
        }
        if (const auto took = RtLayoutClock::now() - pieceStarted; took.count() > 0 && block.laidOutTo > from) {
            layoutBytesPerTick = double(block.laidOutTo - from) / double(took.count());
        }
        pieceBytes = FitToTimeLeft(pieceFor(block.laidOutTo - from, block.lines.size() - firstNew), layoutBytesPerTick,
                                   goal.deadline);
    }
    block.waiting = !complete;
    if (complete) {
        block.height = block.laidOutHeight + (isCode ? (block.lines.empty() ? 12 : 6) : 0);
        return;
    }
    // The rest of the paragraph is guessed at the height per byte of what is laid out so far.
    const uint64_t laidText = std::max<uint64_t>(block.laidOutTo, 1);
    const uint64_t rest = (length - block.laidOutTo) * uint64_t(std::max(block.laidOutHeight - top, 1)) / laidText;
    block.height = int(std::min<uint64_t>(uint64_t(block.laidOutHeight) + rest, uint64_t(INT32_MAX / 4)));
}

void RichTextEditor::relayout()
{
    relayoutUntil(RtLayoutClock::now() + layoutSlice, layoutWholeBytes);
}

void RichTextEditor::relayoutUntil(RtLayoutClock::time_point deadline, uint64_t wholeBytes)
{
    // Paragraphs that are not laid out within this time get estimated heights and are laid out by the
    // frames that follow, those in view first (RichTextEditorLayoutLater.cpp). A document of usual
    // length is laid out whole, however slow the computer.
    uint64_t laidOutBytes = 0;
    pendingLayouts = 0;
    pendingFrom = SIZE_MAX;
    int available = textWidth();
    fitHeight = fitImageHeight();
    layoutHeight = height;
    std::vector<RtLayoutBlock> old = std::move(blocks);
    blocks.clear();
    document.paragraphs().collectParagraphs(paragraphScratch);
    const std::size_t count = paragraphScratch.size();
    blocks.resize(count);
    std::vector<bool> reused(old.size(), false);
    texturedBlocks.clear();

    auto reusable = [&](std::ptrdiff_t j, const RtParagraph* paragraph) {
        return j >= 0 && std::size_t(j) < old.size() && !reused[std::size_t(j)] &&
               old[std::size_t(j)].key.get() == paragraph && old[std::size_t(j)].width == available &&
               old[std::size_t(j)].fitHeight == fitHeight;
    };
    // Blocks are looked for where the previous paragraph's block was found, then a few places around
    // it (a paragraph inserted or removed); only after repeated misses is every old block indexed.
    std::unordered_map<const RtParagraph*, std::size_t> oldIndex;
    bool indexed = false;
    int misses = 0;
    std::ptrdiff_t shift = 0;
    lastLaidOut = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RtParagraph* paragraph = paragraphScratch[i];
        std::ptrdiff_t j = std::ptrdiff_t(i) + shift;
        std::ptrdiff_t found = -1;
        for (std::ptrdiff_t step : {0, 1, -1, 2, -2}) {
            if (reusable(j + step, paragraph)) {
                found = j + step;
                break;
            }
        }
        if (found < 0 && ++misses > 3) {
            if (!indexed) {
                for (std::size_t k = 0; k < old.size(); ++k) {
                    oldIndex.emplace(old[k].key.get(), k);
                }
                indexed = true;
            }
            auto hit = oldIndex.find(paragraph);
            if (hit != oldIndex.end() && reusable(std::ptrdiff_t(hit->second), paragraph)) {
                found = std::ptrdiff_t(hit->second);
            }
        }
        RtLayoutBlock& block = blocks[i];
        if (found >= 0) {
            block = std::move(old[std::size_t(found)]);
            reused[std::size_t(found)] = true;
            if (block.texturedTo > block.texturedFrom || block.markerTexture) {
                texturedBlocks.push_back(i);
            }
            if (block.waiting) {
                pendingFrom = std::min(pendingFrom, i);
                ++pendingLayouts;
            }
            shift = found - std::ptrdiff_t(i);
        } else if (laidOutBytes < wholeBytes || RtLayoutClock::now() < deadline) {
            // A long paragraph is laid out as far as the time allows; the frames go on with it.
            beginParagraph(*paragraph, block, available);
            if (block.waiting) {
                const uint64_t owed = wholeBytes - std::min(laidOutBytes, wholeBytes);
                extendParagraph(*paragraph, block, RtLayoutGoal{0, 0, deadline, owed});
            }
            laidOutBytes += std::max<uint64_t>(block.laidOutTo, 1) + block.lines.size() * kRtLayoutLineWork;
            block.key = document.sharedParagraph(i);
            ++lastLaidOut;
            if (block.waiting) {
                pendingFrom = std::min(pendingFrom, i);
                ++pendingLayouts;
            }
        } else {
            estimateParagraph(*paragraph, block, available);
            block.key = document.sharedParagraph(i);
            pendingFrom = std::min(pendingFrom, i);
            ++pendingLayouts;
        }
    }
    placeBlocks();
    for (std::size_t k = 0; k < old.size(); ++k) {
        if (!reused[k]) {
            releaseBlockTextures(old[k]);
        }
    }
    updateListMarkers();
    needsLayout = false;
    clampScroll();
}
