// The text field's geometry: face metrics, the glyph layout with kerning, tabs and word wrap, the
// content size and scroll bars, keeping the caret in view, and finding characters and words at a
// point. Positions are window coordinates before scrolling.
#include "gui/GuiTextCtrl.h"

#include "gui/BidiText.h"
#include "gui/FaceFallback.h"

#include <algorithm>
#include <cstring>

namespace zumbra {

int GuiTextCtrl::ascender() const
{
    return face && face->size ? int(face->size->metrics.ascender >> 6) : 0;
}

int GuiTextCtrl::descender() const
{
    return face && face->size ? int(face->size->metrics.descender >> 6) : 0;
}

int GuiTextCtrl::lineHeight() const
{
    return face && face->size ? int(face->size->metrics.height >> 6) : 0;
}

int GuiTextCtrl::topInset() const
{
    return multiLine ? 5 : (height - descent + ascent) / 2 - ascender() + 3;
}

int GuiTextCtrl::floorToLine(int value) const
{
    int line = lineHeight();
    return line > 0 ? value / line * line : value;
}

void GuiTextCtrl::ensureMetrics()
{
    if (!face || !face->size) {
        return;
    }
    int ppem = face->size->metrics.y_ppem;
    if (face == metricsFace && ppem == metricsPpem) {
        return;
    }
    metricsFace = face;
    metricsPpem = ppem;
    glyphMetrics.clear();
    glyphIndices.clear();
    glyphBitmaps.clear();
    fallbackMetrics.clear();
    fallbackBitmaps.clear();
    ascent = 0;
    descent = 0;
    for (char c : std::string("Hbdkl")) {
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) == 0) {
            ascent = std::max(ascent, face->glyph->bitmap_top);
        }
    }
    for (char c : std::string("gjpqy")) {
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) == 0) {
            descent = std::max(descent, int(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
        }
    }
    if (ascent < 1) {
        ascent = ascender() * 3 / 4;
    }
    if (descent < 1) {
        descent = -descender();
    }
}

namespace {

// Characters in text[from, to), counted by the decoder the rest of the field steps with, so that a
// stray byte is one character here too.
size_t CharactersIn(const std::string& text, size_t from, size_t to)
{
    return Utf8Length(std::string_view(text).substr(from, to - from));
}

// Shapes and levels each paragraph (the text between line breaks) on its own, as the bidirectional
// algorithm wants and as a layout of only the changed lines sees it. `rightToLeft` tells each
// character's paragraph direction. False when no paragraph has right-to-left letters.
bool ShapeParagraphs(std::vector<Uint32>& codes, std::vector<int>& levels, std::vector<bool>& rightToLeft)
{
    levels.assign(codes.size(), 0);
    rightToLeft.assign(codes.size(), false);
    bool any = false;
    for (size_t first = 0; first < codes.size();) {
        size_t last = first;
        while (last < codes.size() && codes[last] != '\n') {
            ++last;
        }
        // The line break belongs to its paragraph, at the paragraph's level.
        const size_t stop = std::min(last + 1, codes.size());
        if (std::none_of(codes.begin() + long(first), codes.begin() + long(stop), IsRightToLeftLetter)) {
            first = stop;
            continue;
        }
        std::vector<Uint32> paragraph(codes.begin() + long(first), codes.begin() + long(stop));
        std::vector<int> paragraphLevels;
        bool paragraphRtl = false;
        if (ShapeRightToLeft(paragraph, paragraphLevels, &paragraphRtl)) {
            any = true;
            std::copy(paragraph.begin(), paragraph.end(), codes.begin() + long(first));
            std::copy(paragraphLevels.begin(), paragraphLevels.end(), levels.begin() + long(first));
            std::fill(rightToLeft.begin() + long(first), rightToLeft.begin() + long(stop), paragraphRtl);
        }
        first = stop;
    }
    return any;
}

} // namespace

int GuiTextCtrl::layOutBytes(size_t from, size_t to, int baseline, std::vector<Glyph>& out)
{
    int left = x + 5;
    int penX = left;
    int line = lineHeight();
    int wrapLimit = left + std::max(width - 22, 1);
    int mask = face && FT_Get_Char_Index(face, 0x2022) != 0 ? 0x2022 : '*';
    bool kerning = face && FT_HAS_KERNING(face);
    FT_UInt previous = 0;
    bool previousWhite = false;
    const size_t firstGlyph = out.size();
    size_t lineStart = firstGlyph;
    // Where the current line may break: the glyph count and pen position after a blank or tab.
    int breakIndex = -1;
    int breakPenX = 0;
    std::vector<Uint32> codes;
    for (size_t pos = from; pos < to;) {
        const Utf8Step step = DecodeUtf8(text, pos);
        pos += step.length;
        // A password's characters are all drawn as the mask: they are not copied.
        codes.push_back(password ? 0 : step.codePoint);
    }
    std::vector<int> levels;
    std::vector<bool> paragraphRtl;
    const bool rightToLeft = !password && ShapeParagraphs(codes, levels, paragraphRtl);
    const int pixelSize = face && face->size ? int(face->size->metrics.y_ppem) : 0;
    FT_Face previousFace = nullptr;
    for (const Uint32 code : codes) {
        int codepoint = password ? mask : int(code);
        if (!password && codepoint == '\t') {
            out.push_back(Glyph{penX, baseline, 40, 9, nullptr, 0, 40});
            penX += 40;
            breakIndex = int(out.size());
            breakPenX = penX;
            previous = 0;
            continue;
        }
        if (!password && codepoint == '\n') {
            out.push_back(Glyph{penX, baseline, 0, 10});
            penX = left;
            baseline += line;
            lineStart = out.size();
            breakIndex = -1;
            previous = 0;
            continue;
        }
        bool white = !password && codepoint == ' ';
        FT_UInt index = face ? glyphIndexOf(codepoint) : 0;
        FT_Face fallback = nullptr;
        if (index == 0 && face && codepoint >= 0x80) {
            fallback = FallbackFaceFor(FT_ULong(codepoint), pixelSize);
            index = fallback ? FT_Get_Char_Index(fallback, FT_ULong(codepoint)) : 0;
        }
        if (previous != 0 && kerning && !white && !previousWhite && !fallback && !previousFace) {
            FT_Vector delta{0, 0};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
            penX += int(delta.x >> 6);
        }
        GlyphMetrics measured = fallback ? fallbackMetricsOf(fallback, index)
                                : face   ? metricsOf(index)
                                         : GlyphMetrics{};
        int advance = measured.advance;
        if (wrap && !white && penX + advance > wrapLimit) {
            if (breakIndex > int(lineStart)) {
                int shift = breakPenX - left;
                for (size_t i = size_t(breakIndex); i < out.size(); ++i) {
                    out[i].x -= shift;
                    out[i].y += line;
                }
                penX -= shift;
                baseline += line;
                lineStart = size_t(breakIndex);
                breakIndex = -1;
            }
            if (penX + advance > wrapLimit && out.size() > lineStart) {
                penX = left;
                baseline += line;
                lineStart = out.size();
                breakIndex = -1;
            }
        }
        out.push_back(
            Glyph{penX + measured.left, baseline, measured.width, codepoint, fallback, measured.left, advance});
        penX += advance;
        if (white) {
            breakIndex = int(out.size());
            breakPenX = penX;
        }
        previous = index;
        previousFace = fallback;
        previousWhite = white;
    }
    placeLines(codes, rightToLeft ? &levels : nullptr, paragraphRtl, out, firstGlyph);
    return baseline;
}

bool GuiTextCtrl::layOutChange()
{
    const LayoutKey key{x, y, width, height, face, metricsPpem, password, wrap};
    if (!(key == laidOutKey) || password || glyphs.empty() || laidOutText.empty() || text.empty()) {
        return false;
    }
    // The bytes both texts share at the front and at the back; the change lies between.
    const std::string& old = laidOutText;
    const size_t shorter = std::min(old.size(), text.size());
    const size_t prefix =
        size_t(std::mismatch(old.begin(), old.begin() + std::ptrdiff_t(shorter), text.begin()).first - old.begin());
    size_t suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
        ++suffix;
    }
    // Lines start afresh after a line break: the lines from the one the change starts in to the line
    // break after it are laid out again, the glyphs after that break move down or up as a whole.
    const size_t lineBreakBefore = prefix == 0 ? std::string::npos : text.rfind('\n', prefix - 1);
    const size_t from = lineBreakBefore == std::string::npos ? 0 : lineBreakBefore + 1;
    const size_t changedEnd = text.size() - suffix;
    const size_t lineBreakAfter = text.find('\n', changedEnd);
    const size_t to = lineBreakAfter == std::string::npos ? text.size() : lineBreakAfter + 1;
    const size_t oldTo = to - text.size() + old.size();
    std::vector<Glyph>& oldGlyphs = glyphs;
    // The glyph standing for a last line after a final line break is made again below.
    if (!old.empty() && old.back() == '\n' && !oldGlyphs.empty()) {
        oldGlyphs.pop_back();
    }
    const size_t firstIndex = CharactersIn(text, 0, from);
    const size_t oldAfterIndex = firstIndex + CharactersIn(old, from, oldTo);
    if (firstIndex > oldGlyphs.size() || oldAfterIndex > oldGlyphs.size()) {
        return false;
    }
    const int firstBaseline = firstIndex < oldGlyphs.size() ? oldGlyphs[firstIndex].y
                              : firstIndex == 0             ? y + topInset() + ascender()
                                                            : oldGlyphs[firstIndex - 1].y + lineHeight();
    std::vector<Glyph> changed;
    const int nextBaseline = layOutBytes(from, to, firstBaseline, changed);
    const int shift = oldAfterIndex < oldGlyphs.size() ? nextBaseline - oldGlyphs[oldAfterIndex].y : 0;
    for (size_t i = oldAfterIndex; i < oldGlyphs.size(); ++i) {
        oldGlyphs[i].y += shift;
    }
    oldGlyphs.erase(oldGlyphs.begin() + std::ptrdiff_t(firstIndex), oldGlyphs.begin() + std::ptrdiff_t(oldAfterIndex));
    oldGlyphs.insert(oldGlyphs.begin() + std::ptrdiff_t(firstIndex), changed.begin(), changed.end());
    return true;
}

void GuiTextCtrl::layoutText()
{
    ensureMetrics();
    // A change of a few characters lays out only the lines it touches (the user types into texts of
    // thousands of characters); anything else lays out the whole text.
    if (!layOutChange()) {
        glyphs.clear();
        layOutBytes(0, text.size(), y + topInset() + ascender(), glyphs);
    }
    if (!password && !text.empty() && text.back() == '\n') {
        const int baseline = glyphs.empty() ? y + topInset() + ascender() : glyphs.back().y + lineHeight();
        glyphs.push_back(Glyph{x + 5, baseline, 0, 32});
    }
    // Only a password's own buffer holds it (the incremental layout is never used for one).
    laidOutText = password ? std::string() : text;
    laidOutKey = LayoutKey{x, y, width, height, face, metricsPpem, password, wrap};
    measureContent();
    repaint();
    if (multiLine) {
        updateScrollBars();
    }
}

void GuiTextCtrl::measureContent()
{
    int rightEnd = x;
    int baseline = y + topInset() + ascender();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        bool nextOnLine = i + 1 < glyphs.size() && glyphs[i + 1].y == glyphs[i].y;
        rightEnd = std::max(rightEnd, nextOnLine ? glyphs[i + 1].x : glyphs[i].x + std::max(glyphs[i].width, 1));
        // In a line put in display order the next character may stand further left: the cell counts too.
        rightEnd = std::max(rightEnd, glyphs[i].cellRight());
        baseline = std::max(baseline, glyphs[i].y);
    }
    // The right inset mirrors the left one, so that a caret after the last character stays inside.
    measuredWidth = glyphs.empty() ? 0 : std::max(0, rightEnd - x + 5);
    measuredLastBaseline = baseline;
}

FT_UInt GuiTextCtrl::glyphIndexOf(int codepoint)
{
    auto found = glyphIndices.find(codepoint);
    if (found != glyphIndices.end()) {
        return found->second;
    }
    return glyphIndices.emplace(codepoint, FT_Get_Char_Index(face, FT_ULong(codepoint))).first->second;
}

namespace {

// Advance, drawn width and bitmap offset; a glyph that cannot be loaded takes no room.
void MeasureGlyph(FT_Face face, FT_UInt glyphIndex, int& advance, int& width, int& left)
{
    advance = 0;
    width = 0;
    left = 0;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_RENDER) == 0) {
        advance = int(face->glyph->advance.x >> 6);
        width = std::max(advance, int(face->glyph->bitmap.width));
        left = face->glyph->bitmap_left;
    }
}

} // namespace

const GuiTextCtrl::GlyphMetrics& GuiTextCtrl::metricsOf(FT_UInt glyphIndex)
{
    auto found = glyphMetrics.find(glyphIndex);
    if (found != glyphMetrics.end()) {
        return found->second;
    }
    GlyphMetrics measured;
    MeasureGlyph(face, glyphIndex, measured.advance, measured.width, measured.left);
    return glyphMetrics.emplace(glyphIndex, measured).first->second;
}

const GuiTextCtrl::GlyphMetrics& GuiTextCtrl::fallbackMetricsOf(FT_Face fallback, FT_UInt glyphIndex)
{
    auto found = fallbackMetrics.find({fallback, glyphIndex});
    if (found != fallbackMetrics.end()) {
        return found->second;
    }
    GlyphMetrics measured;
    MeasureGlyph(fallback, glyphIndex, measured.advance, measured.width, measured.left);
    return fallbackMetrics.emplace(std::make_pair(fallback, glyphIndex), measured).first->second;
}

void GuiTextCtrl::placeLines(const std::vector<Uint32>& codes, const std::vector<int>* levels,
                             const std::vector<bool>& paragraphRtl, std::vector<Glyph>& laidOut, size_t offset)
{
    // Glyph i stays character i for the caret and the selection; only the places change. The glyphs
    // from offset on are the characters the codes and levels belong to.
    const size_t end = std::min(laidOut.size(), offset + codes.size());
    std::vector<size_t> shown;
    for (size_t first = offset; first < end;) {
        size_t last = first;
        while (last < end && laidOut[last].y == laidOut[first].y) {
            ++last;
        }
        shown.resize(last - first);
        for (size_t i = 0; i < shown.size(); ++i) {
            shown[i] = i;
        }
        const size_t at = first - offset;
        if (levels) {
            std::vector<int> lineLevels(levels->begin() + long(at), levels->begin() + long(at + shown.size()));
            const bool lineRtl = paragraphRtl[at];
            if (lineRtl ||
                std::any_of(lineLevels.begin(), lineLevels.end(), [](int level) { return level % 2 == 1; })) {
                const std::vector<Uint32> lineCodes(codes.begin() + long(at), codes.begin() + long(at + shown.size()));
                shown = LineDisplayOrder(lineCodes, lineLevels, lineRtl);
                int penX = laidOut[first].x - laidOut[first].left;
                for (size_t place : shown) {
                    Glyph& glyph = laidOut[first + place];
                    glyph.x = penX + glyph.left;
                    glyph.rightToLeft = lineLevels[place] % 2 == 1;
                    penX += glyph.advance;
                }
            }
        }
        // Each glyph's cell reaches to the cell of the glyph shown right of it, kerning included.
        for (size_t k = 0; k < shown.size(); ++k) {
            Glyph& glyph = laidOut[first + shown[k]];
            const int pen = glyph.x - glyph.left;
            glyph.span = k + 1 < shown.size()
                             ? std::max(0, laidOut[first + shown[k + 1]].x - laidOut[first + shown[k + 1]].left - pen)
                             : glyph.advance;
        }
        first = last;
    }
}

int GuiTextCtrl::contentWidth() const
{
    return measuredWidth;
}

int GuiTextCtrl::contentHeight() const
{
    return glyphs.empty() ? 0 : std::max(0, lastBaseline() - descender() + 10 - y);
}

int GuiTextCtrl::lastBaseline() const
{
    return measuredLastBaseline;
}

int GuiTextCtrl::largestScrollY() const
{
    return floorToLine(std::max(0, contentHeight() - textAreaHeight()));
}

int GuiTextCtrl::largestScrollX() const
{
    return wrap ? 0 : std::max(0, contentWidth() - textAreaWidth());
}

void GuiTextCtrl::clampScroll()
{
    scrollY = std::clamp(scrollY, 0, largestScrollY());
    scrollX = std::clamp(scrollX, 0, largestScrollX());
}

void GuiTextCtrl::updateScrollBars()
{
    if (!multiLine) {
        vScroll.visible = false;
        hScroll.visible = false;
        clampScroll();
        return;
    }
    int contentW = contentWidth();
    int contentH = contentHeight();
    bool vertical = contentH > height;
    bool horizontal = contentW > width;
    vScroll.visible = contentH > height - (horizontal ? kBarThickness : 0);
    hScroll.visible = !wrap && contentW > width - (vertical ? kBarThickness : 0);
    clampScroll();
    int areaW = textAreaWidth();
    int areaH = textAreaHeight();
    if (vScroll.visible) {
        vScroll.update(x + areaW, y, kBarThickness, areaH, contentH, areaH, scrollY, largestScrollY());
    } else {
        vScroll.dragging = false;
    }
    if (hScroll.visible) {
        hScroll.update(x, y + areaH, areaW, kBarThickness, contentW, areaW, scrollX, -1);
    } else {
        hScroll.dragging = false;
    }
}

void GuiTextCtrl::caretPoint(int& caretX, int& caretBaseline) const
{
    if (glyphs.empty()) {
        caretX = x + 5;
        caretBaseline = y + topInset() + ascender();
        return;
    }
    caretX = caretXOf(cursor);
    caretBaseline = size_t(cursor) < glyphs.size() ? glyphs[size_t(cursor)].y : glyphs.back().y;
}

int GuiTextCtrl::caretXOf(int index) const
{
    if (glyphs.empty()) {
        return x + 5;
    }
    // Before a character the caret stands where it begins to be read; past the last one, where that ends.
    if (index >= 0 && size_t(index) < glyphs.size()) {
        return glyphs[size_t(index)].leadingEdge();
    }
    return glyphs.back().trailingEdge();
}

void GuiTextCtrl::keepCaretVisible()
{
    int line = lineHeight();
    if (glyphs.empty() || line < 1) {
        return;
    }
    int caretX = 0;
    int caretBaseline = 0;
    caretPoint(caretX, caretBaseline);
    int verticalBar = vScroll.visible ? kBarThickness : 0;
    int horizontalBar = hScroll.visible ? kBarThickness : 0;
    if (caretX - scrollX < x + 20) {
        scrollX = std::max(0, caretX - (x + 20));
    } else if (caretX - scrollX > x + width - 20 - verticalBar) {
        scrollX = std::max(0, caretX - (x + width - 20 - verticalBar));
    }
    int lineTop = caretBaseline - ascender() - 3;
    if (lineTop - scrollY < y + 20) {
        scrollY = std::max(0, lineTop - (y + 20));
    } else if (lineTop + line - scrollY > y + height - 20 - horizontalBar) {
        scrollY = std::max(0, lineTop + line - (y + height - 20 - horizontalBar));
    }
    scrollY = floorToLine(scrollY);
    if (wrap) {
        scrollX = 0;
    }
    clampScroll();
    repaint();
    if (multiLine) {
        updateScrollBars();
    }
}

int GuiTextCtrl::indexAt(int px, int py) const
{
    int count = characterCount();
    if (glyphs.empty()) {
        return count;
    }
    int lineBaseline = glyphs.front().y;
    if (multiLine) {
        bool found = false;
        int line = lineHeight();
        for (const Glyph& glyph : glyphs) {
            int top = glyph.y - ascender() - 3;
            if (top <= py + scrollY && py + scrollY <= top + line) {
                lineBaseline = glyph.y;
                found = true;
                break;
            }
        }
        if (!found) {
            return count;
        }
    }
    size_t first = 0;
    while (first < glyphs.size() && glyphs[first].y != lineBaseline) {
        ++first;
    }
    size_t last = first;
    while (last < glyphs.size() && glyphs[last].y == lineBaseline) {
        ++last;
    }
    // The glyph whose cell holds the point, or past either end of the line the outermost one; its half
    // nearer the point gives the offset on that side of the character.
    const int target = px + scrollX;
    size_t hit = first;
    size_t leftmost = first;
    size_t rightmost = first;
    bool found = false;
    for (size_t i = first; i < last; ++i) {
        const Glyph& glyph = glyphs[i];
        if (glyph.span > 0 && glyph.cellLeft() <= target && target < glyph.cellRight()) {
            hit = i;
            found = true;
            break;
        }
        leftmost = glyph.cellLeft() < glyphs[leftmost].cellLeft() ? i : leftmost;
        rightmost = glyph.cellRight() >= glyphs[rightmost].cellRight() ? i : rightmost;
    }
    bool leftHalf = false;
    if (found) {
        leftHalf = target < glyphs[hit].cellLeft() + glyphs[hit].span / 2;
    } else if (target < glyphs[leftmost].cellLeft() + glyphs[leftmost].span / 2) {
        hit = leftmost;
        leftHalf = true;
    } else {
        hit = rightmost;
    }
    int index = int(hit) + (leftHalf == glyphs[hit].rightToLeft ? 1 : 0);
    size_t lastOnLine = last - 1;
    bool stayBefore = glyphs[lastOnLine].codepoint == 10 || (wrap && last < glyphs.size());
    if (stayBefore && index > int(lastOnLine)) {
        index = int(lastOnLine);
    }
    return std::min(index, count);
}

namespace {

bool IsWordSeparator(int codepoint)
{
    return codepoint < 64 && (codepoint < 32 || (codepoint != 0 && std::strchr(" !\"'(),-.:;?", codepoint)));
}

} // namespace

std::pair<int, int> GuiTextCtrl::wordBoundsAt(int index) const
{
    if (glyphs.empty() || index < 0) {
        return {0, 0};
    }
    int clamped = std::min(index, int(glyphs.size()) - 1);
    int c = clamped;
    while (IsWordSeparator(glyphs[size_t(c)].codepoint) && c > 0) {
        --c;
    }
    if (c == 0 && IsWordSeparator(glyphs[0].codepoint)) {
        return {clamped, clamped};
    }
    int start = c;
    while (start > 0 && !IsWordSeparator(glyphs[size_t(start) - 1].codepoint)) {
        --start;
    }
    int stop = c + 1;
    while (stop < int(glyphs.size()) && !IsWordSeparator(glyphs[size_t(stop)].codepoint)) {
        ++stop;
    }
    return {start, stop};
}

} // namespace zumbra
