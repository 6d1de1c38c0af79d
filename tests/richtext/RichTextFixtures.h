// Small builders for the rich-text tests: paragraphs and spans written the way a test reads.
#pragma once

#include "richtext/RtDocument.h"

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

inline RtSpan Text(const std::string& text, bool bold = false)
{
    RtSpan span;
    span.text = text;
    span.style.bold = bold;
    return span;
}

inline RtSpan Linked(const std::string& text, const std::string& url)
{
    RtSpan span = Text(text);
    span.style.link = url;
    return span;
}

// An object span holds the placeholder kRtObjectText as its text, and the image itself as JSON.
// The name goes into that JSON unescaped, so it must not contain quotes or backslashes.
inline RtSpan Image(const std::string& name = "a.png")
{
    RtSpan span;
    span.text = kRtObjectText;
    span.object = R"({"blob":"sha256:)" + std::string(64, 'a') + R"(","filename":")" + name +
                  R"(","mime_type":"image/png","type":"image"})";
    span.description = "Bild: " + name;
    return span;
}

// The spans pass through normalizeSpans, so a test should not rely on getting back exactly the
// list it gave.
inline RtParagraph Para(std::initializer_list<RtSpan> spans, uint32_t kind = RtParagraph::Paragraph)
{
    RtParagraph paragraph;
    paragraph.kind = kind;
    paragraph.spans = spans;
    normalizeSpans(paragraph.spans);
    return paragraph;
}

inline RtParagraph Para(const std::string& text, uint32_t kind = RtParagraph::Paragraph)
{
    // Empty text gives a paragraph without spans and not one with an empty span. The empty braces
    // choose the overload taking a span list, so this does not call itself.
    return text.empty() ? Para({}, kind) : Para({Text(text)}, kind);
}

inline RtParagraph Heading(const std::string& text, uint32_t level = 1)
{
    RtParagraph paragraph = Para(text, RtParagraph::Heading);
    paragraph.level = level;
    return paragraph;
}

// Code is kept in its own field and not in spans.
inline RtParagraph CodeBlock(const std::string& code)
{
    RtParagraph paragraph;
    paragraph.kind = RtParagraph::Code;
    paragraph.code = code;
    return paragraph;
}

inline RtParagraph Separator()
{
    RtParagraph paragraph;
    paragraph.kind = RtParagraph::Separator;
    return paragraph;
}

// The JSON is taken as it is, so a test can also pass text that does not parse.
inline RtParagraph ObjectBlock(const std::string& json = R"({"type":"diagram"})", const std::string& text = "Objekt")
{
    RtParagraph paragraph;
    paragraph.kind = RtParagraph::Object;
    paragraph.object = json;
    paragraph.description = text;
    return paragraph;
}

// Levels run from the outermost list inwards, true for numbered: {true, false} is a bullet item
// inside a numbered one. A continuation is a further paragraph of the same item and gets no item
// of its own.
inline RtParagraph Item(const std::string& text, std::vector<bool> levels, bool continuation = false)
{
    RtParagraph paragraph = Para(text);
    paragraph.listLevels = std::move(levels);
    paragraph.continuation = continuation;
    return paragraph;
}

inline RtDocument Doc(std::vector<RtParagraph> paragraphs)
{
    return RtDocument(std::move(paragraphs));
}

// Paragraph texts of a document, for comparing its shape at a glance.
inline std::vector<std::string> Texts(const RtDocument& document)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < document.paragraphCount(); ++i) {
        const RtParagraph& p = document.paragraph(i);
        texts.push_back(p.kind == RtParagraph::Separator ? "----"
                        : p.kind == RtParagraph::Object  ? "[" + p.description + "]"
                                                         : p.text());
    }
    return texts;
}

inline RtPosition At(uint64_t paragraph, uint64_t offset)
{
    return {paragraph, offset};
}

// GoogleTest uses this in failure messages, so a wrong caret reads as "(0, 5)".
inline void PrintTo(const RtPosition& position, std::ostream* out)
{
    *out << "(" << position.paragraph << ", " << position.offset << ")";
}
