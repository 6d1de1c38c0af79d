/*
 * Applies formatting to ranges and checks the spans and paragraphs that result: character flags,
 * links, headings, code and lists. Flags and links work on spans, which are split at the range's
 * edges and merged again where styles become equal. The other calls change whole paragraphs,
 * however little of them the range touches. Paragraphs that cannot take a format, such as
 * separators, are passed over rather than failing the call.
 */
#include "RichTextFixtures.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

TEST(RtDocumentFormat, ToggleFlags)
{
    // A mixed range is switched on as a whole, after which both spans are equal and merge. Only a
    // range that has the flag throughout is switched off, here with its ends reversed.
    RtDocument doc = Doc({Para({Text("ab"), Text("cd", true)})});
    doc.toggleFlag(At(0, 0), At(0, 4), RtDocument::Bold);
    ASSERT_EQ(doc.paragraph(0).spans.size(), 1u);
    EXPECT_TRUE(doc.paragraph(0).spans[0].style.bold);
    doc.toggleFlag(At(0, 4), At(0, 0), RtDocument::Bold);
    EXPECT_FALSE(doc.paragraph(0).spans[0].style.bold);

    // The range covers just the image, which takes no flags: it does not count as bold, and
    // toggling changes nothing.
    RtDocument imageOnly = Doc({Para({Text("a"), Image(), Text("b")})});
    EXPECT_FALSE(imageOnly.hasFlag(At(0, 1), At(0, 4), RtDocument::Bold));
    imageOnly.toggleFlag(At(0, 1), At(0, 4), RtDocument::Bold);
    EXPECT_TRUE(imageOnly.equals(Doc({Para({Text("a"), Image(), Text("b")})}).snapshot({}, {})));

    RtSpan italic = Text("cd");
    italic.style.italic = true;
    // The range 1 to 3 cuts both spans, giving "a", "b", "c" and "d". Bold is added to the middle
    // two, while italic stays on the last two.
    RtDocument partial = Doc({Para({Text("ab"), italic})});
    partial.toggleFlag(At(0, 1), At(0, 3), RtDocument::Bold);
    const std::vector<RtSpan>& spans = partial.paragraph(0).spans;
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1].text, "b");
    EXPECT_TRUE(spans[1].style.bold && !spans[1].style.italic);
    EXPECT_TRUE(spans[2].style.bold && spans[2].style.italic);
    EXPECT_TRUE(!spans[3].style.bold && spans[3].style.italic);

    // Code has no flags and is left out of the question, so the range counts as underlined once
    // the text around it is.
    RtDocument acrossCode = Doc({Para("a"), CodeBlock("c"), Para("b")});
    acrossCode.toggleFlag(At(0, 0), At(2, 1), RtDocument::Underline);
    EXPECT_TRUE(acrossCode.hasFlag(At(0, 0), At(2, 1), RtDocument::Underline));
    EXPECT_TRUE(acrossCode.paragraph(2).spans[0].style.underline);
}

TEST(RtDocumentFormat, LinksDoNotSpreadToTheirEdges)
{
    RtSpan link = Linked("example", "https://example.org");
    link.style.bold = true;
    // The link covers bytes 0 to 7. Text typed at either edge would take on its bold but not its
    // target; only a position inside yields the link itself.
    const RtDocument doc = Doc({Para({link, Text(" x")})});
    EXPECT_TRUE(doc.styleAt(At(0, 7)).bold);
    EXPECT_EQ(doc.styleAt(At(0, 7)).link, "");
    EXPECT_EQ(doc.styleAt(At(0, 3)).link, "https://example.org");
    EXPECT_EQ(doc.styleAt(At(0, 0)).link, "");
    EXPECT_TRUE(doc.styleAt(At(0, 0)).bold);

    RtPosition from;
    RtPosition to;
    // Finding a link is more generous than typing: its end still belongs to it, but offset 8, past
    // the space, does not.
    ASSERT_TRUE(doc.linkRange(At(0, 7), from, to));
    EXPECT_EQ(from, At(0, 0));
    EXPECT_EQ(to, At(0, 7));
    EXPECT_FALSE(doc.linkRange(At(0, 8), from, to));

    // Where two links touch, the one that starts there wins. At the end of the paragraph the one
    // to the left is found.
    const RtDocument neighbours = Doc({Para({Linked("ab", "u1"), Linked("cd", "u2")})});
    ASSERT_TRUE(neighbours.linkRange(At(0, 2), from, to));
    EXPECT_EQ(from, At(0, 2));
    EXPECT_EQ(to, At(0, 4));
    EXPECT_EQ(neighbours.linkStyleAt(At(0, 4))->link, "u2");
    EXPECT_FALSE(Doc({CodeBlock("x")}).hasLinkAt(At(0, 0)));
}

TEST(RtDocumentFormat, SetAndRemoveLinks)
{
    RtSpan documentLink = Text("doc");
    documentLink.style.document = "d";
    documentLink.style.documentDatabase = "b";
    documentLink.style.italic = true;
    RtDocument doc = Doc({Para({documentLink})});
    // A span points either to an address or to a document, so setting the link clears both
    // document fields. Other styling survives setting and removing.
    doc.setLink(At(0, 0), At(0, 3), "https://x");
    const RtStyle& linked = doc.paragraph(0).spans[0].style;
    EXPECT_EQ(linked.link, "https://x");
    EXPECT_TRUE(linked.document.empty() && linked.documentDatabase.empty() && linked.italic);
    doc.removeLink(At(0, 0), At(0, 3));
    EXPECT_FALSE(doc.paragraph(0).spans[0].style.hasLink());
    EXPECT_TRUE(doc.paragraph(0).spans[0].style.italic);
}

TEST(RtDocumentFormat, ParagraphKinds)
{
    RtDocument doc = Doc({CodeBlock("a\nb"), Para("c")});
    // Levels are held between 1 and 3, so 7 becomes 3 and, below, 0 becomes 1. The line feed of
    // the code stays within the heading's text.
    doc.setHeading(At(0, 0), At(1, 0), 7);
    EXPECT_EQ(doc.paragraph(0).kind, RtParagraph::Heading);
    EXPECT_EQ(doc.paragraph(0).level, 3u);
    EXPECT_EQ(doc.paragraph(0).text(), "a\nb");
    doc.setHeading(At(1, 0), At(1, 0), 0);
    EXPECT_EQ(doc.paragraph(1).level, 1u);

    RtDocument three = Doc({Para("a"), Para("b"), Para("c")});
    RtPosition from = At(0, 0);
    RtPosition to = At(2, 1);
    // Both positions are rewritten to fit the merged block, and the first argument comes back as
    // the start even when it was passed as the end. The old (2, 1) becomes 2 + 2 + 1 = 5, as each
    // line feed adds a byte.
    three.setCode(to, from);
    EXPECT_EQ(Texts(three), (Strings{"a\nb\nc"}));
    EXPECT_EQ(to, At(0, 0));
    EXPECT_EQ(from, At(0, 5));

    // The separator cannot become code and breaks the run, so there are two code blocks instead of
    // one. The image turns into its display text.
    RtDocument split = Doc({Para("a"), Separator(), Para({Text("b"), Image()})});
    from = At(0, 0);
    to = At(2, 1);
    split.setCode(from, to);
    EXPECT_EQ(Texts(split), (Strings{"a", "----", "bBild: a.png"}));
    EXPECT_EQ(split.paragraph(2).kind, RtParagraph::Code);
}

TEST(RtDocumentFormat, ListsAndIndent)
{
    // One item has another list type and one paragraph has none, so the first call gives both the
    // requested type. Now that both have it, the second call takes it away; the separator has no
    // say in either.
    RtDocument doc = Doc({Item("a", {false}), Para("b"), Separator()});
    doc.toggleList(At(0, 0), At(2, 0), true);
    EXPECT_EQ(doc.paragraph(0).listLevels, std::vector<bool>{true});
    EXPECT_EQ(doc.paragraph(1).listLevels, std::vector<bool>{true});
    EXPECT_TRUE(doc.paragraph(2).listLevels.empty());
    doc.toggleList(At(0, 0), At(2, 0), true);
    EXPECT_TRUE(doc.paragraph(0).listLevels.empty());
    EXPECT_TRUE(doc.paragraph(1).listLevels.empty());

    // Sixteen levels are the limit, and indenting further has no effect. A new level repeats the
    // type of the last one, and the continuation mark goes when the final level does.
    RtDocument deep = Doc({Item("a", std::vector<bool>(16, true)), Item("b", {true}, true)});
    deep.indent(At(0, 0), At(0, 0), 1);
    EXPECT_EQ(deep.paragraph(0).listLevels.size(), 16u);
    deep.indent(At(1, 0), At(1, 0), 1);
    EXPECT_EQ(deep.paragraph(1).listLevels, (std::vector<bool>{true, true}));
    deep.indent(At(1, 0), At(1, 0), -1);
    deep.indent(At(1, 0), At(1, 0), -1);
    EXPECT_TRUE(deep.paragraph(1).listLevels.empty());
    EXPECT_FALSE(deep.paragraph(1).continuation);

    RtDocument onlyBlocks = Doc({Separator()});
    onlyBlocks.toggleList(At(0, 0), At(0, 1), false);
    EXPECT_TRUE(onlyBlocks.paragraph(0).listLevels.empty());
}
