// Geometry over the editor's layout: where a position is drawn, which position or item lies under a
// point, vertical caret movement and scrolling. x values are relative to the text area (14 pixels in
// from the control's left edge), y values are document coordinates.
#include "richtext/RichTextEditor.h"

#include "richtext/RtEditorFonts.h"
#include "richtext/RtText.h"

#include <algorithm>

namespace {

int ItemPrefixWidth(const RtLayoutItem& item, uint64_t offset)
{
    if (item.isTab || item.isObject || item.image) {
        return offset > item.start ? item.width : 0;
    }
    std::size_t bytes = std::size_t(std::min<uint64_t>(offset - item.start, item.text.size()));
    return EditorTextWidth(item.font, item.text.data(), bytes);
}

// The width shown for the item's text up to a byte offset within it. Shaped on its own, a prefix of
// joined letters can be narrower than a shorter one (a ligature forms), so in right-to-left items the
// widest of the shorter prefixes counts: the caret never steps back against the reading.
int ShownPrefixWidth(const RtLayoutItem& item, uint64_t offset)
{
    if (offset <= item.start) {
        return 0;
    }
    if (offset >= item.end) {
        return item.width;
    }
    // Ligatures of right-to-left letters are Arabic ones (U+0600 on, the presentation forms).
    const auto joins = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0xD8 && byte <= 0xDB) || byte == 0xEF;
    };
    if (!item.rightToLeft || item.isTab || item.isObject || item.image ||
        std::none_of(item.text.begin(), item.text.end(), joins)) {
        return ItemPrefixWidth(item, offset);
    }
    const std::size_t bytes = std::size_t(offset - item.start);
    int widest = 0;
    for (std::size_t g = 0; g < bytes;) {
        g = std::min(std::max(nextGraphemeBoundary(item.text, g), g + 1), bytes);
        widest = std::max(widest, EditorTextWidth(item.font, item.text.data(), g));
    }
    return std::min(widest, item.width);
}

// Where an offset within the item (start ≤ offset ≤ end) is shown, from the line's left edge: a
// right-to-left item is read from its right edge.
int XInItem(const RtLayoutItem& item, uint64_t offset)
{
    const int prefix = ShownPrefixWidth(item, offset);
    return item.rightToLeft ? item.x + item.width - prefix : item.x + prefix;
}

} // namespace

std::size_t RichTextEditor::lineOfOffset(const RtLayoutBlock& block, uint64_t offset) const
{
    // Line ends never decrease, so the first line ending after the offset is found by bisection.
    const auto found = std::upper_bound(block.lines.begin(), block.lines.end(), offset,
                                        [](uint64_t value, const RtLayoutLine& line) { return value < line.end; });
    if (found != block.lines.end()) {
        return std::size_t(found - block.lines.begin());
    }
    return block.lines.empty() ? 0 : block.lines.size() - 1;
}

int RichTextEditor::xOfOffset(const RtLayoutLine& line, uint64_t offset) const
{
    if (line.items.empty()) {
        return 0;
    }
    for (std::size_t k = 0; k < line.items.size(); ++k) {
        const RtLayoutItem& item = line.items[k];
        bool last = k + 1 == line.items.size();
        if (item.start >= offset) {
            return XInItem(item, item.start);
        }
        if ((item.start < offset && offset < item.end) || (last && offset == item.end)) {
            return XInItem(item, offset);
        }
    }
    return XInItem(line.items.back(), line.items.back().end);
}

void RichTextEditor::xRangesOf(const RtLayoutLine& line, uint64_t from, uint64_t to,
                               std::vector<std::pair<int, int>>& ranges) const
{
    ranges.clear();
    for (const RtLayoutItem& item : line.items) {
        const uint64_t a = std::max(from, item.start);
        const uint64_t b = std::min(to, item.end);
        if (a >= b) {
            continue;
        }
        const int xa = XInItem(item, a);
        const int xb = XInItem(item, b);
        ranges.emplace_back(std::min(xa, xb), std::max(xa, xb));
    }
    // Pieces shown side by side make one band.
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (const auto& range : ranges) {
        if (kept > 0 && range.first <= ranges[kept - 1].second) {
            ranges[kept - 1].second = std::max(ranges[kept - 1].second, range.second);
        } else {
            ranges[kept++] = range;
        }
    }
    ranges.resize(kept);
}

bool RichTextEditor::caretRect(RtPosition pos, SDL_Rect& out)
{
    if (needsLayout) {
        relayout();
    }
    ensureLaidOutTo(std::size_t(pos.paragraph), pos.offset);
    if (pos.paragraph >= blocks.size() || blocks[pos.paragraph].lines.empty()) {
        return false;
    }
    const RtLayoutBlock& block = blocks[pos.paragraph];
    const RtParagraph& paragraph = document.paragraph(pos.paragraph);
    if (paragraph.isBlock()) {
        int end = paragraph.kind == RtParagraph::Object && !block.lines[0].items.empty()
                      ? block.objectWidth() + 2
                      : textWidth() - block.textX - 2;
        out = SDL_Rect{block.textX + (pos.offset == 0 ? -4 : end), block.y, 1, block.height};
        return true;
    }
    const RtLayoutLine& line = block.lines[lineOfOffset(block, pos.offset)];
    out = SDL_Rect{block.textX + xOfOffset(line, pos.offset), block.y + line.y, 1, line.height};
    return true;
}

uint64_t RichTextEditor::lineEndPosition(std::size_t b, std::size_t l) const
{
    const RtLayoutBlock& block = blocks[b];
    const RtLayoutLine& line = block.lines[l];
    if (line.hardBreak) {
        return line.end - 1;
    }
    // A block still waiting for its layout has more text after its last laid-out line.
    if ((l + 1 < block.lines.size() || block.waiting) && line.end > line.start) {
        const RtParagraph& paragraph = document.paragraph(b);
        if (paragraph.kind == RtParagraph::Code) {
            return line.end <= paragraph.code.size() && paragraph.code[std::size_t(line.end - 1)] == ' ' ? line.end - 1
                                                                                                         : line.end;
        }
        uint64_t offset = 0;
        for (const RtSpan& span : paragraph.spans) {
            const uint64_t spanEnd = offset + span.text.size();
            if (line.end <= spanEnd) {
                return !span.isObject() && span.text[std::size_t(line.end - 1 - offset)] == ' ' ? line.end - 1
                                                                                                : line.end;
            }
            offset = spanEnd;
        }
    }
    return line.end;
}

RtPosition RichTextEditor::positionInLine(std::size_t b, std::size_t l, int px) const
{
    const RtLayoutBlock& block = blocks[b];
    const RtParagraph& paragraph = document.paragraph(b);
    if (paragraph.isBlock()) {
        int end = paragraph.kind == RtParagraph::Object && !block.lines.empty() && !block.lines[0].items.empty()
                      ? block.objectWidth() + 2
                      : textWidth() - block.textX;
        return RtPosition{b, px >= end / 2 ? 1u : 0u};
    }
    const RtLayoutLine& line = block.lines[l];
    if (line.items.empty() || (px <= 0 && !line.rightToLeft && !line.items.front().rightToLeft)) {
        return RtPosition{b, line.start};
    }
    // The item under the point; left or right of every item, the outermost one there. Items are
    // placed side by side, in the order they are shown.
    const RtLayoutItem* under = nullptr;
    const RtLayoutItem* leftmost = &line.items.front();
    const RtLayoutItem* rightmost = &line.items.front();
    for (const RtLayoutItem& item : line.items) {
        if (px >= item.x && px < item.x + item.width) {
            under = &item;
            break;
        }
        leftmost = item.x < leftmost->x ? &item : leftmost;
        rightmost = item.x + item.width >= rightmost->x + rightmost->width ? &item : rightmost;
    }
    if (!under) {
        const RtLayoutItem& outer = px < leftmost->x ? *leftmost : *rightmost;
        // Past the end the line is read towards, the caret stays before a line break or a wrapped blank.
        const bool towardsEnd = (px < leftmost->x) == outer.rightToLeft;
        if (towardsEnd && outer.end >= line.end) {
            return RtPosition{b, lineEndPosition(b, l)};
        }
        return RtPosition{b, towardsEnd ? outer.end : outer.start};
    }
    const RtLayoutItem& item = *under;
    if (item.isTab || item.isObject || item.image) {
        const bool leftHalf = px < item.x + item.width / 2;
        return RtPosition{b, leftHalf != item.rightToLeft ? item.start : item.end};
    }
    // The distance from the edge the item is read from.
    int m = item.rightToLeft ? item.x + item.width - px : px - item.x;
    std::size_t previous = 0;
    int previousWidth = 0;
    std::size_t g = 0;
    while (g < item.text.size()) {
        g = nextGraphemeBoundary(item.text, g);
        int l2 = EditorTextWidth(item.font, item.text.data(), g);
        if (item.rightToLeft) {
            l2 = std::min(std::max(l2, previousWidth), item.width);
        }
        if (l2 >= m) {
            std::size_t chosen = l2 - m < m - previousWidth ? g : previous;
            return RtPosition{b, std::min(item.start + chosen, item.end)};
        }
        previous = g;
        previousWidth = l2;
    }
    return RtPosition{b, item.end};
}

RtPosition RichTextEditor::positionFromPoint(int px, int py)
{
    if (needsLayout) {
        relayout();
    }
    if (blocks.empty()) {
        return RtPosition{};
    }
    // Blocks are ordered by y: the first block reaching below the point is found by bisection, once
    // more when it was still waiting for its layout.
    const auto reachingBelow = [this, py] {
        return std::upper_bound(blocks.begin(), blocks.end(), py, [](int value, const RtLayoutBlock& block) {
            return value < block.y + block.height + block.spaceBelow;
        });
    };
    auto it = reachingBelow();
    if (it != blocks.end() && !isLaidOut(std::size_t(it - blocks.begin()))) {
        ensureLaidOutBelow(std::size_t(it - blocks.begin()), py - it->y + 1);
        it = reachingBelow();
        if (it != blocks.end()) {
            ensureLaidOutBelow(std::size_t(it - blocks.begin()), py - it->y + 1);
        }
    }
    if (it == blocks.end()) {
        return document.endPosition();
    }
    std::size_t b = std::size_t(it - blocks.begin());
    const RtLayoutBlock& block = *it;
    if (b == 0 && py < block.y) {
        return RtPosition{};
    }
    // The first line reaching below the point, by bisection; the last line when none does.
    const auto below =
        std::upper_bound(block.lines.begin(), block.lines.end(), py - block.y,
                         [](int value, const RtLayoutLine& line) { return value < line.y + line.height; });
    std::size_t l = std::size_t(below - block.lines.begin());
    if (l + 1 > block.lines.size()) {
        l = block.lines.empty() ? 0 : block.lines.size() - 1;
    }
    if (block.lines.empty()) {
        return RtPosition{b, 0};
    }
    return positionInLine(b, l, px - block.textX);
}

RtLayoutItem* RichTextEditor::itemAt(int px, int py)
{
    if (needsLayout) {
        relayout();
    }
    const auto reaching = [this, py] {
        return std::upper_bound(blocks.begin(), blocks.end(), py,
                                [](int value, const RtLayoutBlock& block) { return value < block.y + block.height; });
    };
    auto it = reaching();
    if (it != blocks.end() && !isLaidOut(std::size_t(it - blocks.begin()))) {
        ensureLaidOutBelow(std::size_t(it - blocks.begin()), py - it->y + 1);
        it = reaching();
    }
    if (it == blocks.end() || py < it->y || (!isLaidOut(std::size_t(it - blocks.begin())) && it->lines.empty())) {
        return nullptr;
    }
    RtLayoutBlock& block = *it;
    px -= block.textX;
    const RtParagraph& paragraph = document.paragraph(std::size_t(it - blocks.begin()));
    if (paragraph.kind == RtParagraph::Object) {
        if (block.lines.empty() || block.lines[0].items.empty()) {
            return nullptr;
        }
        RtLayoutItem& item = block.lines[0].items[0];
        return px >= 0 && px < item.width + (item.image ? 0 : 16) ? &item : nullptr;
    }
    for (RtLayoutLine& line : block.lines) {
        if (py >= block.y + line.y && py < block.y + line.y + line.height) {
            for (RtLayoutItem& item : line.items) {
                if (px >= item.x && px < item.x + item.width) {
                    return &item;
                }
            }
        }
    }
    return nullptr;
}

std::string RichTextEditor::objectAtPoint(int px, int py)
{
    if (needsLayout) {
        return {};
    }
    RtLayoutItem* item = itemAt(px - x - 14, py + scrollY - y);
    return item ? item->objectJson : std::string();
}

void RichTextEditor::moveCaretByLines(int lines, bool extend)
{
    SDL_Rect rect;
    if (!caretRect(caret, rect)) {
        return;
    }
    if (preferredX < 0) {
        preferredX = rect.x;
    }
    std::size_t b = std::size_t(caret.paragraph);
    std::size_t l = document.paragraph(b).isBlock() ? 0 : lineOfOffset(blocks[b], caret.offset);
    RtPosition target;
    bool done = false;
    for (int step = 0; step < std::abs(lines) && !done; ++step) {
        if (lines < 0) {
            if (l == 0 && b == 0) {
                target = RtPosition{};
                done = true;
            } else if (l == 0) {
                --b;
                ensureLaidOut(b);
                l = blocks[b].lines.empty() ? 0 : blocks[b].lines.size() - 1;
            } else {
                --l;
            }
        } else {
            ++l;
            // A paragraph laid out part way has its next line laid out now.
            if (l >= blocks[b].lines.size() && !isLaidOut(b) && !blocks[b].lines.empty()) {
                ensureLaidOutTo(b, blocks[b].lines.back().end);
            }
            if (l >= blocks[b].lines.size()) {
                if (b + 1 >= blocks.size()) {
                    target = document.endPosition();
                    done = true;
                } else {
                    ++b;
                    ensureLaidOutTo(b, 0);
                    l = 0;
                }
            }
        }
    }
    if (!done) {
        target = positionInLine(b, l, preferredX - blocks[b].textX);
    }
    int keep = preferredX;
    moveCaret(target, extend);
    preferredX = keep;
}

void RichTextEditor::ensureCaretVisible()
{
    SDL_Rect rect;
    if (!caretRect(caret, rect)) {
        return;
    }
    int target = scrollY;
    if (rect.y < scrollY) {
        target = rect.y - 4;
    } else if (rect.y + rect.h > scrollY + height) {
        target = rect.y + rect.h - height + 4;
    }
    scrollY = std::max(0, std::min(target, contentHeight - height));
}

void RichTextEditor::clampScroll()
{
    scrollY = std::max(0, std::min(scrollY, contentHeight - height));
}
