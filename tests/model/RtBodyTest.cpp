// The stored rich-text body: what is read as raw and written back byte for byte, what the writer drops
// (false flags, zero header rows), and the nesting limit of lists and tables.
#include "model/RtBody.h"

#include <gtest/gtest.h>

namespace {

// Checks that stored runs and blocks survive the way from JSON to RtRun or RtBlock and back,
// comparing the dumped text. A value the reader cannot take becomes raw and must come out
// unchanged; a known one must be recognised and still give the same text. The helpers build
// paragraphs, cells, rows, tables and nested lists, which the tests combine into values just
// inside or outside a limit. ReadBlocks is tested last, since it reports too deep nesting as an
// error.
const std::string kBlob = "sha256:" + std::string(64, 'a');
const std::string kUuid = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";

json Parse(const std::string& text)
{
    return json::parse(text);
}

json Paragraph(json runs = json::array())
{
    // A brace list made up of pairs that begin with a string becomes a JSON object. Where an array
    // is meant, json::array has to be spelled out, as in the lists of blocks and rows below.
    return {{"type", "paragraph"}, {"runs", std::move(runs)}};
}

// Serves list items as well as table cells, since both keep their content under "blocks".
json Cell(json blocks)
{
    return {{"blocks", std::move(blocks)}};
}

json Table(json rows)
{
    return {{"type", "table"}, {"rows", std::move(rows)}};
}

json Row(size_t cells)
{
    json row = {{"cells", json::array()}};
    for (size_t i = 0; i < cells; ++i) {
        row["cells"].push_back(Cell(json::array({Paragraph()})));
    }
    return row;
}

// Wraps from the inside out: levels counts the lists, and the paragraph in the innermost comes on
// top of that. Zero levels gives the bare paragraph.
json NestedLists(int levels)
{
    json inner = Paragraph();
    for (int i = 0; i < levels; ++i) {
        inner = {{"type", "list"}, {"ordered", false}, {"items", json::array({Cell(json::array({inner}))})}};
    }
    return inner;
}

TEST(RtRunFromJson, UnreadableRunsAreRawAndWrittenBackUnchanged)
{
    // One fault each is enough to make the whole run raw: a newline inside the text, a flag that
    // is a number, a missing url, a size of 1.0 where an integer is needed. Values that are no
    // objects at all are kept the same way.
    const std::vector<json> raws = {
        {{"type", "text"}, {"text", "a\nb"}},
        {{"type", "text"}},
        {{"type", "text"}, {"text", "x"}, {"bold", 1}},
        {{"type", "blink"}, {"text", "x"}},
        {{"type", "link"}, {"text", "x"}},
        {{"type", "documentlink"}, {"text", "x"}, {"database", kUuid}, {"document", "kein-uuid"}},
        {{"type", "image"}, {"blob", kBlob}, {"filename", "a.png"}, {"mime_type", "image/png"}, {"width", 0}},
        {{"type", "image"}, {"blob", kBlob}, {"filename", "a.png"}, {"mime_type", "image/png"}, {"width", 2.5}},
        {{"type", "image"}, {"blob", kBlob}, {"filename", "a.png"}, {"mime_type", "image/png"}, {"height", 1000001}},
        {{"type", "image"}, {"blob", kBlob}, {"filename", "a.png"}, {"mime_type", "image/png"}, {"alt", 3}},
        {{"type", "image"}, {"blob", "sha256:ABC"}, {"filename", "a.png"}, {"mime_type", "image/png"}},
        {{"type", "attachment"}, {"blob", kBlob}, {"filename", "a.pdf"}, {"mime_type", "application/pdf"}},
        {{"type", "attachment"}, {"blob", kBlob}, {"filename", "a.pdf"}, {"mime_type", "x"}, {"size", -1}},
        {{"type", "attachment"}, {"blob", kBlob}, {"filename", "a.pdf"}, {"mime_type", "x"}, {"size", 1.0}},
        json(42),
        json::array({1, 2}),
    };
    for (const json& value : raws) {
        SCOPED_TRACE(value.dump());
        const RtRun run = RtRunFromJson(value);
        EXPECT_EQ(run.type, RtRun::kRaw);
        EXPECT_EQ(RtRunToJson(run).dump(), value.dump());
        // A raw run still exposes its text, which is what lets the plain text of a document
        // include runs of unknown type.
        if (value.is_object() && value.contains("text")) {
            EXPECT_EQ(run.text, value["text"].get<std::string>());
        }
    }
}

TEST(RtRunFromJson, KnownRunsRoundTrip)
{
    const std::string upperUuid = "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
    // Keys stand in alphabetical order because dump writes them so; any other order would fail the
    // comparison. Two texts are picked out by index further down, so new ones belong at the end.
    // The attachment's size is the largest signed 64-bit integer and must pass without rounding.
    const std::vector<std::string> texts = {
        R"({"bold":true,"code":true,"italic":true,"text":"fett","type":"text","underline":true})",
        R"({"text":"Seite","type":"link","url":"https://example.org"})",
        R"({"database":")" + upperUuid + R"(","document":")" + kUuid + R"(","text":"dort","type":"documentlink"})",
        R"({"type":"linebreak"})",
        R"({"alt":"Bild","blob":")" + kBlob +
            R"(","filename":"a.png","height":20,"mime_type":"image/png","type":"image","width":10})",
        R"({"blob":")" + kBlob +
            R"(","filename":"a.pdf","mime_type":"application/pdf","size":9223372036854775807,"type":"attachment"})",
        R"({"color":"red","text":"eigene","type":"text"})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const RtRun run = RtRunFromJson(Parse(text));
        // A raw run would come back unchanged too, so the text comparison alone would not show
        // that the run was understood.
        EXPECT_NE(run.type, RtRun::kRaw);
        EXPECT_EQ(RtRunToJson(run).dump(), text);
    }
    // Upper-case UUIDs are accepted and keep their spelling.
    EXPECT_EQ(RtRunFromJson(Parse(texts[2])).database, upperUuid);
    EXPECT_EQ(RtRunFromJson(Parse(texts[6])).extra, (json{{"color", "red"}}));
}

TEST(RtRunToJson, FalseFlagsAreNeverWritten)
{
    RtRun run;
    run.text = "x";
    // Entries in extra that bear the name of a flag do not reach the output: bold is set here, but
    // the field run.bold is not, and the field decides.
    run.extra = {{"bold", true}, {"italic", false}};
    run.underline = true;
    EXPECT_EQ(RtRunToJson(run).dump(), R"({"text":"x","type":"text","underline":true})");

    // The reader drops explicit false flags as well.
    EXPECT_EQ(RtRunToJson(RtRunFromJson(Parse(R"({"bold":false,"text":"x","type":"text"})"))).dump(),
              R"({"text":"x","type":"text"})");
}

TEST(RtBlockFromJson, UnreadableBlocksAreRawAndWrittenBackUnchanged)
{
    // A fault deep inside makes the outer block raw: one item without blocks spoils its list, one
    // table directly in a cell spoils the table around it. Rows must have equally many cells,
    // align needs one entry for each column (one for two is refused), and header_rows may not
    // exceed the rows, as 3 does for two.
    const std::vector<json> raws = {
        {{"type", "heading"}, {"level", 4}, {"runs", json::array()}},
        {{"type", "heading"}, {"level", "2"}, {"runs", json::array()}},
        {{"type", "paragraph"}},
        {{"type", "quote"}, {"runs", json::array()}},
        {{"type", "list"}, {"ordered", false}, {"items", json::array({Cell(json::array()), json{{"x", 1}}})}},
        {{"type", "list"}, {"ordered", "nein"}, {"items", json::array()}},
        {{"type", "code"}, {"text", "x"}, {"language", 5}},
        Table(json::array()),
        Table(json::array({Row(65)})),
        Table(json::array({Row(2), Row(3)})),
        {{"type", "table"}, {"rows", json::array({Row(1), Row(1)})}, {"header_rows", 3}},
        {{"type", "table"}, {"rows", json::array({Row(2)})}, {"align", json::array({"left"})}},
        {{"type", "table"}, {"rows", json::array({Row(1)})}, {"align", json::array({"LEFT"})}},
        Table(json::array({json{{"cells", json::array({Cell(json::array({Table(json::array({Row(1)}))}))})}}})),
        json(5),
        NestedLists(17),
    };
    for (const json& value : raws) {
        // Cut short because the dump of seventeen nested lists is long.
        SCOPED_TRACE(value.dump().substr(0, 120));
        const RtBlock block = RtBlockFromJson(value);
        EXPECT_EQ(block.type, RtBlock::kRaw);
        EXPECT_EQ(RtBlockToJson(block).dump(), value.dump());
    }
}

TEST(RtBlockFromJson, TableOf10001RowsIsRaw)
{
    json rows = json::array();
    for (int i = 0; i < 10001; ++i) {
        rows.push_back(Row(1));
    }
    EXPECT_EQ(RtBlockFromJson(Table(rows)).type, RtBlock::kRaw);
    // Taking one row away leaves 10000, which is still read as a table.
    rows.erase(rows.begin());
    EXPECT_EQ(RtBlockFromJson(Table(rows)).type, RtBlock::kTable);
}

TEST(RtBlockFromJson, KnownBlocksRoundTrip)
{
    const std::string image =
        R"({"blob":")" + kBlob + R"(","filename":"a.png","mime_type":"image/png","type":"image"})";
    // Unlike a text run, a code block may hold a newline. Members the reader does not know are
    // kept at each place tried here: on a block ("own"), on a list item ("mark") and on a table
    // row ("tint"). A table in a cell is accepted when a list lies between the two.
    const std::vector<std::string> texts = {
        R"({"runs":[],"type":"paragraph"})",
        R"({"level":3,"runs":[{"text":"T","type":"text"}],"type":"heading"})",
        R"({"items":[],"ordered":true,"type":"list"})",
        R"({"items":[{"blocks":[{"runs":[],"type":"paragraph"}],"mark":"x"}],"ordered":false,"type":"list"})",
        R"({"language":"json","text":"a\nb","type":"code"})",
        R"({"text":"","type":"code"})",
        R"({"type":"separator"})",
        image,
        R"({"align":["left","right"],"header_rows":1,"rows":[{"cells":[{"blocks":[]},{"blocks":[]}],"tint":1}],"type":"table"})",
        R"({"rows":[{"cells":[{"blocks":[{"items":[{"blocks":[{"rows":[{"cells":[{"blocks":[]}]}],"type":"table"}]}],"ordered":false,"type":"list"}]}]}],"type":"table"})",
        R"({"own":[1,{"b":2}],"runs":[],"type":"paragraph"})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const RtBlock block = RtBlockFromJson(Parse(text));
        // Looks at the outermost block alone; a raw block further in would not be noticed here.
        EXPECT_NE(block.type, RtBlock::kRaw);
        EXPECT_EQ(RtBlockToJson(block).dump(), text);
    }
}

TEST(RtBlockToJson, ZeroHeaderRowsAndEmptyAlignAreOmitted)
{
    // Zero is read without complaint but not written, so this table does not come back byte for
    // byte.
    const RtBlock block =
        RtBlockFromJson(Parse(R"({"header_rows":0,"rows":[{"cells":[{"blocks":[]}]}],"type":"table"})"));
    ASSERT_EQ(block.type, RtBlock::kTable);
    EXPECT_EQ(RtBlockToJson(block).dump(), R"({"rows":[{"cells":[{"blocks":[]}]}],"type":"table"})");
}

TEST(ReadBlocks, NestingLimit)
{
    std::vector<RtBlock> blocks;
    std::string error;
    // The paragraph inside the sixteenth list does not count as a level.
    EXPECT_TRUE(ReadBlocks(json::array({NestedLists(16)}), blocks, 0, error));
    EXPECT_EQ(blocks.at(0).type, RtBlock::kList);

    blocks.clear();
    // RtBlockFromJson keeps this same value as raw; ReadBlocks refuses it and says why.
    EXPECT_FALSE(ReadBlocks(json::array({NestedLists(17)}), blocks, 0, error));
    EXPECT_EQ(error, "Listen tiefer als 16 Ebenen verschachtelt");

    // Sixteen lists with a table inside the innermost: the table is the seventeenth level.
    json inner = Table(json::array({Row(1)}));
    for (int i = 0; i < 16; ++i) {
        inner = {{"type", "list"}, {"ordered", false}, {"items", json::array({Cell(json::array({inner}))})}};
    }
    // The wording differs from the one above because a table, not a list, crosses the limit.
    // Blocks is not emptied before this call or the next, as neither looks at its content.
    EXPECT_FALSE(ReadBlocks(json::array({inner}), blocks, 0, error));
    EXPECT_EQ(error, "Listen und Tabellen tiefer als 16 Ebenen verschachtelt");

    // A bad list at the limit is raw before the depth is looked at.
    json badAtLimit = {{"type", "list"}, {"ordered", 1}, {"items", json::array()}};
    // Sixteen wrappings put the bad list on the seventeenth level, where a well-formed one would
    // be refused.
    for (int i = 0; i < 16; ++i) {
        badAtLimit = {{"type", "list"}, {"ordered", false}, {"items", json::array({Cell(json::array({badAtLimit}))})}};
    }
    EXPECT_TRUE(ReadBlocks(json::array({badAtLimit}), blocks, 0, error));
}

} // namespace
