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

void GuiTextCtrl::layoutText()
{
    ensureMetrics();
    glyphs.clear();
    int left = x + 5;
    int penX = left;
    int baseline = y + topInset() + ascender();
    int line = lineHeight();
    int wrapLimit = left + std::max(width - 22, 1);
    int mask = face && FT_Get_Char_Index(face, 0x2022) != 0 ? 0x2022 : '*';
    bool kerning = face && FT_HAS_KERNING(face);
    FT_UInt previous = 0;
    bool previousWhite = false;
    size_t lineStart = 0;
    // Where the current line may break: the glyph count and pen position after a blank or tab.
    int breakIndex = -1;
    int breakPenX = 0;
    std::vector<Uint32> codes;
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8(text, pos);
        pos += step.length;
        codes.push_back(step.codePoint);
    }
    std::vector<int> levels;
    const bool rightToLeft = !password && ShapeRightToLeft(codes, levels);
    const int pixelSize = face && face->size ? int(face->size->metrics.y_ppem) : 0;
    FT_Face previousFace = nullptr;
    for (const Uint32 code : codes) {
        int codepoint = password ? mask : int(code);
        if (!password && codepoint == '\t') {
            glyphs.push_back(Glyph{penX, baseline, 40, 9, nullptr, 0, 40});
            penX += 40;
            breakIndex = int(glyphs.size());
            breakPenX = penX;
            previous = 0;
            continue;
        }
        if (!password && codepoint == '\n') {
            glyphs.push_back(Glyph{penX, baseline, 0, 10});
            penX = left;
            baseline += line;
            lineStart = glyphs.size();
            breakIndex = -1;
            previous = 0;
            continue;
        }
        bool white = !password && codepoint == ' ';
        FT_UInt index = face ? FT_Get_Char_Index(face, FT_ULong(codepoint)) : 0;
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
        GlyphMetrics measured = fallback ? fallbackMetricsOf(fallback, index) : face ? metricsOf(index) : GlyphMetrics{};
        int advance = measured.advance;
        if (wrap && !white && penX + advance > wrapLimit) {
            if (breakIndex > int(lineStart)) {
                int shift = breakPenX - left;
                for (size_t i = size_t(breakIndex); i < glyphs.size(); ++i) {
                    glyphs[i].x -= shift;
                    glyphs[i].y += line;
                }
                penX -= shift;
                baseline += line;
                lineStart = size_t(breakIndex);
                breakIndex = -1;
            }
            if (penX + advance > wrapLimit && glyphs.size() > lineStart) {
                penX = left;
                baseline += line;
                lineStart = glyphs.size();
                breakIndex = -1;
            }
        }
        glyphs.push_back(Glyph{penX + measured.left, baseline, measured.width, codepoint, fallback, measured.left, advance});
        penX += advance;
        if (white) {
            breakIndex = int(glyphs.size());
            breakPenX = penX;
        }
        previous = index;
        previousFace = fallback;
        previousWhite = white;
    }
    if (rightToLeft) {
        orderRightToLeft(levels);
    }
    if (!password && !text.empty() && text.back() == '\n') {
        glyphs.push_back(Glyph{penX, baseline, 0, 32});
    }
    invalidate();
    if (multiLine) {
        updateScrollBars();
    }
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

void GuiTextCtrl::orderRightToLeft(const std::vector<int>& levels)
{
    // Glyph i stays character i for the caret and the selection; only the places change.
    for (size_t first = 0; first < glyphs.size() && first < levels.size();) {
        size_t last = first;
        while (last < glyphs.size() && last < levels.size() && glyphs[last].y == glyphs[first].y) {
            ++last;
        }
        const std::vector<int> lineLevels(levels.begin() + long(first), levels.begin() + long(last));
        if (std::any_of(lineLevels.begin(), lineLevels.end(), [](int level) { return level % 2 == 1; })) {
            int penX = glyphs[first].x - glyphs[first].left;
            for (size_t offset : DisplayOrder(lineLevels)) {
                Glyph& glyph = glyphs[first + offset];
                glyph.x = penX + glyph.left;
                penX += glyph.advance;
            }
        }
        first = last;
    }
}

int GuiTextCtrl::contentWidth() const
{
    int rightEnd = x;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        bool nextOnLine = i + 1 < glyphs.size() && glyphs[i + 1].y == glyphs[i].y;
        rightEnd = std::max(rightEnd, nextOnLine ? glyphs[i + 1].x : glyphs[i].x + std::max(glyphs[i].width, 1));
    }
    // The right inset mirrors the left one, so that a caret after the last character stays inside.
    return glyphs.empty() ? 0 : std::max(0, rightEnd - x + 5);
}

int GuiTextCtrl::contentHeight() const
{
    return glyphs.empty() ? 0 : std::max(0, lastBaseline() - descender() + 10 - y);
}

int GuiTextCtrl::lastBaseline() const
{
    int baseline = y + topInset() + ascender();
    for (const Glyph& glyph : glyphs) {
        baseline = std::max(baseline, glyph.y);
    }
    return baseline;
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
    if (cursor >= 0 && size_t(cursor) < glyphs.size()) {
        caretX = glyphs[size_t(cursor)].x;
        caretBaseline = glyphs[size_t(cursor)].y;
        return;
    }
    caretX = glyphs.back().x + glyphs.back().width;
    caretBaseline = glyphs.back().y;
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
    invalidate();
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
    for (size_t i = first; i < last; ++i) {
        bool nextOnLine = i + 1 < last;
        int middle = nextOnLine ? (glyphs[i].x + glyphs[i + 1].x) / 2 : glyphs[i].x + glyphs[i].width / 2;
        if (middle > px + scrollX) {
            return int(i);
        }
    }
    size_t lastOnLine = last - 1;
    bool stayBefore = glyphs[lastOnLine].codepoint == 10 || (wrap && last < glyphs.size());
    return std::min(int(lastOnLine) + (stayBefore ? 0 : 1), count);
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
