// A range leaves the model as plain text or as a fragment (a small document of its own), and fragments
// and lines of plain text come back in. The paragraph at the insertion point keeps its kind and lists at
// both ends; only whole paragraphs in the middle of a fragment bring their own.
#include "richtext/RtDocument.h"

#include "richtext/RtText.h"

namespace {

// The part [s, e) of paragraph i that a range from `from` to `to` covers.
void PartInRange(const RtParagraph& paragraph, std::size_t i, RtPosition from, RtPosition to, uint64_t& s, uint64_t& e)
{
    // For a range from (2, 3) to (4, 1), paragraph 2 gives [3, length), paragraph 3 gives [0,
    // length) and paragraph 4 gives [0, 1). Within a single paragraph both offsets apply.
    s = i == from.paragraph ? from.offset : 0;
    e = i == to.paragraph ? to.offset : paragraph.length();
}

// Text for a code paragraph, which cannot hold spans: inline objects arrive there as their
// descriptions, not as U+FFFC.
std::string ContentText(const RtParagraph& paragraph)
{
    return paragraph.kind == RtParagraph::Code ? paragraph.code : spansDisplayText(paragraph.spans);
}

// A pasted paragraph joins the lists around it instead of claiming the stored list it was copied from.
RtParagraph PastedCopy(const RtParagraph& paragraph)
{
    RtParagraph copy = paragraph;
    // The list levels stay, so the nesting survives. Missing origins count as 0, the number of
    // levels made while editing.
    copy.listOrigins.clear();
    return copy;
}

} // namespace

std::string RtDocument::plainText(RtPosition from, RtPosition to) const
{
    orderedRange(from, to);
    std::string out;
    if (from == to) {
        return out;
    }
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        if (i > from.paragraph) {
            out += '\n';
        }
        const RtParagraph& paragraph = list[i];
        uint64_t s = 0;
        uint64_t e = 0;
        PartInRange(paragraph, i, from, to, s, e);
        // A block has length 1, so it counts only when both of its sides lie in the range. If the
        // range ends at offset 0 of a separator, the line feed before it is written but not the
        // dashes.
        const bool whole = s == 0 && e == 1;
        switch (paragraph.kind) {
        case RtParagraph::Separator:
            out += whole ? "----" : "";
            break;
        case RtParagraph::Object:
            out += whole ? paragraph.description : "";
            break;
        case RtParagraph::Code:
            // The comparison keeps the unsigned difference from wrapping round to a huge length.
            out += paragraph.code.substr(s, e > s ? e - s : 0);
            break;
        default:
            out += spansDisplayText(copySpans(paragraph.spans, s, e));
            break;
        }
    }
    return out;
}

// Unlike plainText, an empty range inside a text or code paragraph still yields one empty
// paragraph of that kind.
RtDocument RtDocument::copyRange(RtPosition from, RtPosition to) const
{
    orderedRange(from, to);
    std::vector<RtParagraph> copied;
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        uint64_t s = 0;
        uint64_t e = 0;
        PartInRange(paragraph, i, from, to, s, e);
        if (paragraph.isBlock()) {
            if (s == 0 && e == 1) {
                copied.push_back(paragraph);
            }
            continue;
        }
        // Starts from a full copy so that kind, lists and unknown keys come along, then narrows
        // the text alone.
        RtParagraph part = paragraph;
        if (paragraph.kind == RtParagraph::Code) {
            part.code = paragraph.code.substr(s, e > s ? e - s : 0);
        } else {
            part.spans = copySpans(paragraph.spans, s, e);
        }
        copied.push_back(std::move(part));
    }
    return RtDocument(std::move(copied));
}

// Returns the position just behind the inserted content.
RtPosition RtDocument::insertFragment(RtPosition pos, const RtDocument& pasted)
{
    // A copy shares the paragraphs, and keeps them apart from this document's changes should the
    // fragment be this very document.
    const RtDocument fragment = pasted;
    RtPosition p = clamp(pos);
    if (fragment.paragraphCount() == 0) {
        return p;
    }
    // A block has no text to insert into, so an empty paragraph is made before it (offset 0) or
    // after it (offset 1) and takes the content.
    if (list[p.paragraph].isBlock()) {
        const std::size_t at = p.offset == 0 ? p.paragraph : p.paragraph + 1;
        insertParagraph(at, RtParagraph());
        p = {at, 0};
    }
    const std::size_t count = fragment.paragraphCount();
    // A lone text or code paragraph flows into the target without a split, and its own kind and
    // lists are dropped.
    if (count == 1 && !fragment.paragraph(0).isBlock()) {
        const RtParagraph& only = fragment.paragraph(0);
        RtParagraph& target = list.edit(p.paragraph);
        if (target.kind == RtParagraph::Code) {
            const std::string text = ContentText(only);
            target.code.insert(p.offset, text);
            return {p.paragraph, p.offset + text.size()};
        }
        const std::vector<RtSpan> content = only.contentSpans();
        insertSpans(target.spans, p.offset, content);
        return {p.paragraph, p.offset + spansLength(content)};
    }
    splitAt(p);
    // From here on c is the last paragraph placed and c + 1 the tail of the split. With three text
    // pieces at paragraph 5, the first joins 5, the second becomes 6, and the tail, now 7, takes
    // the third.
    std::size_t c = p.paragraph;
    for (std::size_t k = 0; k < count; ++k) {
        const RtParagraph& piece = fragment.paragraph(k);
        if (k == 0 && !piece.isBlock()) {
            RtParagraph& head = list.edit(c);
            if (head.kind == RtParagraph::Code) {
                head.code += ContentText(piece);
            } else {
                insertSpans(head.spans, spansLength(head.spans), piece.contentSpans());
            }
        } else if (k > 0 && k + 1 == count && !piece.isBlock()) {
            RtParagraph& tail = list.edit(c + 1);
            uint64_t inserted = 0;
            if (tail.kind == RtParagraph::Code) {
                const std::string text = ContentText(piece);
                tail.code.insert(0, text);
                inserted = text.size();
            } else {
                const std::vector<RtSpan> content = piece.contentSpans();
                insertSpans(tail.spans, 0, content);
                inserted = spansLength(content);
            }
            return {c + 1, inserted};
        } else {
            // Blocks come here at any place in the fragment, even first or last, because they
            // cannot merge with the head or the tail.
            insertParagraph(c + 1, PastedCopy(piece));
            ++c;
        }
    }
    // Reached only when the last piece is a block; the position is then the start of the tail.
    return {c + 1, 0};
}

RtPosition RtDocument::insertPlainText(RtPosition pos, const std::string& text, const RtStyle& style)
{
    const std::string cleaned = cleanInsertedText(text);
    const RtPosition p = clamp(pos);
    // Code keeps line feeds as part of its text, so it needs no paragraphs of its own for them.
    if (list[p.paragraph].kind == RtParagraph::Code || cleaned.find('\n') == std::string::npos) {
        return insertText(p, cleaned, style);
    }
    RtStyle lineStyle = style;
    lineStyle.link.clear();
    lineStyle.documentDatabase.clear();
    lineStyle.document.clear();
    std::vector<RtParagraph> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = cleaned.find('\n', start);
        RtParagraph line;
        // "a\n\nb" gives three lines, the middle one empty. On the last line `end` is npos, which
        // takes the rest of the text.
        line.spans.push_back(
            RtSpan{cleaned.substr(start, end == std::string::npos ? end : end - start), lineStyle, {}, {}});
        // Drops the empty span of an empty line, as normal form has none.
        normalizeSpans(line.spans);
        lines.push_back(std::move(line));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // Text ending in a line feed has an empty last line, so the returned position is the start of
    // the split-off tail.
    return insertFragment(p, RtDocument(std::move(lines)));
}
