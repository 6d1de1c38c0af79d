/*
 * Takes ranges out of documents, as plain text or as documents of their own, and puts fragments
 * and plain text back in. Inserted content is joined at both ends: its first paragraph continues
 * the text before the caret, and its last takes over the text behind it. A block cannot be joined
 * and stands between the two halves.
 */
#include "RichTextFixtures.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

TEST(RtDocumentFragments, PlainText)
{
    // Paragraphs are joined by line feeds, and images and blocks are represented by their display
    // texts.
    const RtDocument doc = Doc({Heading("Title"), Separator(), Para({Text("a"), Image(), Text("b\nc")})});
    EXPECT_EQ(doc.plainText(At(0, 0), doc.endPosition()), "Title\n----\naBild: a.pngb\nc");
    EXPECT_EQ(doc.plainText(doc.endPosition(), At(1, 1)), "\naBild: a.pngb\nc"); // the separator itself lies outside
    EXPECT_EQ(doc.plainText(At(0, 2), At(0, 2)), "");
    EXPECT_EQ(Doc({ObjectBlock(), CodeBlock("xyz")}).plainText(At(0, 0), At(1, 2)), "Objekt\nxy");
}

TEST(RtDocumentFragments, CopyRangeKeepsKindsAndLists)
{
    // An empty range on a block copies nothing, but within a heading it still yields an empty
    // heading, so the kind is not lost.
    EXPECT_TRUE(Doc({Separator()}).copyRange(At(0, 0), At(0, 0)).isEmpty());
    const RtDocument heading = Doc({Heading("abc")}).copyRange(At(0, 1), At(0, 1));
    ASSERT_EQ(heading.paragraphCount(), 1u);
    EXPECT_EQ(heading.paragraph(0).kind, RtParagraph::Heading);
    EXPECT_EQ(heading.paragraph(0).length(), 0u);

    // The range ends before the separator, which is therefore left out.
    const RtDocument listed = Doc({Item("one", {true}), Para("two"), Separator()}).copyRange(At(0, 1), At(2, 0));
    EXPECT_EQ(Texts(listed), (Strings{"ne", "two"}));
    EXPECT_EQ(listed.paragraph(0).listLevels, std::vector<bool>{true});
}

TEST(RtDocumentFragments, InsertFragment)
{
    RtDocument intoCode = Doc({CodeBlock("ab")});
    EXPECT_EQ(intoCode.insertFragment(At(0, 1), Doc({Para({Text("x", true)})})), At(0, 2));
    EXPECT_EQ(intoCode.paragraph(0).code, "axb");

    // The first and last pieces merge into the target paragraph, so the fragment's heading is lost
    // and "12A" stays a plain paragraph. Pieces in between, like "L" below, arrive whole with
    // their lists.
    RtDocument two = Doc({Para("1234")});
    EXPECT_EQ(two.insertFragment(At(0, 2), Doc({Heading("A"), Para("B")})), At(1, 1));
    EXPECT_EQ(Texts(two), (Strings{"12A", "B34"}));
    EXPECT_EQ(two.paragraph(0).kind, RtParagraph::Paragraph);

    RtDocument three = Doc({Para("1234")});
    EXPECT_EQ(three.insertFragment(At(0, 2), Doc({Heading("K"), Item("L", {true}), Para("M")})), At(2, 1));
    EXPECT_EQ(Texts(three), (Strings{"12K", "L", "M34"}));
    EXPECT_EQ(three.paragraph(1).listLevels, std::vector<bool>{true});
    EXPECT_EQ(three.paragraph(0).kind, RtParagraph::Paragraph);

    RtDocument separator = Doc({Para("1234")});
    EXPECT_EQ(separator.insertFragment(At(0, 2), Doc({Separator()})), At(2, 0));
    EXPECT_EQ(Texts(separator), (Strings{"12", "----", "34"}));

    // The fragment is the document being changed, so its content must be taken as it was before
    // the insertion: "c" + "ab", then "cd" + "d".
    RtDocument self = Doc({Para("ab"), Para("cd")});
    self.insertFragment(At(1, 1), self);
    EXPECT_EQ(Texts(self), (Strings{"ab", "cab", "cdd"}));
}

TEST(RtDocumentFragments, InsertPlainText)
{
    RtDocument heading = Doc({Heading("HEAD")});
    RtStyle style;
    style.bold = true;
    style.link = "https://x";
    // Both kinds of line break start a paragraph. The first and last lines share the split
    // heading, while the line between becomes a plain paragraph. Bold is applied to the new text,
    // but the link is not.
    EXPECT_EQ(heading.insertPlainText(At(0, 2), "one\r\ntwo\nthree", style), At(2, 5));
    EXPECT_EQ(Texts(heading), (Strings{"HEone", "two", "threeAD"}));
    EXPECT_EQ(heading.paragraph(1).kind, RtParagraph::Paragraph);
    EXPECT_EQ(heading.paragraph(2).kind, RtParagraph::Heading);
    EXPECT_TRUE(heading.paragraph(1).spans[0].style.bold);
    EXPECT_EQ(heading.paragraph(1).spans[0].style.link, "");

    // A trailing line break counts as well, so the caret ends up in front of "b" in a new
    // paragraph.
    RtDocument trailing = Doc({Para("ab")});
    EXPECT_EQ(trailing.insertPlainText(At(0, 1), "x\n", {}), At(1, 0));
    EXPECT_EQ(Texts(trailing), (Strings{"ax", "b"}));

    // In code, line breaks stay part of the text and no paragraph is added.
    RtDocument code = Doc({CodeBlock("ab")});
    code.insertPlainText(At(0, 1), "x\ny", {});
    EXPECT_EQ(code.paragraph(0).code, "ax\nyb");
}
