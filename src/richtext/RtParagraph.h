// The records of the rich-text editing model: character styles, spans, paragraphs and positions. Plain
// values; a paragraph of text is a list of styled spans in normal form, and an inline object is a span of
// the single character U+FFFC that is never split.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

struct RtStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool code = false;
    std::string link;             // URL; empty when none
    std::string documentDatabase; // a document link's database UUID text
    std::string document;         // a document link's document UUID text; the link exists when set
    std::string extra;            // compact JSON of the stored run's unknown keys; empty when none

    bool operator==(const RtStyle&) const = default;
    bool hasLink() const { return !link.empty() || !document.empty(); }
};

// The text every inline object occupies: U+FFFC, three bytes.
inline constexpr const char* kRtObjectText = "\xEF\xBF\xBC";
inline constexpr std::size_t kRtObjectLength = 3;

struct RtSpan
{
    std::string text; // may hold "\n", a line break inside the paragraph
    RtStyle style;
    std::string object;      // compact JSON of an inline object's stored run; empty for text
    std::string description; // what stands for the object in plain text

    bool operator==(const RtSpan&) const = default;
    bool isObject() const { return !object.empty(); }
};

// Where one list level of a paragraph came from in the stored body, so that saving gives back the list
// blocks and items it was read from: their numbers (unique within one conversion; 0 for levels made while
// editing, which join their neighbours) and their unknown keys as compact JSON.
struct RtListOrigin
{
    uint64_t list = 0;
    uint64_t item = 0;
    std::string listExtra;
    std::string itemExtra;

    bool operator==(const RtListOrigin&) const = default;
};

struct RtParagraph
{
    enum Kind : uint32_t
    {
        Paragraph = 0,
        Heading = 1,
        Code = 2,
        Separator = 3,
        Object = 4,
    };

    uint32_t kind = Paragraph;
    uint32_t level = 1; // heading level 1 to 3; kept without meaning on other kinds
    std::vector<RtSpan> spans;
    std::string code;
    std::string language;
    bool hasLanguage = false;
    std::string object;                    // kind Object: compact JSON of the stored block
    std::string description;               // kind Object: its plain-text stand-in
    std::string extra;                     // compact JSON of the stored block's unknown keys; empty when none
    std::vector<bool> listLevels;          // outermost first; true = numbered
    bool continuation = false;             // a further paragraph of the list item above, not an item of its own
    std::vector<RtListOrigin> listOrigins; // parallel to listLevels; missing entries count as default

    bool operator==(const RtParagraph&) const = default;

    bool isBlock() const { return kind == Separator || kind == Object; }
    bool isText() const { return kind == Paragraph || kind == Heading; }
    // Offset units: 1 for a block, the bytes of `code` for code, else the bytes of the spans' texts.
    uint64_t length() const;
    // The text offsets index: `code`, empty for a block, else the spans' texts joined.
    std::string text() const;
    // Code as one unstyled span (none when empty); other kinds: a copy of the spans.
    std::vector<RtSpan> contentSpans() const;

    // List level changes keep `listOrigins` in step with `listLevels`.
    void pushListLevel(bool ordered);
    void popListLevel();
    void clearListLevels();
};

struct RtPosition
{
    uint64_t paragraph = 0;
    uint64_t offset = 0;

    auto operator<=>(const RtPosition&) const = default;
};

// The line breaks of the paragraph's text (of `code` for code), counted without joining its spans.
std::size_t LineBreakCount(const RtParagraph& paragraph);

// The spans' texts joined with every inline object replaced by its description.
std::string spansDisplayText(const std::vector<RtSpan>& spans);

// Drops empty text spans and merges neighbouring text spans of equal style; objects stay as they are.
void normalizeSpans(std::vector<RtSpan>& spans);

// Span-list building blocks over byte offsets into the joined texts. splitSpansAt returns the index of
// the first span at or after the offset, splitting a text span in two when the offset falls inside it;
// an offset inside an object returns the index after the object.
std::size_t splitSpansAt(std::vector<RtSpan>& spans, uint64_t offset);
std::vector<RtSpan> copySpans(const std::vector<RtSpan>& spans, uint64_t from, uint64_t to);
void eraseSpans(std::vector<RtSpan>& spans, uint64_t from, uint64_t to);
void insertSpans(std::vector<RtSpan>& spans, uint64_t offset, const std::vector<RtSpan>& newSpans);
uint64_t spansLength(const std::vector<RtSpan>& spans);
