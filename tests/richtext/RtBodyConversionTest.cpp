/*
 * Checks that a stored body survives the way into the editor's document and back. A body is a
 * tree, with lists holding items that hold blocks, while the document is a flat row of paragraphs
 * carrying list levels, so most tests look at how that shape is taken apart and rebuilt. JSON is
 * read into an RtBody, converted to an RtDocument, converted back and written as compact text. The
 * last test reads the same texts in two ways, as a whole and while parsing, and requires equal
 * results.
 */
#include "RichTextFixtures.h"

#include "richtext/RtBodyConversion.h"

#include <gtest/gtest.h>

namespace {

const std::string kBlob = "sha256:" + std::string(64, 'b');
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The expectation does not stop the test, so after a refused text the caller goes on with whatever
// blocks were read, and the failure shows the reason.
RtBody Body(const std::string& blocksJson)
{
    RtBody body;
    std::string error;
    EXPECT_TRUE(ReadBlocks(json::parse(blocksJson), body.blocks, 0, error)) << error;
    return body;
}

// Bodies are compared in this written form, in which the keys of an object come in alphabetical
// order. Expected texts in this file have to follow that order.
std::string Written(const RtBody& body)
{
    return CompactJson(BlocksToJson(body.blocks));
}

std::string RoundTrip(const std::string& blocksJson)
{
    return Written(RtDocumentToBody(RtDocumentFromBody(Body(blocksJson))));
}

// Every kind of block and run, unknown keys on each, and lists whose shape only the list numbers keep:
// two bullet lists stored apart, and items that hold nothing but a nested list.
std::string EveryKind()
{
    // The same image and attachment serve as runs inside a paragraph and as blocks of their own,
    // and the image also stands in a list item.
    const std::string image = R"({"type":"image","blob":")" + kBlob +
                              R"(","filename":"i.png","mime_type":"image/png","width":3,"height":4,"alt":"x","x-k":1})";
    const std::string attachment = R"({"type":"attachment","blob":")" + kBlob +
                                   R"(","filename":"a.pdf","mime_type":"application/pdf","size":1536})";
    // The extra text goes in before the closing brace, so it has to begin with a comma.
    const auto item = [](const std::string& blocks, const std::string& extra = "") {
        return R"({"blocks":[)" + blocks + "]" + extra + "}";
    };
    const auto paragraph = [](const std::string& text) {
        return R"({"type":"paragraph","runs":[{"type":"text","text":")" + text + R"("}]})";
    };
    const auto list = [](bool ordered, const std::string& items, const std::string& extra = "") {
        return std::string(R"({"type":"list","ordered":)") + (ordered ? "true" : "false") + R"(,"items":[)" + items +
               "]" + extra + "}";
    };
    // In the bullet list, the second item continues with a paragraph after its nested list, and
    // the third and fourth hold just a numbered list each. A second bullet list follows directly.
    // The final 42 is a block that is not even an object and must come back as well.
    return "[" +
           std::string(
               R"({"type":"heading","level":2,"runs":[{"type":"text","text":"T","bold":true,"x-c":"r"}],"x-a":"t"},)") +
           R"({"type":"paragraph","runs":[{"type":"text","text":"a","italic":true},{"type":"linebreak","x-soft":true},)" +
           R"({"type":"link","text":"l","url":"https://e.org","underline":true},)" +
           R"({"type":"documentlink","text":"d","database":")" + kUuid + R"(","document":")" + kUuid + R"("},)" +
           image + "," + attachment +
           R"(,{"type":"sparkle","text":"*","x":1},{"type":"text","text":"c","code":true}]},)" +
           list(false,
                item(paragraph("i1"), R"(,"x-checked":true)") + "," +
                    item(paragraph("i2") + "," + list(true, item(paragraph("n1"))) + "," + paragraph("i2b")) + "," +
                    item(list(true, item(R"({"type":"code","text":"c"})"))) + "," +
                    item(list(true, item(R"({"type":"separator"})") + "," + item(image))),
                R"(,"x-style":"dash")") +
           "," + list(false, item(paragraph("other list"))) + "," +
           R"({"type":"code","text":"x\ny","language":""},{"type":"code","text":"z"},{"type":"separator","x-t":2},)" +
           image + "," + attachment + "," +
           R"({"type":"table","rows":[{"cells":[{"blocks":[]},{"blocks":[{"type":"separator"}]}]}],"header_rows":1,"align":["left","right"]},)" +
           R"({"type":"diagram","nodes":[1,2]},42])";
}

} // namespace

TEST(RtBodyConversion, EveryKindRoundTripsExactly)
{
    const RtBody body = Body(EveryKind());
    const RtDocument document = RtDocumentFromBody(body);
    // The body is compared with its own written form and not with the source text, whose keys are
    // in a different order.
    EXPECT_EQ(Written(RtDocumentToBody(document)), Written(body));
    // Converting again gives the same model, list numbers included.
    EXPECT_TRUE(RtDocumentFromBody(RtDocumentToBody(document)) == document);

    const RtParagraph& mixed = document.paragraph(1);
    // One span for each run: text, line break, link, document link, image, attachment, unknown run
    // and code. The line break stays apart because it carries an unknown key of its own.
    ASSERT_EQ(mixed.spans.size(), 8u);
    EXPECT_EQ(mixed.spans[1].text, "\n");
    EXPECT_EQ(mixed.spans[1].style.extra, R"({"x-soft":true})");
    EXPECT_EQ(mixed.spans[4].description, "Bild: i.png");
    EXPECT_EQ(mixed.spans[5].description, "Anhang: a.pdf");
    // An unknown run that has a text is described by that text.
    EXPECT_EQ(mixed.spans[6].description, "*");
}

TEST(RtBodyConversion, EmptyBodies)
{
    EXPECT_TRUE(RtDocumentFromBody(RtBody()).isEmpty());
    EXPECT_TRUE(RtDocumentToBody(RtDocument()).blocks.empty());
    // A lone empty paragraph is what an empty document looks like, so it is written as no blocks.
    // An unknown key makes the same paragraph worth keeping.
    EXPECT_EQ(RoundTrip(R"([{"type":"paragraph","runs":[]}])"), "[]");
    EXPECT_EQ(RoundTrip(R"([{"type":"paragraph","runs":[],"x":1}])"), R"([{"runs":[],"type":"paragraph","x":1}])");
}

TEST(RtBodyConversion, ListItemsBecomeLevelsAndComeBack)
{
    const std::string twoItems =
        R"([{"type":"list","ordered":false,"items":[{"blocks":[{"type":"paragraph","runs":[{"type":"text","text":"a"}]}]},)"
        R"({"blocks":[{"type":"paragraph","runs":[{"type":"text","text":"b"}]},{"type":"paragraph","runs":[{"type":"text","text":"c"}]}]}]}])";
    const RtDocument document = RtDocumentFromBody(Body(twoItems));
    ASSERT_EQ(document.paragraphCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(document.paragraph(i).listLevels, std::vector<bool>{false});
        // Three paragraphs come from two items: "c" is the second block of the item that begins
        // with "b", so it alone is a continuation.
        EXPECT_EQ(document.paragraph(i).continuation, i == 2);
    }
    EXPECT_EQ(Written(RtDocumentToBody(document)), Written(Body(twoItems)));

    // An item without blocks comes back holding one empty paragraph; a list without items is dropped.
    EXPECT_EQ(
        RoundTrip(
            R"([{"type":"list","ordered":true,"items":[{"blocks":[]}]},{"type":"list","ordered":true,"items":[]}])"),
        R"([{"items":[{"blocks":[{"runs":[],"type":"paragraph"}]}],"ordered":true,"type":"list"}])");
}

TEST(RtBodyConversion, ListsMadeWhileEditingJoinTheirNeighbours)
{
    // These paragraphs come from no stored list, so their levels alone decide the grouping. "a"
    // and "b" share a bullet list. "c" starts a numbered one, "d" nests a bullet list inside that
    // item, and "e" continues it. The single numbered item thus holds a paragraph, a list and a
    // paragraph.
    const RtBody body = RtDocumentToBody(Doc({Item("a", {false}), Item("b", {false}), Item("c", {true}),
                                              Item("d", {true, false}), Item("e", {true}, true)}));
    ASSERT_EQ(body.blocks.size(), 2u);
    EXPECT_EQ(body.blocks[0].items.size(), 2u);
    ASSERT_EQ(body.blocks[1].items.size(), 1u);
    ASSERT_EQ(body.blocks[1].items[0].blocks.size(), 3u);
    EXPECT_EQ(body.blocks[1].items[0].blocks[1].type, RtBlock::kList);
    EXPECT_EQ(body.blocks[1].items[0].blocks[2].type, RtBlock::kParagraph);
}

TEST(RtBodyConversion, UnknownKeysOfAListTravelOnceWhenItIsSplit)
{
    const std::string stored =
        R"([{"type":"list","ordered":false,"x":1,"items":[{"blocks":[{"type":"paragraph","runs":[{"type":"text","text":"ab"}]}],"y":2}]}])";
    RtDocument document = RtDocumentFromBody(Body(stored));
    // Splitting "ab" makes two items. The list's key "x" must be written once for the list and the
    // item's key "y" must stay with the first half, though both halves came from the same
    // paragraph.
    document.splitParagraph(At(0, 1));
    EXPECT_EQ(
        Written(RtDocumentToBody(document)),
        R"([{"items":[{"blocks":[{"runs":[{"text":"a","type":"text"}],"type":"paragraph"}],"y":2},)"
        R"({"blocks":[{"runs":[{"text":"b","type":"text"}],"type":"paragraph"}]}],"ordered":false,"type":"list","x":1}])");
}

TEST(RtBodyConversion, RunsAndSpans)
{
    RtRun bold;
    bold.text = "x";
    bold.bold = true;
    RtRun lineBreak;
    lineBreak.type = RtRun::kLineBreak;
    RtRun emptyLink;
    emptyLink.type = RtRun::kLink;
    emptyLink.url = "u";
    // The two bold runs after the break merge into "xx", and the link without text leaves no span,
    // so five runs become three spans. Going back gives three runs and not the original five.
    const std::vector<RtSpan> spans = RtSpansFromRuns({bold, lineBreak, bold, bold, emptyLink});
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[2].text, "xx");
    EXPECT_EQ(RtRunsFromSpans(spans).size(), 3u);

    // A line break cannot be part of a link run, so the link is cut into two around it and both
    // halves keep the address.
    const std::vector<RtRun> linked = RtRunsFromSpans({Linked("a\nb", "u")});
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_EQ(linked[0].type, RtRun::kLink);
    EXPECT_EQ(linked[1].type, RtRun::kLineBreak);
    EXPECT_EQ(linked[2].url, "u");

    // Runs of one style are one span, and the list holds no room for each run it was made from: a
    // paragraph of 600,000 line breaks kept 140 MB of empty spans.
    const std::vector<RtSpan> breaks = RtSpansFromRuns(std::vector<RtRun>(1000, lineBreak));
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].text, std::string(1000, '\n'));
    EXPECT_LT(breaks.capacity(), 4u);

    // When a span has both an address and a document, the document decides the kind of run.
    RtSpan both = Linked("d", "u");
    both.style.document = kUuid;
    EXPECT_EQ(RtRunsFromSpans({both})[0].type, RtRun::kDocumentLink);

    // An object whose JSON does not parse cannot be written as a run and is left out.
    RtSpan broken = Image();
    broken.object = "{broken";
    EXPECT_TRUE(RtRunsFromSpans({broken}).empty());
    EXPECT_EQ(RoundTrip(R"([{"type":"paragraph","runs":[{"type":"sparkle"}]}])"),
              R"([{"runs":[{"type":"sparkle"}],"type":"paragraph"}])");
    // With neither a known type nor a text to show, the span gets a general placeholder, while the
    // run itself still came back unchanged above.
    EXPECT_EQ(RtDocumentFromBody(Body(R"([{"type":"paragraph","runs":[{"type":"sparkle"}]}])"))
                  .paragraph(0)
                  .spans[0]
                  .description,
              "[?]");
}

TEST(RtBodyConversion, BlocksFromParagraphs)
{
    // A block object that cannot be parsed is turned into a paragraph holding its description, so
    // something readable is saved in its place.
    const RtBlock broken = RtBlockFromParagraph(ObjectBlock("not json", "Bild: a.png"));
    EXPECT_EQ(broken.type, RtBlock::kParagraph);
    ASSERT_EQ(broken.runs.size(), 1u);
    EXPECT_EQ(broken.runs[0].text, "Bild: a.png");

    RtParagraph named = CodeBlock("x");
    named.hasLanguage = true;
    // An empty language and no language are different things in a stored body, and hasLanguage is
    // what keeps them apart.
    EXPECT_EQ(RtBlockFromParagraph(named).language, std::optional<std::string>(""));
    EXPECT_FALSE(RtBlockFromParagraph(CodeBlock("x")).language.has_value());

    // Extra keys have to be a JSON object. An array is dropped without spoiling the paragraph it
    // was attached to.
    RtParagraph badExtra = Para("x");
    badExtra.extra = "[1]";
    EXPECT_EQ(CompactJson(RtBlockToJson(RtBlockFromParagraph(badExtra))),
              R"({"runs":[{"text":"x","type":"text"}],"type":"paragraph"})");
}

TEST(RtBodyConversion, ListsStoredApartStayApart)
{
    // Two bullet lists in a row, and two items of one list that each hold only a numbered list: joined,
    // either would come back as different content.
    const std::string apart =
        R"([{"items":[{"blocks":[{"runs":[{"text":"a","type":"text"}],"type":"paragraph"}]}],"ordered":false,"type":"list"},)"
        R"({"items":[{"blocks":[{"runs":[{"text":"b","type":"text"}],"type":"paragraph"}]}],"ordered":false,"type":"list"}])";
    EXPECT_EQ(RoundTrip(apart), apart);
    const std::string nested =
        R"([{"items":[{"blocks":[{"items":[{"blocks":[{"runs":[{"text":"a","type":"text"}],"type":"paragraph"}]}],"ordered":true,"type":"list"}]},)"
        R"({"blocks":[{"items":[{"blocks":[{"runs":[{"text":"b","type":"text"}],"type":"paragraph"}]}],"ordered":true,"type":"list"}]}],"ordered":false,"type":"list"}])";
    EXPECT_EQ(RoundTrip(nested), nested);

    // A new item typed at the end of the first list stays in it.
    RtDocument document = RtDocumentFromBody(Body(apart));
    // The split returns a position in the new paragraph, which is where "c" goes. The new item has
    // to take over the list of the paragraph it was split from, giving the first list two items
    // and leaving the second one separate.
    const RtPosition item = document.splitParagraph(At(0, 1));
    document.insertText(item, "c", {});
    const RtBody saved = RtDocumentToBody(document);
    ASSERT_EQ(saved.blocks.size(), 2u);
    EXPECT_EQ(saved.blocks[0].items.size(), 2u);
}

// A body read block by block while its text is parsed gives what the parsed whole gives, for what a
// reader may meet: every kind of block and run, runs that turn out to belong to no paragraph (a raw
// block, a code block carrying them as an unknown member, members given twice), blocks and runs that
// are no objects, and the texts that are refused, with the same reason.
TEST(RtBodyConversion, ABodyReadAsItComesEqualsTheWholeRead)
{
    // The body comes last before the closing brace, so a case can add further members after it,
    // such as a second body. The head can be replaced to leave out the version.
    const auto document = [](const std::string& body, const std::string& head = R"("format":"KBD","version":1)") {
        return "{" + head + R"(,"title":"T","tags":[["a","b"]],"x-top":{"k":[1]},"body":)" + body + "}";
    };
    const std::string lineBreaks = [] {
        std::string runs;
        for (int i = 0; i < 300; ++i) {
            runs += R"({"type":"linebreak"},)";
        }
        return R"([{"runs":[)" + runs + R"({"type":"text","text":"Ende"}],"type":"paragraph"}])";
    }();
    // Wraps a paragraph in 18 lists, one inside the other, for the cases about nesting too deeply.
    std::string deepList = R"({"type":"paragraph","runs":[]})";
    for (int depth = 0; depth < 18; ++depth) {
        deepList = R"({"type":"list","ordered":false,"items":[{"blocks":[)" + deepList + "]}]}";
    }
    // Stops right after "type": so that a case can supply the type itself. The runs come first, so
    // a streaming reader meets them before it knows what block they belong to.
    const std::string runsFirst = R"({"runs":[{"text":"a","type":"text"},{"type":"linebreak"}],"type":)";
    const std::string cell = R"({"blocks":[{"type":"paragraph","runs":[{"type":"text","text":"c"}]}],"x-c":1})";
    const std::string row = R"({"cells":[)" + cell + R"(,{"blocks":[]}],"x-r":[1]})";
    // Places a table after an ordinary paragraph, with the rows ahead of the type. The second
    // argument replaces all that follows the rows, so a case can give another type, a second set
    // of rows or none at all.
    const auto table = [&](const std::string& rows, const std::string& after = R"("type":"table")") {
        return "[" + runsFirst + R"("paragraph"},{"rows":[)" + rows + "]," + after + "}]";
    };
    // One row past the most a table may hold.
    const std::string manyRows = [] {
        std::string rows = R"({"cells":[{"blocks":[]}]})";
        // One row from above plus 10000 here make 10001. The case with the most rows cuts the text
        // after its first comma, which removes the first row and leaves exactly 10000.
        for (int i = 0; i < 10000; ++i) {
            rows += R"(,{"cells":[{"blocks":[]}]})";
        }
        return rows;
    }();
    struct Case
    {
        const char* name;
        std::string text;
    };
    // No case says whether its text is valid. The whole read decides that, and the streamed read
    // has to agree, down to the wording of the error. The broken text is cut at 500 characters, in
    // the middle of the run list.
    for (const Case& c : {
             Case{"every kind", document(EveryKind())},
             Case{"line breaks", document(lineBreaks)},
             Case{"empty body", document("[]")},
             Case{"runs before the type",
                  document("[" + runsFirst + R"("paragraph"},)" + runsFirst + R"("heading","level":3}])")},
             Case{"heading of no level", document("[" + runsFirst + R"("heading","level":7}])")},
             Case{"block of no type", document(R"([{"runs":[{"type":"text","text":"x"}]}])")},
             Case{"unknown block type", document("[" + runsFirst + R"("poem"}])")},
             Case{"code carrying runs", document("[" + runsFirst + R"("code","text":"c"}])")},
             Case{"runs given twice", document(R"([{"type":"paragraph","runs":[{"type":"text","text":"1"}],)"
                                               R"("runs":[{"type":"text","text":"2"}]}])")},
             Case{"body given twice",
                  document(R"([{"type":"paragraph","runs":[{"type":"text","text":"1"}]}],"body":[])")},
             Case{"runs that are no array", document(R"([{"type":"paragraph","runs":{"a":[1]}}])")},
             Case{"runs and blocks that are no objects",
                  document(R"([{"type":"paragraph","runs":["x",3,[1,[2]],null]},"text",7,[[]]])")},
             Case{"lists too deep", document("[" + deepList + "]")},
             Case{"table",
                  document(table(row + "," + row, R"("type":"table","header_rows":1,"align":["left","right"])"))},
             Case{"table of the most rows", document(table(manyRows.substr(manyRows.find(',') + 1)))},
             Case{"table of a row too many", document(table(manyRows))},
             Case{"table whose rows differ", document(table(row + R"(,{"cells":[{"blocks":[]}]})"))},
             Case{"table with a table in a cell",
                  document(table(row + R"(,{"cells":[{"blocks":[{"type":"table","rows":[]}]},{"blocks":[]}]})"))},
             Case{"table with rows that are no objects", document(table(row + R"(,7,"r")"))},
             Case{"table of more header rows", document(table(row, R"("type":"table","header_rows":2)"))},
             Case{"table of too few alignments", document(table(row, R"("type":"table","align":["left"])"))},
             Case{"table with runs", document(table(row, R"("type":"table","runs":[{"type":"text","text":"x"}])"))},
             Case{"table rows given twice", document(table(row, R"("type":"table","rows":[)" + row + "]"))},
             Case{"rows on a paragraph", document(table(row, R"("type":"paragraph","runs":[])"))},
             Case{"rows on an unknown block", document(table(row, R"("type":"diagram")"))},
             Case{"rows on a block of no type", document(table(row, R"("x":1)"))},
             Case{"table whose cell nests too deep",
                  document(table(row + R"(,{"cells":[{"blocks":[)" + deepList + R"(]},{"blocks":[]}]})"))},
             Case{"table raw before a cell that nests too deep",
                  document(table(R"({"cells":[]},{"cells":[{"blocks":[)" + deepList + "]}]}"))},
             Case{"no version", document(lineBreaks, R"("format":"KBD")")},
             Case{"body no list", document(R"({"blocks":[]})")},
             Case{"no document", R"([{"format":"KBD"}])"},
             Case{"broken text", document(lineBreaks).substr(0, 500)},
         }) {
        SCOPED_TRACE(c.name);
        KbdDocument whole;
        std::string wholeError;
        const bool wholeRead = ParseKbdDocument(c.text, whole, wholeError);
        KbdDocument streamed;
        std::string streamedError;
        // A new reader for each case, so no paragraphs are carried over from a text that was
        // refused halfway.
        RtDocumentReader reader;
        const bool streamedRead = ParseKbdDocument(c.text, streamed, streamedError, reader);
        ASSERT_EQ(streamedRead, wholeRead) << streamedError;
        EXPECT_EQ(streamedError, wholeError);
        // After a refusal only the error counts; neither result is looked at further.
        if (!wholeRead) {
            continue;
        }
        // When streaming, the content goes straight into the reader and the parsed document keeps
        // an empty body. The paragraphs are then fetched with take().
        EXPECT_TRUE(streamed.body.blocks.empty());
        const RtDocument read = reader.take();
        const RtDocument converted = RtDocumentFromBody(whole.body);
        EXPECT_TRUE(read == converted);
        EXPECT_EQ(Written(RtDocumentToBody(read)), Written(RtDocumentToBody(converted)));
        // The streamed document has no body, so the other one is emptied too. What remains to
        // compare is everything around it: title, tags and unknown keys such as "x-top".
        whole.body.blocks.clear();
        EXPECT_EQ(WriteKbdDocument(streamed), WriteKbdDocument(whole));
    }
}
