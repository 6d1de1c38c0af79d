// Paragraph measures and the span-list operations every edit is built from. Offsets count bytes of the
// joined span texts, so an inline object takes three; no operation here ever cuts an object.
#include "richtext/RtParagraph.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Eight bytes at a time, where line feeds come close together (a text of line breaks alone). Each byte
// of `matches` counts the line feeds at its place, for up to 255 words before they are added up.
std::size_t CountDenseLineFeeds(std::string_view text)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
    const std::size_t words = text.size() / 8;
    std::size_t count = 0;
    for (std::size_t word = 0; word < words;) {
        uint64_t matches = 0;
        for (const std::size_t end = std::min(words, word + 255); word < end; ++word) {
            uint64_t bytes = 0;
            std::memcpy(&bytes, text.data() + word * 8, 8);
            const uint64_t x = bytes ^ kLineFeeds;
            // The high bit of each byte that is zero in x, and of no other.
            matches += (~(((x & kLow7) + kLow7) | x | kLow7)) >> 7;
        }
        const uint64_t pairs = (matches & kEvenBytes) + ((matches >> 8) & kEvenBytes);
        count += std::size_t((pairs * 0x0001000100010001ULL) >> 48);
    }
    return count + std::size_t(std::count(text.begin() + std::ptrdiff_t(words * 8), text.end(), '\n'));
}

// The line feeds of a text are counted for the height of every paragraph that waits for its layout,
// megabytes of them on the frame that first shows a long document. memchr leaps over the text between
// line feeds far faster than a loop of ours; from four line feeds close together in a row on, the rest is
// counted by words.
std::size_t CountLineFeeds(std::string_view text)
{
    std::size_t count = 0;
    int closeInARow = 0;
    for (std::size_t at = 0; at < text.size();) {
        const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
        if (!found) {
            break;
        }
        ++count;
        const std::size_t next = std::size_t(static_cast<const char*>(found) - text.data()) + 1;
        closeInARow = next - at < 16 ? closeInARow + 1 : 0;
        if (closeInARow == 4) {
            return count + CountDenseLineFeeds(text.substr(next));
        }
        at = next;
    }
    return count;
}

} // namespace

uint64_t spansLength(const std::vector<RtSpan>& spans)
{
    uint64_t length = 0;
    for (const RtSpan& span : spans) {
        length += span.text.size();
    }
    return length;
}

uint64_t RtParagraph::length() const
{
    if (isBlock()) {
        return 1;
    }
    if (kind == Code) {
        return code.size();
    }
    return spansLength(spans);
}

std::string RtParagraph::text() const
{
    if (isBlock()) {
        return {};
    }
    if (kind == Code) {
        return code;
    }
    std::string joined;
    for (const RtSpan& span : spans) {
        joined += span.text;
    }
    return joined;
}

std::vector<RtSpan> RtParagraph::contentSpans() const
{
    if (kind != Code) {
        return spans;
    }
    std::vector<RtSpan> content;
    if (!code.empty()) {
        content.push_back(RtSpan{code, {}, {}, {}});
    }
    return content;
}

void RtParagraph::pushListLevel(bool ordered)
{
    listOrigins.resize(listLevels.size());
    listLevels.push_back(ordered);
    listOrigins.emplace_back();
}

void RtParagraph::popListLevel()
{
    if (listLevels.empty()) {
        return;
    }
    listLevels.pop_back();
    if (listOrigins.size() > listLevels.size()) {
        listOrigins.resize(listLevels.size());
    }
}

void RtParagraph::clearListLevels()
{
    listLevels.clear();
    listOrigins.clear();
}

std::string spansDisplayText(const std::vector<RtSpan>& spans)
{
    std::string joined;
    for (const RtSpan& span : spans) {
        joined += span.isObject() ? span.description : span.text;
    }
    return joined;
}

std::size_t LineBreakCount(const RtParagraph& paragraph)
{
    if (paragraph.kind == RtParagraph::Code) {
        return CountLineFeeds(paragraph.code);
    }
    std::size_t breaks = 0;
    for (const RtSpan& span : paragraph.spans) {
        breaks += span.isObject() ? 0 : CountLineFeeds(span.text);
    }
    return breaks;
}

void normalizeSpans(std::vector<RtSpan>& spans)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        RtSpan& span = spans[i];
        if (!span.isObject()) {
            if (span.text.empty()) {
                continue;
            }
            if (kept > 0 && !spans[kept - 1].isObject() && spans[kept - 1].style == span.style) {
                spans[kept - 1].text += span.text;
                continue;
            }
        }
        if (kept != i) {
            spans[kept] = std::move(span);
        }
        ++kept;
    }
    spans.resize(kept);
}

std::size_t splitSpansAt(std::vector<RtSpan>& spans, uint64_t offset)
{
    if (offset == 0) {
        return 0;
    }
    uint64_t start = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const uint64_t end = start + spans[i].text.size();
        if (offset == start) {
            return i;
        }
        if (offset < end) {
            if (spans[i].isObject()) {
                return i + 1;
            }
            RtSpan tail = spans[i];
            tail.text = spans[i].text.substr(offset - start);
            spans[i].text.resize(offset - start);
            spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return spans.size();
}

std::vector<RtSpan> copySpans(const std::vector<RtSpan>& spans, uint64_t from, uint64_t to)
{
    if (from >= to) {
        return {};
    }
    std::vector<RtSpan> work = spans;
    splitSpansAt(work, to);
    const std::size_t first = splitSpansAt(work, from);
    const std::size_t last = splitSpansAt(work, to); // the split at `from` may have moved it
    return {work.begin() + static_cast<std::ptrdiff_t>(first), work.begin() + static_cast<std::ptrdiff_t>(last)};
}

void eraseSpans(std::vector<RtSpan>& spans, uint64_t from, uint64_t to)
{
    if (from < to) {
        splitSpansAt(spans, to);
        const std::size_t first = splitSpansAt(spans, from);
        const std::size_t last = splitSpansAt(spans, to);
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(first),
                    spans.begin() + static_cast<std::ptrdiff_t>(last));
    }
    normalizeSpans(spans);
}

void insertSpans(std::vector<RtSpan>& spans, uint64_t offset, const std::vector<RtSpan>& newSpans)
{
    const std::size_t at = splitSpansAt(spans, offset);
    spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(at), newSpans.begin(), newSpans.end());
    normalizeSpans(spans);
}
