// Range edits: typing, deleting, Backspace, Delete, Enter and blocks of their own. What survives a
// deletion, which paragraph keeps its kind and list levels at a split or a join, and when a paragraph is
// removed instead of joined are decided here; objects are never cut and the document is never empty.
#include "richtext/RtDocument.h"

#include "richtext/RtText.h"

namespace {

// An empty list item does not count, so insertBlock keeps it where it would drop a plain empty
// paragraph.
bool IsEmptyPlainParagraph(const RtParagraph& p)
{
    return p.kind == RtParagraph::Paragraph && p.length() == 0 && p.listLevels.empty();
}

// A new paragraph that stays in the same lists as `from` (Enter after a heading or at the end of code).
RtParagraph ParagraphInLists(const RtParagraph& from)
{
    RtParagraph made;
    made.listLevels = from.listLevels;
    made.listOrigins = from.listOrigins;
    return made;
}

void RemoveDeepestLevel(RtParagraph& p)
{
    p.popListLevel();
    if (p.listLevels.empty()) {
        p.continuation = false;
    }
}

} // namespace

RtPosition RtDocument::insertText(RtPosition pos, const std::string& text, const RtStyle& style)
{
    const std::string cleaned = cleanInsertedText(text);
    RtPosition p = clamp(pos);
    if (list[p.paragraph].isBlock()) {
        // A block holds no text, so typing there gets a paragraph of its own. Before the block
        // (offset 0) it takes the block's index and pushes the block down; after it (offset 1) it
        // goes to the next index.
        const std::size_t at = p.offset == 0 ? p.paragraph : p.paragraph + 1;
        insertParagraph(at, RtParagraph());
        p = {at, 0};
    }
    if (cleaned.empty()) {
        return p;
    }
    RtParagraph& paragraph = list.edit(p.paragraph);
    if (paragraph.kind == RtParagraph::Code) {
        paragraph.code.insert(p.offset, cleaned);
    } else {
        insertSpans(paragraph.spans, p.offset, {RtSpan{cleaned, style, {}, {}}});
    }
    return {p.paragraph, p.offset + cleaned.size()};
}

// Works in two ways: within one paragraph it cuts the text or removes the block, and across
// paragraphs it trims both ends, drops what lies between and joins the ends where both still hold
// text or code.
RtPosition RtDocument::erase(RtPosition from, RtPosition to)
{
    const RtPosition a = clamp(from);
    RtPosition first = a;
    RtPosition last = clamp(to);
    if (last < first) {
        std::swap(first, last);
    }
    if (first == last) {
        return a;
    }
    const std::size_t fi = first.paragraph;
    if (fi == last.paragraph) {
        if (list[fi].isBlock()) {
            return removeParagraph(fi);
        }
        RtParagraph& p = list.edit(fi);
        if (p.kind == RtParagraph::Code) {
            p.code.erase(first.offset, last.offset - first.offset);
        } else {
            eraseSpans(p.spans, first.offset, last.offset);
        }
        return first;
    }
    const bool firstIsBlock = list[fi].isBlock();
    const bool lastIsBlock = list[last.paragraph].isBlock();
    // A block at either end goes only if the range covers it. Starting at offset 1 lies behind the
    // first block and ending at offset 0 lies ahead of the last one, so from {0,1} to {2,0} with
    // blocks at both ends only paragraph 1 is removed.
    const bool firstSurvives = !firstIsBlock || first.offset == 1;
    const bool lastSurvives = !lastIsBlock || last.offset == 0;
    if (!firstIsBlock) {
        RtParagraph& p = list.edit(fi);
        if (p.kind == RtParagraph::Code) {
            p.code.resize(first.offset);
        } else {
            eraseSpans(p.spans, first.offset, spansLength(p.spans));
        }
    }
    if (!lastIsBlock) {
        RtParagraph& p = list.edit(last.paragraph);
        if (p.kind == RtParagraph::Code) {
            p.code.erase(0, last.offset);
        } else {
            eraseSpans(p.spans, 0, last.offset);
        }
    }
    // The erased index stays `fi + 1` because later paragraphs move down each time. For a range
    // from paragraph 2 to 5 this runs twice, after which the old paragraph 5 is at index 3.
    for (std::size_t between = last.paragraph - fi - 1; between > 0; --between) {
        list.erase(fi + 1);
    }
    // The last paragraph goes before the first one: removing `fi` first would shift it away from
    // `fi + 1`.
    if (!lastSurvives) {
        list.erase(fi + 1);
    }
    if (!firstSurvives) {
        list.erase(fi);
    }
    ensureNotEmpty();
    if (firstSurvives && lastSurvives && !firstIsBlock && !lastIsBlock) {
        mergeParagraphs(fi, fi + 1);
    }
    // When the first paragraph is gone, `fi` names whatever followed it; if nothing did, clamp
    // turns it into the end of the document.
    return firstSurvives ? clamp(first) : clamp({fi, 0});
}

// The target keeps its kind, level and list levels, and only content moves over. Nothing is put
// between the two texts, so "ab" and "cd" give "abcd". Later paragraphs move down by one index.
void RtDocument::mergeParagraphs(std::size_t index, std::size_t other)
{
    // Read before the target is written: the list may drop the other paragraph's last holder below.
    const RtParagraph source = list[other];
    RtParagraph& target = list.edit(index);
    if (target.kind == RtParagraph::Code) {
        target.code += source.kind == RtParagraph::Code ? source.code : spansDisplayText(source.spans);
    } else {
        const std::vector<RtSpan> content = source.contentSpans();
        target.spans.insert(target.spans.end(), content.begin(), content.end());
        normalizeSpans(target.spans);
    }
    list.erase(other);
}

RtPosition RtDocument::removeParagraph(std::size_t index)
{
    list.erase(index);
    if (list.empty()) {
        list.push_back(RtParagraph());
        return {0, 0};
    }
    if (index < list.size()) {
        return {index, 0};
    }
    return endPosition();
}

// At the start of a text or code paragraph, a press undoes one thing before anything is joined:
// first the deepest list level, then the heading kind. A heading two levels deep thus takes two
// presses to leave its lists, a third to become a plain paragraph and a fourth to reach the
// paragraph before it.
RtPosition RtDocument::deleteBackward(RtPosition pos)
{
    const RtPosition p = clamp(pos);
    const std::size_t i = p.paragraph;
    const RtParagraph& paragraph = list[i];
    if (paragraph.isBlock() && p.offset == 1) {
        list.erase(i);
        ensureNotEmpty();
        return i > 0 ? RtPosition{i - 1, list[i - 1].length()} : RtPosition{0, 0};
    }
    if (p.offset > 0) {
        return erase(previousPosition(p), p);
    }
    if (!paragraph.isBlock()) {
        if (!paragraph.listLevels.empty()) {
            RemoveDeepestLevel(list.edit(i));
            return {i, 0};
        }
        if (paragraph.kind == RtParagraph::Heading) {
            list.edit(i).kind = RtParagraph::Paragraph;
            return {i, 0};
        }
    }
    if (i == 0) {
        return {0, 0};
    }
    const RtParagraph& previous = list[i - 1];
    if (previous.isBlock()) {
        list.erase(i - 1);
        return {i - 1, 0};
    }
    // Taken before the join, because the caret belongs at the seam and the previous paragraph is
    // longer afterwards.
    const uint64_t joinAt = previous.length();
    if (!list[i].isBlock()) {
        mergeParagraphs(i - 1, i);
        return {i - 1, joinAt};
    }
    // A block cannot be joined to text. The caret just moves to the end of a previous paragraph
    // that has content, while an empty one is removed and the block takes its index.
    if (joinAt > 0) {
        return {i - 1, joinAt};
    }
    list.erase(i - 1);
    return {i - 1, 0};
}

// The changes happen at or behind the caret. At a paragraph's end a following block is removed and
// following text is joined; behind a block, a following text or code paragraph is removed only
// when it is empty and otherwise left alone.
RtPosition RtDocument::deleteForward(RtPosition pos)
{
    const RtPosition p = clamp(pos);
    const std::size_t i = p.paragraph;
    const RtParagraph& paragraph = list[i];
    if (paragraph.isBlock() && p.offset == 0) {
        return removeParagraph(i);
    }
    if (!paragraph.isBlock() && p.offset < paragraph.length()) {
        return erase(p, nextPosition(p));
    }
    if (i + 1 >= list.size()) {
        return p;
    }
    const RtParagraph& next = list[i + 1];
    if (next.isBlock()) {
        list.erase(i + 1);
    } else if (!paragraph.isBlock()) {
        mergeParagraphs(i, i + 1);
    } else if (next.length() == 0) {
        list.erase(i + 1);
    }
    return p;
}

RtPosition RtDocument::splitParagraph(RtPosition pos)
{
    const RtPosition p = clamp(pos);
    const std::size_t i = p.paragraph;
    const RtParagraph& paragraph = list[i];
    if (paragraph.isBlock()) {
        insertParagraph(p.offset == 0 ? i : i + 1, RtParagraph());
        // Right for both sides of a block: at offset 0 the new paragraph takes index i and the
        // caret stays ahead of the block, now at i + 1; at offset 1 the new paragraph itself is at
        // i + 1.
        return {i + 1, 0};
    }
    if (paragraph.kind == RtParagraph::Code) {
        const std::string& code = paragraph.code;
        // Enter adds a line inside code except at the very end of code that is empty or already
        // ends in a line break. With "a" one press gives "a\n", and the next drops that line break
        // again and opens a paragraph after the code.
        if (p.offset < code.size() || (!code.empty() && code.back() != '\n')) {
            list.edit(i).code.insert(p.offset, 1, '\n');
            return {i, p.offset + 1};
        }
        RtParagraph after = ParagraphInLists(paragraph);
        if (!code.empty()) {
            list.edit(i).code.pop_back();
        }
        insertParagraph(i + 1, std::move(after));
        return {i + 1, 0};
    }
    // Enter in an empty list item adds no paragraph but goes one level out, so repeated presses
    // lead out of the lists.
    if (!paragraph.listLevels.empty() && paragraph.length() == 0) {
        RemoveDeepestLevel(list.edit(i));
        return p;
    }
    if (paragraph.kind == RtParagraph::Heading && p.offset == paragraph.length()) {
        insertParagraph(i + 1, ParagraphInLists(paragraph));
        return {i + 1, 0};
    }
    splitAt(p);
    return {i + 1, 0};
}

// `continuation` and `extra` are not copied, so they stay with the first half alone. The tail is
// copied out before the original is cut, as the cut destroys that text.
void RtDocument::splitAt(RtPosition pos)
{
    const RtPosition p = clamp(pos);
    const RtParagraph& paragraph = list[p.paragraph];
    if (paragraph.isBlock()) {
        return;
    }
    RtParagraph tail;
    tail.kind = paragraph.kind;
    tail.level = paragraph.level;
    tail.listLevels = paragraph.listLevels;
    tail.listOrigins = paragraph.listOrigins;
    tail.language = paragraph.language;
    tail.hasLanguage = paragraph.hasLanguage;
    if (paragraph.kind == RtParagraph::Code) {
        tail.code = paragraph.code.substr(p.offset);
        list.edit(p.paragraph).code.resize(p.offset);
    } else {
        const uint64_t length = paragraph.length();
        tail.spans = copySpans(paragraph.spans, p.offset, length);
        eraseSpans(list.edit(p.paragraph).spans, p.offset, length);
    }
    insertParagraph(p.paragraph + 1, std::move(tail));
}

RtPosition RtDocument::insertBlock(RtPosition pos, RtParagraph block)
{
    const RtPosition p = clamp(pos);
    const std::size_t i = p.paragraph;
    const RtParagraph& paragraph = list[i];
    std::size_t at = i + 1;
    if (paragraph.isBlock()) {
        at = p.offset == 0 ? i : i + 1;
    } else if (p.offset == 0) {
        // At the start of a paragraph with content the block goes ahead of it. An empty paragraph
        // gets the block behind it, so that the check further down can remove it if it is plain.
        at = paragraph.length() > 0 ? i : i + 1;
    } else if (p.offset < paragraph.length()) {
        splitAt(p);
    }
    insertParagraph(at, std::move(block));
    // There is then a text or code paragraph after the block for the caret to go to, even at the
    // end of the document or ahead of another block.
    if (at + 1 >= list.size() || list[at + 1].isBlock()) {
        insertParagraph(at + 1, RtParagraph());
    }
    // The block takes the place of the plain empty paragraph the caret was in. In an empty
    // document the block goes to 1 and a new paragraph to 2; erasing 0 moves them to 0 and 1, so
    // the caret is at `at`, not `at + 1`.
    if (at == i + 1 && IsEmptyPlainParagraph(list[i])) {
        list.erase(i);
        return {at, 0};
    }
    return {at + 1, 0};
}

RtPosition RtDocument::insertSeparator(RtPosition pos)
{
    RtParagraph separator;
    separator.kind = RtParagraph::Separator;
    return insertBlock(pos, std::move(separator));
}

RtPosition RtDocument::insertObject(RtPosition pos, const std::string& objectJson, const std::string& description)
{
    RtParagraph object;
    object.kind = RtParagraph::Object;
    object.object = objectJson;
    object.description = description;
    return insertBlock(pos, std::move(object));
}
