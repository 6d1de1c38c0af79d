// Lists are containers in the body but levels on paragraphs in the model. Each list level of a paragraph
// remembers the numbers of the list block and item it came from, so that saving ends a list where the
// stored one ended and starts items where they started, even between two lists of the same kind or two
// items that hold only nested lists. Levels made while editing carry no numbers and join their
// neighbours. The unknown keys of a list block or item are written once, by the first block or item
// that claims its number.
#include "richtext/RtBodyConversion.h"

#include "richtext/RtObjects.h"

#include <algorithm>
#include <set>

namespace {

// The list context a block is read in, outermost level first. Both vectors grow together, so index
// n names the same list in each; true in levels means an ordered list.
struct Nesting
{
    std::vector<bool> levels;
    std::vector<RtListOrigin> origins;
};

// Appends the span of a run, merged as it comes as normalizeSpans would: a paragraph of 600,000 line
// breaks is one span, and its list never holds a span for each of them.
void AppendRunSpan(std::vector<RtSpan>& spans, const RtRun& run)
{
    RtSpan span;
    switch (run.type) {
    case RtRun::kText:
    case RtRun::kLink:
    case RtRun::kDocumentLink:
        span.text = run.text;
        span.style.bold = run.bold;
        span.style.italic = run.italic;
        span.style.underline = run.underline;
        span.style.code = run.code;
        if (run.type == RtRun::kLink) {
            span.style.link = run.url;
        } else if (run.type == RtRun::kDocumentLink) {
            span.style.documentDatabase = run.database;
            span.style.document = run.document;
        }
        span.style.extra = ExtraJsonText(run.extra);
        break;
    case RtRun::kLineBreak:
        // A break becomes a newline inside the span's text, and RtRunsFromSpans splits the text at
        // newlines to get the breaks back. It sets no bold or other marks of its own.
        span.text = "\n";
        span.style.extra = ExtraJsonText(run.extra);
        break;
    default:
        // The text is only a placeholder for the object. Saving reads the JSON kept in span.object
        // instead.
        span.text = kRtObjectText;
        span.object = ObjectRunText(run);
        span.description = DescribeObjectRun(run);
        break;
    }
    // Text merges only with text of an equal style, and an object always stays a span of its own.
    // A plain "a", a break without unknown keys and a plain "b" end up as the single span "a\nb".
    if (!span.isObject() && !spans.empty() && !spans.back().isObject() && spans.back().style == span.style) {
        spans.back().text += span.text;
        return;
    }
    spans.push_back(std::move(span));
}

// A paragraph or heading takes the spans of the runs that came ahead of it along with its own.
RtParagraph ParagraphFromBlock(const RtBlock& block, std::vector<RtSpan>& runSpans)
{
    RtParagraph paragraph;
    switch (block.type) {
    case RtBlock::kParagraph:
    case RtBlock::kHeading:
        paragraph.kind = block.type == RtBlock::kHeading ? RtParagraph::Heading : RtParagraph::Paragraph;
        // Levels are forced into 1 to 3 on the way in: a stored 0 becomes 1 and a stored 7 becomes
        // 3.
        paragraph.level = static_cast<uint32_t>(std::clamp(block.level, 1, 3));
        for (const RtRun& run : block.runs) {
            AppendRunSpan(runSpans, run);
        }
        normalizeSpans(runSpans);
        paragraph.spans = std::move(runSpans);
        // A moved-from vector has no promised content, so it is cleared to make sure the next
        // paragraph does not start with this one's spans. The other kinds of block leave runSpans
        // alone, and waiting spans stay for the next paragraph or heading.
        runSpans.clear();
        paragraph.extra = ExtraJsonText(block.extra);
        break;
    case RtBlock::kCode:
        paragraph.kind = RtParagraph::Code;
        paragraph.code = block.text;
        // An absent language and an empty one both give an empty string, so the flag is what tells
        // them apart when the block is written back.
        paragraph.hasLanguage = block.language.has_value();
        paragraph.language = block.language.value_or("");
        paragraph.extra = ExtraJsonText(block.extra);
        break;
    case RtBlock::kSeparator:
        paragraph.kind = RtParagraph::Separator;
        paragraph.extra = ExtraJsonText(block.extra);
        break;
    default:
        paragraph.kind = RtParagraph::Object;
        paragraph.object = ObjectBlockText(block);
        paragraph.description = DescribeObject(block);
        break;
    }
    return paragraph;
}

// Flattens one block, calling itself for the blocks inside list items. itemHasContent belongs to
// the caller's item and is both read and set here: it decides whether the next block opens the
// item or continues it.
void AppendBlockParagraphs(const RtBlock& block, const Nesting& nesting, bool inItem, bool& itemHasContent,
                           RtDocumentReader::State& state)
{
    if (block.type != RtBlock::kList) {
        RtParagraph paragraph = ParagraphFromBlock(block, state.runSpans);
        paragraph.listLevels = nesting.levels;
        paragraph.listOrigins = nesting.origins;
        // For an item holding a paragraph and then a code block, the paragraph gets false and the
        // code block true. ListWriter relies on this to keep both in one item instead of starting
        // a second.
        paragraph.continuation = inItem && itemHasContent;
        state.paragraphs.push_back(std::move(paragraph));
        itemHasContent = itemHasContent || inItem;
        return;
    }
    // Lists and items draw on one counter in the state, so numbers stay distinct over successive
    // add calls. With lastNumber at 4, a list of two plain items gets 5 and its items 6 and 7.
    const uint64_t listNumber = ++state.lastNumber;
    const std::string listExtra = ExtraJsonText(block.extra);
    for (const RtBody& item : block.items) {
        // Each item works on its own copy, so the level pushed here is not seen by the next item
        // or by the blocks after the list.
        Nesting inner = nesting;
        inner.levels.push_back(block.ordered);
        inner.origins.push_back({listNumber, ++state.lastNumber, listExtra, ExtraJsonText(item.extra)});
        bool hasContent = false;
        for (const RtBlock& itemBlock : item.blocks) {
            AppendBlockParagraphs(itemBlock, inner, true, hasContent, state);
        }
        // Lists exist in the model only as levels on paragraphs, so an item without blocks needs
        // an empty paragraph to carry its levels, or it would vanish.
        if (!hasContent) {
            RtParagraph empty;
            empty.listLevels = inner.levels;
            empty.listOrigins = inner.origins;
            state.paragraphs.push_back(std::move(empty));
        }
    }
    // A nested list counts as content of the item around it, so a paragraph that follows it in the
    // same item is a continuation.
    itemHasContent = itemHasContent || inItem;
}

const RtListOrigin& OriginAt(const RtParagraph& paragraph, std::size_t depth)
{
    // Static, because a reference to it is returned. Its numbers stand for an unknown origin,
    // which lets a paragraph have fewer origins than levels.
    static const RtListOrigin kNone;
    return depth < paragraph.listOrigins.size() ? paragraph.listOrigins[depth] : kNone;
}

// Numbers match unless both are known and differ: levels made while editing join whatever is there.
bool Compatible(uint64_t a, uint64_t b)
{
    // This is not transitive: 0 matches both 5 and 7, yet 5 does not match 7. The writer therefore
    // takes over the first known number it meets instead of comparing neighbours pair by pair.
    return a == 0 || b == 0 || a == b;
}

// The list block and item being written at one depth.
struct OpenItem
{
    uint64_t list = 0;
    uint64_t item = 0;
};

// Rebuilds nested lists from the flat paragraphs, one recursive call per depth. One writer must
// serve the whole document, since the claimed numbers have to outlast a single listBlocks call.
class ListWriter
{
public:
    explicit ListWriter(const RtDocument& document) : document(document) {}

    // The list blocks at `depth` from paragraph `index` on; advances `index` past them.
    std::vector<RtBlock> listBlocks(std::size_t& index, std::size_t depth);

private:
    // Whether paragraph `index` lies in a list at `depth` inside the items open at the outer depths.
    bool belongs(std::size_t index, std::size_t depth) const;

    // Held by reference, so the document must outlive the writer and stay unchanged while indexes
    // into it are in use.
    const RtDocument& document;
    std::vector<OpenItem> open; // one per depth being written
    std::set<uint64_t> claimedLists;
    std::set<uint64_t> claimedItems;
};

bool ListWriter::belongs(std::size_t index, std::size_t depth) const
{
    if (index >= document.paragraphCount()) {
        return false;
    }
    const RtParagraph& paragraph = document.paragraph(index);
    if (paragraph.listLevels.size() <= depth) {
        return false;
    }
    // Depth alone is not enough: a paragraph at the same depth but under another outer item has to
    // end the nested list, so that the outer call can open that item.
    for (std::size_t outer = 0; outer < depth && outer < open.size(); ++outer) {
        const RtListOrigin& origin = OriginAt(paragraph, outer);
        if (!Compatible(origin.list, open[outer].list) || !Compatible(origin.item, open[outer].item)) {
            return false;
        }
    }
    return true;
}

std::vector<RtBlock> ListWriter::listBlocks(std::size_t& index, std::size_t depth)
{
    std::vector<RtBlock> blocks;
    // Adds an entry for this depth and leaves the outer ones as they are. A nested call may move
    // the vector's storage, so entries are reached as open[depth] and not through a kept
    // reference.
    open.resize(depth + 1);
    while (belongs(index, depth)) {
        const RtParagraph& first = document.paragraph(index);
        const bool ordered = first.listLevels[depth];
        const RtListOrigin& firstOrigin = OriginAt(first, depth);
        RtBlock list;
        list.type = RtBlock::kList;
        list.ordered = ordered;
        // insert reports true only the first time a number is seen, so a list split in two by an
        // edit writes its unknown keys with the first part alone. Number 0 is shared by unrelated
        // lists and is never claimed.
        if (firstOrigin.list == 0 || claimedLists.insert(firstOrigin.list).second) {
            list.extra = ParseExtraJson(firstOrigin.listExtra);
        }
        open[depth] = {firstOrigin.list, 0};
        // Reads open[depth].list at each call, so the test becomes stricter once a list begun with
        // number 0 has taken over a known one.
        const auto inThisList = [&](std::size_t i) {
            return belongs(i, depth) && document.paragraph(i).listLevels[depth] == ordered &&
                   Compatible(OriginAt(document.paragraph(i), depth).list, open[depth].list);
        };
        while (inThisList(index)) {
            const RtListOrigin& itemOrigin = OriginAt(document.paragraph(index), depth);
            RtBody item;
            if (itemOrigin.item == 0 || claimedItems.insert(itemOrigin.item).second) {
                item.extra = ParseExtraJson(itemOrigin.itemExtra);
            }
            open[depth].item = itemOrigin.item;
            // The first paragraph is accepted whatever its continuation flag says. Otherwise a
            // paragraph that starts an item would break out at once, and the outer loop would add
            // empty items without advancing.
            bool fresh = true;
            while (inThisList(index)) {
                const RtParagraph& q = document.paragraph(index);
                const RtListOrigin& origin = OriginAt(q, depth);
                // At this depth, a paragraph that is not a continuation starts a new item. A
                // deeper one does so only if its item number differs: nested paragraphs from items
                // 6 and 7 are split here although neither item has text of its own.
                if (!fresh && ((q.listLevels.size() == depth + 1 && !q.continuation) ||
                               !Compatible(origin.item, open[depth].item))) {
                    break;
                }
                // If a list opens with number 0 and paragraphs of lists 5 and 7 follow, taking
                // over 5 here makes 7 start a new list. Left at 0, it would swallow both.
                if (open[depth].list == 0) {
                    open[depth].list = origin.list;
                }
                if (open[depth].item == 0) {
                    open[depth].item = origin.item;
                }
                if (q.listLevels.size() == depth + 1) {
                    item.blocks.push_back(RtBlockFromParagraph(q));
                    ++index;
                } else {
                    // This paragraph has more than depth + 1 levels and agrees with the numbers
                    // now open, so the nested call takes at least one paragraph and the loop moves
                    // on.
                    std::vector<RtBlock> nested = listBlocks(index, depth + 1);
                    open.resize(depth + 1);
                    item.blocks.insert(item.blocks.end(), nested.begin(), nested.end());
                }
                fresh = false;
            }
            list.items.push_back(std::move(item));
        }
        blocks.push_back(std::move(list));
    }
    return blocks;
}

} // namespace

// Text that is empty, unparsable or not an object gives an empty object, so callers need no error
// path.
json ParseExtraJson(const std::string& text)
{
    json value;
    std::string error;
    if (text.empty() || !ParseJsonText(text, value, error) || !value.is_object()) {
        return json::object();
    }
    return value;
}

// An empty object and a non-object both give an empty string, so having no unknown keys is spelled
// one way only.
std::string ExtraJsonText(const json& extra)
{
    return extra.is_object() && !extra.empty() ? CompactJson(extra) : std::string();
}

std::vector<RtSpan> RtSpansFromRuns(const std::vector<RtRun>& runs)
{
    std::vector<RtSpan> spans;
    for (const RtRun& run : runs) {
        AppendRunSpan(spans, run);
    }
    normalizeSpans(spans);
    return spans;
}

std::vector<RtRun> RtRunsFromSpans(const std::vector<RtSpan>& spans)
{
    std::vector<RtRun> runs;
    for (const RtSpan& span : spans) {
        if (span.isObject()) {
            json value;
            std::string error;
            if (ParseJsonText(span.object, value, error)) {
                runs.push_back(RtRunFromJson(value));
            }
            continue;
        }
        const json extra = ParseExtraJson(span.style.extra);
        std::size_t start = 0;
        // The text "a\n\nb" gives a run, two breaks and a run, as the empty piece between the
        // newlines adds nothing. After a final newline, start equals the text's length, which find
        // and substr both accept, and the loop ends with an empty piece.
        for (;;) {
            const std::size_t end = span.text.find('\n', start);
            const std::string piece = span.text.substr(start, end == std::string::npos ? end : end - start);
            if (!piece.empty()) {
                RtRun run;
                run.text = piece;
                run.bold = span.style.bold;
                run.italic = span.style.italic;
                run.underline = span.style.underline;
                run.code = span.style.code;
                run.extra = extra;
                // A style with both targets set is written as a document link; the plain link is
                // looked at only when there is no document.
                if (!span.style.document.empty()) {
                    run.type = RtRun::kDocumentLink;
                    run.database = span.style.documentDatabase;
                    run.document = span.style.document;
                } else if (!span.style.link.empty()) {
                    run.type = RtRun::kLink;
                    run.url = span.style.link;
                }
                runs.push_back(std::move(run));
            }
            if (end == std::string::npos) {
                break;
            }
            RtRun lineBreak;
            lineBreak.type = RtRun::kLineBreak;
            if (span.text == "\n") {
                lineBreak.extra = extra;
            }
            runs.push_back(std::move(lineBreak));
            start = end + 1;
        }
    }
    return runs;
}

RtBlock RtBlockFromParagraph(const RtParagraph& paragraph)
{
    RtBlock block;
    // Objects are handled before the unknown keys are read, because their JSON stands for the
    // whole block. If it does not parse, the description is kept as plain text.
    if (paragraph.kind == RtParagraph::Object) {
        json value;
        std::string error;
        if (ParseJsonText(paragraph.object, value, error)) {
            return RtBlockFromJson(value);
        }
        RtRun text;
        text.text = paragraph.description;
        block.runs.push_back(std::move(text));
        return block;
    }
    block.extra = ParseExtraJson(paragraph.extra);
    switch (paragraph.kind) {
    case RtParagraph::Code:
        block.type = RtBlock::kCode;
        block.text = paragraph.code;
        // Writes a language that was present but empty, as well as one that was filled in without
        // the flag being set.
        if (paragraph.hasLanguage || !paragraph.language.empty()) {
            block.language = paragraph.language;
        }
        break;
    case RtParagraph::Separator:
        block.type = RtBlock::kSeparator;
        break;
    case RtParagraph::Heading:
        block.type = RtBlock::kHeading;
        // The body format knows levels 1 to 3 only; another would turn the heading unreadable.
        block.level = static_cast<int>(std::clamp<uint32_t>(paragraph.level, 1, 3));
        block.runs = RtRunsFromSpans(paragraph.spans);
        break;
    default:
        block.runs = RtRunsFromSpans(paragraph.spans);
        break;
    }
    return block;
}

RtDocument RtDocumentFromBody(const RtBody& body)
{
    RtDocumentReader reader;
    for (const RtBlock& block : body.blocks) {
        reader.add(block);
    }
    return reader.take();
}

void RtDocumentReader::run(RtRun&& run)
{
    AppendRunSpan(state.runSpans, run);
}

void RtDocumentReader::restart()
{
    state = State();
}

void RtDocumentReader::add(const RtBlock& block)
{
    bool unused = false;
    // A top-level block has no list around it and lies in no item, so the flag passed here stays
    // false and its value does not matter.
    AppendBlockParagraphs(block, {}, false, unused, state);
}

RtDocument RtDocumentReader::take()
{
    RtDocument document(std::move(state.paragraphs));
    // Resets the numbering and any waiting spans as well, so the reader can be used for another
    // document.
    state = State();
    return document;
}

RtBody RtDocumentToBody(const RtDocument& document)
{
    RtBody body;
    ListWriter lists(document);
    std::size_t index = 0;
    while (index < document.paragraphCount()) {
        if (!document.paragraph(index).listLevels.empty()) {
            // A paragraph with at least one level always belongs at depth 0, where there are no
            // outer items to check, so this call advances index and the loop ends.
            std::vector<RtBlock> blocks = lists.listBlocks(index, 0);
            body.blocks.insert(body.blocks.end(), blocks.begin(), blocks.end());
        } else {
            body.blocks.push_back(RtBlockFromParagraph(document.paragraph(index)));
            ++index;
        }
    }
    // A document of one paragraph without runs or unknown keys is saved as an empty body. A lone
    // empty heading, or an empty paragraph that carries unknown keys, is kept.
    if (body.blocks.size() == 1) {
        const RtBlock& only = body.blocks.front();
        if (only.type == RtBlock::kParagraph && only.runs.empty() && ExtraJsonText(only.extra).empty()) {
            body.blocks.clear();
        }
    }
    return body;
}
