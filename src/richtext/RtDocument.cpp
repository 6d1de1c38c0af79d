// Construction, positions and character steps of the editing model. Positions are clamped to character
// boundaries outside inline objects; one step is one grapheme cluster of the paragraph's text.
#include "richtext/RtDocument.h"

#include "core/Utf8.h"
#include "richtext/RtText.h"

#include <algorithm>

RtDocument::RtDocument()
{
    list.push_back(RtParagraph());
}

RtDocument::RtDocument(std::vector<RtParagraph> paragraphs) : list(std::move(paragraphs))
{
    ensureNotEmpty();
}

void RtDocument::ensureNotEmpty()
{
    if (list.empty()) {
        list.push_back(RtParagraph());
    }
}

bool RtDocument::isEmpty() const
{
    return list.size() == 1 && list[0].kind == RtParagraph::Paragraph && list[0].length() == 0;
}

void RtDocument::restore(const RtSnapshot& state)
{
    list = state.paragraphs;
    ensureNotEmpty();
}

// Relies on the list never being empty, since `list.size() - 1` would wrap around otherwise. A
// paragraph index past the end gives the end of the document, whatever the offset; a block has
// just the offsets 0 (before it) and 1 (after it).
RtPosition RtDocument::clamp(RtPosition pos) const
{
    if (pos.paragraph >= list.size()) {
        const std::size_t last = list.size() - 1;
        return {last, list[last].length()};
    }
    const RtParagraph& p = list[pos.paragraph];
    if (p.isBlock()) {
        return {pos.paragraph, pos.offset == 0 ? 0u : 1u};
    }
    const uint64_t length = p.length();
    uint64_t o = std::min(pos.offset, length);
    if (p.kind == RtParagraph::Code) {
        return {pos.paragraph, Utf8CharacterStart(p.code, std::size_t(o))};
    }
    uint64_t start = 0;
    for (const RtSpan& span : p.spans) {
        const uint64_t end = start + span.text.size();
        // The test is strict, so an offset at a span's end passes on to the next span and is not
        // pulled back. With "ab" followed by an object of 3 bytes, offset 4 becomes 2, the
        // object's start, while 5 stays 5.
        if (o < end) {
            o = span.isObject() ? start : start + Utf8CharacterStart(span.text, std::size_t(o - start));
            break;
        }
        start = end;
    }
    return {pos.paragraph, o};
}

RtPosition RtDocument::endPosition() const
{
    const std::size_t last = list.size() - 1;
    return {last, list[last].length()};
}

// Crossing from the end of one paragraph to the start of the next is a step of its own, and so is
// passing over a block. At the end of the document the clamped position comes back, so a caller
// sees no progress there.
RtPosition RtDocument::nextPosition(RtPosition pos) const
{
    const RtPosition p = clamp(pos);
    const RtParagraph& paragraph = list[p.paragraph];
    if (paragraph.isBlock() && p.offset == 0) {
        return {p.paragraph, 1};
    }
    if (!paragraph.isBlock() && p.offset < paragraph.length()) {
        return {p.paragraph, nextGraphemeBoundary(paragraph.text(), p.offset)};
    }
    if (p.paragraph + 1 < list.size()) {
        return {p.paragraph + 1, 0};
    }
    return p;
}

RtPosition RtDocument::previousPosition(RtPosition pos) const
{
    const RtPosition p = clamp(pos);
    if (p.offset > 0) {
        const RtParagraph& paragraph = list[p.paragraph];
        if (paragraph.isBlock()) {
            return {p.paragraph, 0};
        }
        return {p.paragraph, previousGraphemeBoundary(paragraph.text(), p.offset)};
    }
    if (p.paragraph > 0) {
        return {p.paragraph - 1, list[p.paragraph - 1].length()};
    }
    return {0, 0};
}

void RtDocument::orderedRange(RtPosition& from, RtPosition& to) const
{
    // Clamping comes before the comparison because it can move either end, even to another
    // paragraph.
    from = clamp(from);
    to = clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
}
