/*
 * Edits small documents through RtDocument and compares the caret each call returns, and the text
 * left behind, with the expected ones. A position is a paragraph index and a byte offset, where an
 * inline image takes three bytes and a separator or object block one. The Backspace and Delete
 * tables run through CheckKey, while the other tests call the document directly and also look at
 * kinds, levels and styles. Several documents are edited more than once, so the order of those
 * calls matters.
 */
#include "RichTextFixtures.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace {

// One key at a caret: the document after it and where the caret lands.
struct KeyCase
{
    const char* name;
    RtDocument doc;
    RtPosition caret;
    Strings texts;
    RtPosition result;
};

// Takes the cases by value because the key changes each document in place. Only the caret and the
// paragraph texts are compared, so kinds, styles and list levels need checks of their own.
void CheckKey(std::vector<KeyCase> cases, RtPosition (RtDocument::*key)(RtPosition))
{
    for (KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((c.doc.*key)(c.caret), c.result);
        EXPECT_EQ(Texts(c.doc), c.texts);
    }
}

} // namespace

TEST(RtDocumentEdits, TypingNextToBlocksAndStyles)
{
    // A block holds no text, so typing behind it (offset 1) opens a paragraph after it, and typing
    // before it opens one in front.
    RtDocument after = Doc({Separator()});
    EXPECT_EQ(after.insertText(At(0, 1), "x", {}), At(1, 1));
    EXPECT_EQ(Texts(after), (Strings{"----", "x"}));

    // Even an empty string creates the paragraph in front, and the separator moves to index 1.
    RtDocument before = Doc({Separator()});
    EXPECT_EQ(before.insertText(At(0, 0), "", {}), At(0, 0));
    EXPECT_EQ(Texts(before), (Strings{"", "----"}));

    RtDocument bold = Doc({Para("ac")});
    RtStyle boldStyle;
    boldStyle.bold = true;
    EXPECT_EQ(bold.insertText(At(0, 1), "b", boldStyle), At(0, 2));
    EXPECT_EQ(bold.paragraph(0).spans.size(), 3u);
    RtDocument plain = Doc({Para("ac")});
    // The CR LF pair is stored as a single line feed. The style equals its surroundings, so the
    // three pieces merge back into one span.
    plain.insertText(At(0, 1), "b\r\n", {});
    ASSERT_EQ(plain.paragraph(0).spans.size(), 1u);
    EXPECT_EQ(plain.paragraph(0).text(), "ab\nc");

    // Code carries no styles, so the bold is dropped. Three bytes go in at offset 1, hence the
    // caret at 4.
    RtDocument code = Doc({CodeBlock("ac")});
    EXPECT_EQ(code.insertText(At(0, 1), "b\n\t", boldStyle), At(0, 4));
    EXPECT_EQ(code.paragraph(0).code, "ab\n\tc");
}

TEST(RtDocumentEdits, EraseAcrossParagraphs)
{
    // The ends are given in reverse order. "a" and "hi" join into the first paragraph, which keeps
    // its list level, and the heading between them vanishes.
    RtParagraph item = Item("abc", {true});
    RtDocument doc = Doc({item, Heading("def"), Para("ghi")});
    EXPECT_EQ(doc.erase(At(2, 1), At(0, 1)), At(0, 1));
    ASSERT_EQ(doc.paragraphCount(), 1u);
    EXPECT_EQ(doc.paragraph(0).text(), "ahi");
    EXPECT_EQ(doc.paragraph(0).listLevels, std::vector<bool>{true});

    RtDocument fromSeparator = Doc({Separator(), Para("xyz")});
    EXPECT_EQ(fromSeparator.erase(At(0, 0), At(1, 2)), At(0, 0));
    EXPECT_EQ(Texts(fromSeparator), (Strings{"z"}));

    // Erasing everything still leaves one empty paragraph, so a caret has somewhere to stand.
    RtDocument whole = Doc({Separator(), Para("a"), ObjectBlock()});
    EXPECT_EQ(whole.erase(At(0, 0), whole.endPosition()), At(0, 0));
    EXPECT_TRUE(whole.isEmpty());

    // Code cannot hold an object, so the image that moves into it turns into its display text.
    RtDocument intoCode = Doc({CodeBlock("abc"), Para({Text("d"), Image(), Text("ef")})});
    intoCode.erase(At(0, 2), At(1, 1));
    EXPECT_EQ(Texts(intoCode), (Strings{"abBild: a.pngef"}));

    // Offset 2 lies inside the image's bytes 1 to 4 and is pulled back to 1, so only "a" goes and
    // the image stays whole.
    RtDocument objectKept = Doc({Para({Text("a"), Image(), Text("b")})});
    EXPECT_EQ(objectKept.erase(At(0, 0), At(0, 2)), At(0, 0));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // last escape.
    EXPECT_EQ(objectKept.paragraph(0).text(), "\xEF\xBF\xBC"
                                              "b");
}

TEST(RtDocumentEdits, Backspace)
{
    // At the start of a heading the first Backspace only removes the heading; joining takes
    // another. In front of a block, text before it is kept and the caret just moves to its end,
    // but an empty paragraph there is removed. The cluster case takes "e" and its combining accent
    // together, three bytes from 4 to 1.
    CheckKey(
        {
            {"cluster", Doc({Para("ae\xCC\x81")}), At(0, 4), {"a"}, At(0, 1)},
            {"inline object", Doc({Para({Text("a"), Image()})}), At(0, 4), {"a"}, At(0, 1)},
            {"heading becomes paragraph", Doc({Para("x"), Heading("h")}), At(1, 0), {"x", "h"}, At(1, 0)},
            {"joins", Doc({Para("ab"), Para("cd")}), At(1, 0), {"abcd"}, At(0, 2)},
            {"start of document", Doc({Para("ab")}), At(0, 0), {"ab"}, At(0, 0)},
            {"removes block before", Doc({Separator(), Para("x")}), At(1, 0), {"x"}, At(0, 0)},
            {"block behind caret", Doc({Para("ab"), Separator()}), At(1, 1), {"ab"}, At(0, 2)},
            {"before block after text", Doc({Para("ab"), Separator()}), At(1, 0), {"ab", "----"}, At(0, 2)},
            {"before block after empty", Doc({Para(""), Separator()}), At(1, 0), {"----"}, At(0, 0)},
            {"only block", Doc({ObjectBlock()}), At(0, 1), {""}, At(0, 0)},
        },
        &RtDocument::deleteBackward);
    EXPECT_EQ(Doc({Para("x"), Heading("h")}).paragraph(1).kind, RtParagraph::Heading);

    // Each Backspace at the start takes one level off the end of the list. The continuation mark
    // lasts until no level is left, and only then does the paragraph join the one before.
    RtDocument list = Doc({Para("a"), Item("b", {false, true}, true)});
    list.deleteBackward(At(1, 0));
    EXPECT_EQ(list.paragraph(1).listLevels, std::vector<bool>{false});
    EXPECT_TRUE(list.paragraph(1).continuation);
    list.deleteBackward(At(1, 0));
    EXPECT_TRUE(list.paragraph(1).listLevels.empty());
    EXPECT_FALSE(list.paragraph(1).continuation);
    EXPECT_EQ(list.deleteBackward(At(1, 0)), At(0, 1));
    EXPECT_EQ(Texts(list), (Strings{"ab"}));
}

TEST(RtDocumentEdits, Delete)
{
    // Delete leaves the caret where it is. Behind a block it spares a paragraph with text but
    // removes an empty one, even a heading.
    CheckKey(
        {
            {"cluster", Doc({Para("e\xCC\x81z")}), At(0, 0), {"z"}, At(0, 0)},
            {"image after", Doc({Para("ab"), ObjectBlock()}), At(0, 2), {"ab"}, At(0, 2)},
            {"joins code", Doc({CodeBlock("a"), Para({Text("b"), Image()})}), At(0, 1), {"abBild: a.png"}, At(0, 1)},
            {"block itself", Doc({Para("a"), Separator(), Para("b")}), At(1, 0), {"a", "b"}, At(1, 0)},
            {"after block, text follows", Doc({Separator(), Para("b")}), At(0, 1), {"----", "b"}, At(0, 1)},
            {"after block, empty follows", Doc({Separator(), Heading("")}), At(0, 1), {"----"}, At(0, 1)},
            {"end of document", Doc({Para("a")}), At(0, 1), {"a"}, At(0, 1)},
        },
        &RtDocument::deleteForward);
}

TEST(RtDocumentEdits, Enter)
{
    // The first Enter adds a line feed to the code. The second, on the empty last line, takes that
    // line feed away again and leaves the block for a new paragraph.
    RtDocument code = Doc({CodeBlock("x")});
    EXPECT_EQ(code.splitParagraph(At(0, 1)), At(0, 2));
    EXPECT_EQ(code.paragraph(0).code, "x\n");
    EXPECT_EQ(code.splitParagraph(At(0, 2)), At(1, 0));
    EXPECT_EQ(code.paragraph(0).code, "x");
    EXPECT_EQ(code.paragraph(1).kind, RtParagraph::Paragraph);

    // The new half is an item in its own right, so it keeps the levels but not the continuation
    // mark.
    RtDocument item = Doc({Item("abcd", {true}, true)});
    EXPECT_EQ(item.splitParagraph(At(0, 2)), At(1, 0));
    EXPECT_EQ(Texts(item), (Strings{"ab", "cd"}));
    EXPECT_EQ(item.paragraph(1).listLevels, std::vector<bool>{true});
    EXPECT_FALSE(item.paragraph(1).continuation);

    // Enter in an empty item steps out one level at a time and adds no paragraph.
    RtDocument emptyItem = Doc({Item("", {false, true})});
    EXPECT_EQ(emptyItem.splitParagraph(At(0, 0)), At(0, 0));
    EXPECT_EQ(emptyItem.paragraph(0).listLevels, std::vector<bool>{false});
    emptyItem.splitParagraph(At(0, 0));
    EXPECT_TRUE(emptyItem.paragraph(0).listLevels.empty());
    EXPECT_EQ(emptyItem.paragraphCount(), 1u);

    // Enter at the end of a heading continues with a plain paragraph; inside it, both halves stay
    // headings of the same level.
    RtDocument heading = Doc({Heading("ab", 2)});
    EXPECT_EQ(heading.splitParagraph(At(0, 2)), At(1, 0));
    EXPECT_EQ(heading.paragraph(1).kind, RtParagraph::Paragraph);
    heading.splitParagraph(At(0, 1));
    EXPECT_EQ(heading.paragraph(1).kind, RtParagraph::Heading);
    EXPECT_EQ(heading.paragraph(1).level, 2u);

    RtDocument block = Doc({Separator()});
    EXPECT_EQ(block.splitParagraph(At(0, 0)), At(1, 0));
    EXPECT_EQ(Texts(block), (Strings{"", "----"}));
}

TEST(RtDocumentEdits, BlocksOfTheirOwn)
{
    // The separator replaces the empty paragraph, and a fresh one follows to take the caret.
    RtDocument empty;
    EXPECT_EQ(empty.insertSeparator(At(0, 0)), At(1, 0));
    EXPECT_EQ(Texts(empty), (Strings{"----", ""}));

    RtDocument middle = Doc({Para("abcd")});
    EXPECT_EQ(middle.insertObject(At(0, 2), "{}", "O"), At(2, 0));
    EXPECT_EQ(Texts(middle), (Strings{"ab", "[O]", "cd"}));

    RtDocument start = Doc({Para("ab")});
    EXPECT_EQ(start.insertSeparator(At(0, 0)), At(1, 0));
    EXPECT_EQ(Texts(start), (Strings{"----", "ab"}));

    // The next paragraph is a block, so an empty one is put between for the caret.
    RtDocument end = Doc({Para("ab"), Separator()});
    EXPECT_EQ(end.insertObject(At(0, 2), "{}", "O"), At(2, 0));
    EXPECT_EQ(Texts(end), (Strings{"ab", "[O]", "", "----"}));

    // Unlike an empty plain paragraph, an empty heading is kept in front of the separator.
    RtDocument emptyHeading = Doc({Heading("")});
    EXPECT_EQ(emptyHeading.insertSeparator(At(0, 0)), At(2, 0));
    EXPECT_EQ(Texts(emptyHeading), (Strings{"", "----", ""}));
}

TEST(RtDocumentEdits, PositionsOutOfRangeAreClamped)
{
    // A paragraph index past the end means the end of the document: (9, 9) becomes (0, 2) before
    // "c" goes in, and (5, 0) becomes (0, 3) for the erase.
    RtDocument doc = Doc({Para("ab")});
    EXPECT_EQ(doc.insertText(At(9, 9), "c", {}), At(0, 3));
    EXPECT_EQ(doc.erase(At(5, 0), At(0, 1)), At(0, 1));
    EXPECT_EQ(Texts(doc), (Strings{"a"}));
}
