// Character formatting over the text spans of paragraphs and headings, links, and the paragraph kinds
// and list levels of whole paragraphs. Paragraphs that a command leaves as they were are not written, so
// they stay shared with the undo states.
#include "richtext/RtDocument.h"

#include <algorithm>

namespace {

bool FlagOf(const RtStyle& style, RtDocument::Flag flag)
{
    switch (flag) {
    case RtDocument::Bold:
        return style.bold;
    case RtDocument::Italic:
        return style.italic;
    case RtDocument::Underline:
        return style.underline;
    case RtDocument::Code:
        return style.code;
    }
    return false;
}

void SetFlag(RtStyle& style, RtDocument::Flag flag, bool value)
{
    switch (flag) {
    case RtDocument::Bold:
        style.bold = value;
        break;
    case RtDocument::Italic:
        style.italic = value;
        break;
    case RtDocument::Underline:
        style.underline = value;
        break;
    case RtDocument::Code:
        style.code = value;
        break;
    }
}

// Two styles without any link also compare equal, so callers check for a link separately.
bool SameLinkTarget(const RtStyle& a, const RtStyle& b)
{
    return a.link == b.link && a.documentDatabase == b.documentDatabase && a.document == b.document;
}

void ClearLink(RtStyle& style)
{
    style.link.clear();
    style.documentDatabase.clear();
    style.document.clear();
}

// The spans on either side of an offset: the one ending at or running over it, and the one starting at
// or running over it. Either is null when there is none.
void SpansAround(const std::vector<RtSpan>& spans, uint64_t offset, const RtSpan** before, const RtSpan** after)
{
    *before = nullptr;
    *after = nullptr;
    // With spans of 3 and 2 bytes, offset 1 gives the first span for both sides, offset 3 the
    // first and the second, offset 0 no span before and offset 5 none after.
    uint64_t start = 0;
    for (const RtSpan& span : spans) {
        const uint64_t end = start + span.text.size();
        if (*before == nullptr && start < offset && offset <= end) {
            *before = &span;
        }
        if (*after == nullptr && start <= offset && offset < end) {
            *after = &span;
        }
        start = end;
    }
}

} // namespace

RtStyle RtDocument::styleAt(RtPosition pos) const
{
    const RtPosition p = clamp(pos);
    const RtParagraph& paragraph = list[p.paragraph];
    if (!paragraph.isText() || paragraph.spans.empty()) {
        return {};
    }
    const RtSpan* before = nullptr;
    const RtSpan* after = nullptr;
    SpansAround(paragraph.spans, p.offset, &before, &after);
    // Typing carries on the style to the left of the caret; only at the start of a paragraph does
    // the span to the right decide.
    const RtSpan* chosen = before != nullptr ? before : after;
    if (chosen == nullptr) {
        return {};
    }
    RtStyle style = chosen->style;
    // Typing at a link's edge must not lengthen it; only typing strictly inside does.
    const bool insideLink = chosen == before && after != nullptr && SameLinkTarget(after->style, style);
    // The link stays within one span, where both sides are the same span, and between two spans
    // with one target, such as the bold and plain parts of one link. At the start of a paragraph
    // the style comes from the span after, so its link is dropped.
    if (style.hasLink() && !insideLink) {
        ClearLink(style);
    }
    return style;
}

// A range has the flag only if the text spans it touches have it without exception. Code, blocks
// and inline objects are passed over, and a bare caret is answered by the style that typing would
// take there.
bool RtDocument::hasFlag(RtPosition from, RtPosition to, Flag flag) const
{
    orderedRange(from, to);
    if (from == to) {
        return FlagOf(styleAt(from), flag);
    }
    bool looked = false;
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        if (!paragraph.isText()) {
            continue;
        }
        const uint64_t s = i == from.paragraph ? from.offset : 0;
        const uint64_t e = i == to.paragraph ? to.offset : paragraph.length();
        uint64_t start = 0;
        for (const RtSpan& span : paragraph.spans) {
            const uint64_t end = start + span.text.size();
            // Touching ends do not overlap: a span over bytes 3 to 5 is not part of a range
            // starting at 5.
            if (start < e && end > s && !span.isObject()) {
                if (!FlagOf(span.style, flag)) {
                    return false;
                }
                looked = true;
            }
            start = end;
        }
    }
    // Stays false when the range held no text span, so toggleFlag then asks to set the flag rather
    // than to clear it.
    return looked;
}

void RtDocument::applyStyle(RtPosition from, RtPosition to, StyleChange change, Flag flag, bool value,
                            const std::string& url)
{
    orderedRange(from, to);
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        if (!list[i].isText()) {
            continue;
        }
        const uint64_t s = i == from.paragraph ? from.offset : 0;
        const uint64_t e = i == to.paragraph ? to.offset : list[i].length();
        // An empty share, as when the range ends at offset 0 of its last paragraph, is skipped
        // before list.edit, which leaves that paragraph shared.
        if (s >= e) {
            continue;
        }
        RtParagraph& paragraph = list.edit(i);
        splitSpansAt(paragraph.spans, e);
        const std::size_t first = splitSpansAt(paragraph.spans, s);
        // The index of the end is taken again after the split at the start, which can add a span
        // ahead of it. For "abcdef" with the range 2 to 4 the spans become "ab", "cd" and "ef",
        // `first` is 1, `last` is 2, and only "cd" is changed.
        const std::size_t last = splitSpansAt(paragraph.spans, e);
        for (std::size_t k = first; k < last; ++k) {
            RtSpan& span = paragraph.spans[k];
            if (span.isObject()) {
                continue;
            }
            switch (change) {
            case StyleChange::SetFlag:
                SetFlag(span.style, flag, value);
                break;
            case StyleChange::SetLink:
                ClearLink(span.style);
                span.style.link = url;
                break;
            case StyleChange::ClearLink:
                ClearLink(span.style);
                break;
            }
        }
        // Splitting may leave neighbours that now have equal styles; merging them keeps the spans
        // in the normal form that editParagraph also asks of its callers.
        normalizeSpans(paragraph.spans);
    }
}

void RtDocument::toggleFlag(RtPosition from, RtPosition to, Flag flag)
{
    // A mixed range is set throughout, so a second toggle clears it. With both ends equal
    // applyStyle finds nothing to change, and the document stays as it is.
    applyStyle(from, to, StyleChange::SetFlag, flag, !hasFlag(from, to, flag));
}

void RtDocument::setLink(RtPosition from, RtPosition to, const std::string& url)
{
    applyStyle(from, to, StyleChange::SetLink, Bold, false, url);
}

void RtDocument::removeLink(RtPosition from, RtPosition to)
{
    applyStyle(from, to, StyleChange::ClearLink);
}

// Both edges of a link count as being at it, unlike in styleAt, which drops the link there.
// Between two different links the right one wins.
const RtStyle* RtDocument::linkStyleAt(RtPosition pos) const
{
    const RtPosition p = clamp(pos);
    const RtParagraph& paragraph = list[p.paragraph];
    if (!paragraph.isText()) {
        return nullptr;
    }
    const RtSpan* before = nullptr;
    const RtSpan* after = nullptr;
    SpansAround(paragraph.spans, p.offset, &before, &after);
    if (after != nullptr && after->style.hasLink()) {
        return &after->style;
    }
    if (before != nullptr && before->style.hasLink()) {
        return &before->style;
    }
    return nullptr;
}

bool RtDocument::linkRange(RtPosition pos, RtPosition& from, RtPosition& to) const
{
    const RtPosition p = clamp(pos);
    const RtStyle* found = linkStyleAt(p);
    if (found == nullptr) {
        return false;
    }
    const RtStyle target = *found;
    // Flags are not compared, so a link that is partly bold is still one link. A span with neither
    // a URL nor a document never belongs, which is what ends a run.
    const auto belongs = [&target](const RtStyle& style) {
        const bool sameKind =
            !style.link.empty() ? style.link == target.link : !style.document.empty() && target.link.empty();
        return sameKind && style.documentDatabase == target.documentDatabase && style.document == target.document;
    };
    uint64_t start = 0;
    uint64_t runStart = 0;
    bool inRun = false;
    const std::vector<RtSpan>& spans = list[p.paragraph].spans;
    // Runs one step past the last span, where `member` is false, so that a link reaching the end
    // of the paragraph is closed and tested too.
    for (std::size_t k = 0; k <= spans.size(); ++k) {
        const bool member = k < spans.size() && belongs(spans[k].style);
        if (member && !inRun) {
            runStart = start;
            inRun = true;
        }
        if (!member && inRun) {
            inRun = false;
            // Both ends count. For "go " without a link, then "he" in bold and "re" plain with one
            // target, the run is 3 to 7, and the offsets 3, 5 and 7 all give that range.
            if (runStart <= p.offset && p.offset <= start) {
                from = {p.paragraph, runStart};
                to = {p.paragraph, start};
                return true;
            }
        }
        if (k < spans.size()) {
            start += spans[k].text.size();
        }
    }
    return false;
}

// List levels are kept, so a heading or code in a list stays in it. Blocks and plain paragraphs
// are not written.
void RtDocument::setParagraph(RtPosition from, RtPosition to)
{
    orderedRange(from, to);
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        if (paragraph.kind == RtParagraph::Code) {
            RtParagraph& changed = list.edit(i);
            // The spans must be made before the code text is cleared below, since they are built
            // from it.
            changed.spans = changed.contentSpans();
            changed.kind = RtParagraph::Paragraph;
            changed.code.clear();
            changed.extra.clear();
        } else if (paragraph.kind == RtParagraph::Heading) {
            list.edit(i).kind = RtParagraph::Paragraph;
        }
    }
}

void RtDocument::setHeading(RtPosition from, RtPosition to, int level)
{
    // Turns code into text first, because the loop below changes text paragraphs only. The call
    // gets copies of the positions, so they are put in order again here, against the converted
    // paragraphs.
    setParagraph(from, to);
    orderedRange(from, to);
    // Levels outside 1 to 3 are limited rather than refused: 0 gives 1 and 7 gives 3.
    const auto limited = static_cast<uint32_t>(std::clamp(level, 1, 3));
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        if (paragraph.isText() && (paragraph.kind != RtParagraph::Heading || paragraph.level != limited)) {
            RtParagraph& changed = list.edit(i);
            changed.kind = RtParagraph::Heading;
            changed.level = limited;
        }
    }
}

// Makes one code paragraph of each unbroken stretch of text and code in the range, with a line
// break between the former paragraphs. Blocks stay where they are and separate the stretches. The
// joined paragraph keeps the list levels of the first one.
void RtDocument::setCode(RtPosition& from, RtPosition& to)
{
    orderedRange(from, to);
    std::size_t last = to.paragraph;
    for (std::size_t i = from.paragraph; i <= last; ++i) {
        if (list[i].isBlock()) {
            continue;
        }
        if (list[i].kind != RtParagraph::Code) {
            RtParagraph& changed = list.edit(i);
            changed.code = spansDisplayText(changed.spans);
            changed.spans.clear();
            changed.kind = RtParagraph::Code;
            changed.extra.clear();
        }
        while (i + 1 <= last && !list[i + 1].isBlock()) {
            const RtParagraph& next = list[i + 1];
            // Copied out before the next paragraph is erased.
            const std::string joined = next.kind == RtParagraph::Code ? next.code : spansDisplayText(next.spans);
            RtParagraph& code = list.edit(i);
            const uint64_t before = code.code.size();
            code.code += "\n" + joined;
            // The end follows its text into the joined paragraph, past the old code and the line
            // break. When "ab" takes in "cd" and `to` was at offset 1 of "cd", it becomes 2 + 1 +
            // 1 = 4, again between c and d. An end further down only moves up one paragraph.
            // `from` needs no such step, as its paragraph is never the one absorbed.
            if (to.paragraph == i + 1) {
                to = {i, before + 1 + to.offset};
            } else if (to.paragraph > i + 1) {
                --to.paragraph;
            }
            list.erase(i + 1);
            // The range has one paragraph fewer, so without this the loops would run on into
            // paragraphs behind it.
            --last;
        }
    }
    from = clamp(from);
    to = clamp(to);
}

void RtDocument::setList(RtPosition from, RtPosition to, int mode)
{
    orderedRange(from, to);
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        if (paragraph.isBlock()) {
            continue;
        }
        // Takes a paragraph out of all its lists at once, where indent with a negative step
        // removes one level at a time.
        if (mode == NoList) {
            if (!paragraph.listLevels.empty() || paragraph.continuation) {
                RtParagraph& changed = list.edit(i);
                changed.clearListLevels();
                changed.continuation = false;
            }
            continue;
        }
        const bool ordered = mode == Numbered;
        if (!paragraph.listLevels.empty() && paragraph.listLevels.back() == ordered && !paragraph.continuation) {
            continue;
        }
        RtParagraph& changed = list.edit(i);
        if (changed.listLevels.empty()) {
            changed.pushListLevel(ordered);
        } else {
            // Only the deepest level changes its kind. A numbered item inside a bullet list has
            // the levels false, true; asking for bullets makes them false, false, and the depth
            // stays.
            changed.listLevels.back() = ordered;
        }
        // A continuation becomes an item of its own, even if its list already had the wanted kind.
        changed.continuation = false;
    }
}

// Takes the paragraphs out of their lists only when those that are not blocks already have the
// wanted kind at their deepest level; one that differs makes the whole range a list of that kind.
// A range of blocks alone is left untouched.
void RtDocument::toggleList(RtPosition from, RtPosition to, bool ordered)
{
    orderedRange(from, to);
    bool any = false;
    bool allAlready = true;
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        if (paragraph.isBlock()) {
            continue;
        }
        any = true;
        if (paragraph.listLevels.empty() || paragraph.listLevels.back() != ordered) {
            allAlready = false;
        }
    }
    if (any) {
        setList(from, to, allAlready ? NoList : (ordered ? Numbered : Bullets));
    }
}

// Only the sign of `step` counts, so a larger number still moves one level.
void RtDocument::indent(RtPosition from, RtPosition to, int step)
{
    orderedRange(from, to);
    for (std::size_t i = from.paragraph; i <= to.paragraph; ++i) {
        const RtParagraph& paragraph = list[i];
        if (paragraph.isBlock()) {
            continue;
        }
        if (step > 0) {
            if (paragraph.listLevels.size() < kMaxListLevels) {
                // The new level takes the kind of the one it goes into: a numbered item stays
                // numbered when indented, and a paragraph outside lists gets a bullet.
                const bool ordered = !paragraph.listLevels.empty() && paragraph.listLevels.back();
                list.edit(i).pushListLevel(ordered);
            }
        } else if (step < 0) {
            if (!paragraph.listLevels.empty() || paragraph.continuation) {
                RtParagraph& changed = list.edit(i);
                changed.popListLevel();
                // A continuation belongs to a list item, so the mark is cleared once the last
                // level is gone.
                if (changed.listLevels.empty()) {
                    changed.continuation = false;
                }
            }
        } else if (paragraph.listLevels.empty() && paragraph.continuation) {
            list.edit(i).continuation = false;
        }
    }
}
