/*
 * Checks the base on which editing rests: lengths, texts and comparison of paragraphs, valid caret
 * positions and the steps between them, and the merging of spans. Lengths and offsets count bytes,
 * but a caret may stand only between whole characters, and not inside an inline image. Comparison
 * goes through a snapshot of the other document.
 */
#include "RichTextFixtures.h"

#include <gtest/gtest.h>

TEST(RtDocumentRecords, DefaultsLengthsAndTexts)
{
    // A new document already holds one empty paragraph and still counts as empty.
    const RtDocument empty;
    ASSERT_EQ(empty.paragraphCount(), 1u);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.paragraph(0).level, 1u);
    EXPECT_TRUE(empty.equals(empty.snapshot({}, {})));

    // A block has no text but a length of 1, which gives it a caret position on either side.
    EXPECT_EQ(Separator().length(), 1u);
    EXPECT_EQ(Separator().text(), "");
    EXPECT_EQ(ObjectBlock().length(), 1u);
    EXPECT_EQ(CodeBlock("\xC3\xA9").length(), 2u);

    const RtParagraph mixed = Para({Text("a"), Image(), Text("b")});
    // One byte each for "a" and "b" and three for the placeholder character of the image.
    EXPECT_EQ(mixed.length(), 5u);
    EXPECT_EQ(mixed.text(), "a\xEF\xBF\xBC"
                            "b");
    EXPECT_EQ(spansDisplayText(mixed.spans), "aBild: a.pngb");

    ASSERT_EQ(CodeBlock("x").contentSpans().size(), 1u);
    EXPECT_EQ(CodeBlock("x").contentSpans()[0].style, RtStyle());
    // Empty code yields no span at all rather than an empty one.
    EXPECT_TRUE(CodeBlock("").contentSpans().empty());
}

// Counted by leaps from one line feed to the next and, where they come close together, eight bytes at
// a time: a line feed at every place of a word and after it, dense ones with bytes that differ from a
// line feed in one bit only (or in the high bit), which must not count, and a text of line feeds alone.
TEST(RtDocumentRecords, LineBreaksAreCountedInEveryPlace)
{
    // Lengths up to 19 cover two full words of eight bytes and a remainder of three, with the line
    // feed at each place in turn.
    for (std::size_t length = 0; length <= 19; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'x');
            text[at] = '\n';
            EXPECT_EQ(LineBreakCount(Para(text)), 1u) << length << " " << at;
        }
    }
    // The length is given explicitly because the data contains a zero byte, at which the string
    // would otherwise end.
    const std::string nearMisses("\x0B\x08\x8A\x0E\x1A\x2A\x4A\x0A\x0A\xFF\x00\x0A\x8A\x0B\x0A\x09\x02", 17);
    EXPECT_EQ(LineBreakCount(Para(nearMisses)), 4u);
    EXPECT_EQ(LineBreakCount(Para(std::string(100000, '\n'))), 100000u);
    // The counts of the spans are added up, 1 + 2, and the image contributes none.
    EXPECT_EQ(LineBreakCount(Para({Text("a\nb"), Image(), Text("\n\n")})), 3u);
    EXPECT_EQ(LineBreakCount(CodeBlock("eins\nzwei\ndrei\n")), 3u);
}

TEST(RtDocumentRecords, EqualityLooksAtEveryField)
{
    RtParagraph bold = Para({Text("x", true)});
    RtParagraph boldExtra = bold;
    // Extra data takes part in the comparison although the visible formatting is the same.
    boldExtra.spans[0].style.extra = R"({"k":1})";
    EXPECT_FALSE(Doc({bold}).equals(Doc({boldExtra}).snapshot({}, {})));

    // The level counts even for a separator, which is no heading.
    RtParagraph deepSeparator = Separator();
    deepSeparator.level = 2;
    EXPECT_FALSE(Doc({Separator()}).equals(Doc({deepSeparator}).snapshot({}, {})));
    EXPECT_TRUE(Doc({bold, Separator()}).equals(Doc({bold, Separator()}).snapshot({}, {})));
}

TEST(RtDocumentPositions, Clamp)
{
    const RtDocument three = Doc({Para("a"), Para("bc"), Para("def")});
    // An index past the last paragraph leads to the end of the document, not to the given offset
    // in the last paragraph.
    EXPECT_EQ(three.clamp(At(7, 0)), At(2, 3));
    EXPECT_EQ(Doc({Separator()}).clamp(At(0, 5)), At(0, 1));
    // Offset 2 would split the two bytes of the accented letter, so it moves back to the letter's
    // start.
    EXPECT_EQ(Doc({Para("a\xC3\xA9")}).clamp(At(0, 2)), At(0, 1));
    EXPECT_EQ(Doc({CodeBlock("a\xC3\xA9")}).clamp(At(0, 2)), At(0, 1));
    // The image covers bytes 2 to 5. Offsets 3 and 4 fall back to its start, while 5, right behind
    // it, is valid.
    const RtDocument withImage = Doc({Para({Text("ab"), Image(), Text("c")})});
    EXPECT_EQ(withImage.clamp(At(0, 3)), At(0, 2));
    EXPECT_EQ(withImage.clamp(At(0, 4)), At(0, 2));
    EXPECT_EQ(withImage.clamp(At(0, 5)), At(0, 5));
    EXPECT_EQ(withImage.clamp(At(0, 99)), At(0, 6));
}

TEST(RtDocumentPositions, StepsCrossParagraphsBlocksAndObjects)
{
    // One step crosses an image (1 to 4) or a letter with its combining accent (0 to 3). Moving to
    // another paragraph is a step of its own, and a block takes one more from its front to its
    // back. At both ends of the document the position stays put.
    const RtDocument doc = Doc({Para({Text("a"), Image()}), Separator(), Para("e\xCC\x81")});
    EXPECT_EQ(doc.nextPosition(At(0, 1)), At(0, 4));
    EXPECT_EQ(doc.nextPosition(At(0, 4)), At(1, 0));
    EXPECT_EQ(doc.nextPosition(At(1, 0)), At(1, 1));
    EXPECT_EQ(doc.nextPosition(At(1, 1)), At(2, 0));
    EXPECT_EQ(doc.nextPosition(At(2, 0)), At(2, 3));
    EXPECT_EQ(doc.nextPosition(At(2, 3)), At(2, 3));
    EXPECT_EQ(doc.previousPosition(At(2, 3)), At(2, 0));
    EXPECT_EQ(doc.previousPosition(At(2, 0)), At(1, 1));
    EXPECT_EQ(doc.previousPosition(At(1, 1)), At(1, 0));
    EXPECT_EQ(doc.previousPosition(At(0, 4)), At(0, 1));
    EXPECT_EQ(doc.previousPosition(At(0, 0)), At(0, 0));
    EXPECT_EQ(doc.endPosition(), At(2, 3));
}

TEST(NormalizeSpans, DropsEmptiesMergesEqualStylesKeepsObjects)
{
    // The empty span must go before neighbours are compared, otherwise it would keep "a" and "b"
    // apart. Merging does not reach across the image.
    std::vector<RtSpan> spans = {Text("a", true), Text("", true), Text("b", true), Image(), Text("c"), Text("d")};
    normalizeSpans(spans);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].text, "ab");
    EXPECT_TRUE(spans[1].isObject());
    EXPECT_EQ(spans[2].text, "cd");

    RtSpan other = Text("y", true);
    other.style.extra = R"({"k":1})";
    std::vector<RtSpan> differ = {Text("x", true), other};
    normalizeSpans(differ);
    EXPECT_EQ(differ.size(), 2u);

    // Objects stay separate even when they are equal, since each stands for an image of its own.
    std::vector<RtSpan> twoImages = {Image(), Image()};
    normalizeSpans(twoImages);
    EXPECT_EQ(twoImages.size(), 2u);
}
