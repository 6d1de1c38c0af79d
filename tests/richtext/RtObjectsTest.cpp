/*
 * Checks the text side of rich text objects: the German one-line description of a block, the JSON
 * text written for it, and the parse that turns object text back into a block. Most inputs are
 * JSON literals that Block sends through RtBlockFromJson, so the reader is exercised along with
 * the function under test. The last test starts from a whole document instead and checks which
 * objects are collected from it and in what order.
 */
#include "RichTextFixtures.h"

#include "richtext/RtObjects.h"

#include <gtest/gtest.h>

namespace {

RtBlock Block(const std::string& text)
{
    return RtBlockFromJson(json::parse(text));
}

// 64 characters give the digest the length of a SHA-256 in hex, and 'c' is a valid hex digit. No
// blob with this digest is stored here.
const std::string kObjectBlob = "sha256:" + std::string(64, 'c');

} // namespace

TEST(RtObjects, Descriptions)
{
    struct Case
    {
        std::string stored;
        std::string description;
    };
    // The image and attachment texts are left without their closing brace, so that each case can
    // append its own last members.
    const std::string image =
        R"({"type":"image","blob":")" + kObjectBlob + R"(","filename":"a.png","mime_type":"image/png")";
    const std::string attachment = R"({"type":"attachment","blob":")" + kObjectBlob +
                                   R"(","filename":"a.pdf","mime_type":"application/pdf","size":)";
    const std::string cell = R"({"blocks":[]})";
    const std::string row = R"({"cells":[)" + cell + "," + cell + "," + cell + "," + cell + "]}";
    for (const Case& c : {
             // Dimensions appear only when width and height are both there. Sizes switch units at
             // 1024: 1536 / 1024 gives 1.5 KB, 1048576 is the first size in MB, and 1048575 is one
             // byte short of it, so it stays in KB and rounds to 1024.0. Below 1024 the bytes are
             // written without decimals.
             Case{image + R"(,"width":640,"height":480})", "Bild: a.png (640 x 480)"},
             Case{image + R"(,"width":640})", "Bild: a.png"},
             Case{attachment + "1536}", "Anhang: a.pdf (application/pdf, 1.5 KB)"},
             Case{attachment + "1048576}", "Anhang: a.pdf (application/pdf, 1.0 MB)"},
             Case{attachment + "1048575}", "Anhang: a.pdf (application/pdf, 1024.0 KB)"},
             Case{attachment + "1023}", "Anhang: a.pdf (application/pdf, 1023 Byte)"},
             Case{R"({"type":"table","rows":[)" + row + "," + row + "," + row + "]}", "Tabelle: 3 Zeilen, 4 Spalten"},
             Case{R"({"type":"diagram"})", "Unbekannter Inhalt (diagram) \xE2\x80\x93 nur lesbar"},
             Case{R"({"nodes":1})", "Unbekannter Inhalt \xE2\x80\x93 nur lesbar"},
             Case{R"("text")", "Unbekannter Inhalt \xE2\x80\x93 nur lesbar"},
         }) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(DescribeObject(Block(c.stored)), c.description);
    }
    // A table built in code with no rows at all: the column count must not rely on a first row.
    RtBlock emptyTable;
    emptyTable.type = RtBlock::kTable;
    EXPECT_EQ(DescribeObject(emptyTable), "Tabelle: 0 Zeilen, 0 Spalten");
}

// A table's text is written a row at a time; it must be the text of the table's whole tree, whatever
// members stand around its rows.
TEST(RtObjects, ATableIsWrittenAsItsWholeTree)
{
    // The extra members sort before and after the known ones (a-r before cells, z-r after it), and
    // the values hold an escaped quote and a non-ASCII letter, so member order and escaping both
    // count in the comparison.
    const std::string cell = R"({"blocks":[{"type":"paragraph","runs":[{"type":"text","text":"z\u00fc"}]}],"x-c":1})";
    const std::string row = R"({"cells":[)" + cell + R"(,{"blocks":[]}],"a-r":[1,{"b":2}],"z-r":"\"q"})";
    for (const std::string& table : {
             std::string(R"({"type":"table","rows":[{"cells":[{"blocks":[]}]}]})"),
             R"({"type":"table","rows":[)" + row + "," + row + R"(],"header_rows":1,"align":["left","right"]})",
             R"({"type":"table","rows":[)" + row +
                 R"(],"a-first":{"k":[]},"rows-x":1,"s":"t","zz":null,"header_rows":0,"align":["center","left"]})",
         }) {
        SCOPED_TRACE(table);
        const RtBlock block = Block(table);
        ASSERT_EQ(block.type, RtBlock::kTable);
        EXPECT_EQ(ObjectBlockText(block), CompactJson(RtBlockToJson(block)));
    }
}

TEST(RtObjects, ParseObjectBlock)
{
    RtBlock out;
    // A preset type shows whether a refused parse wrote into out.
    out.type = RtBlock::kSeparator;
    const std::string table = R"({"type":"table","rows":[{"cells":[{"blocks":[]}]}]})";
    // The first text is a well-formed block and is still refused, because a table is not accepted
    // here. The others fail as JSON, as a non-object, by a type that is not a string, and by being
    // cut off.
    for (const std::string& other :
         {table, std::string("no json"), std::string("[1]"), std::string(R"({"rows":[],"type":{"image":1}})"),
          std::string(R"({"type":"image","x":[)")}) {
        EXPECT_FALSE(ParseObjectBlock(other, out)) << other;
        EXPECT_EQ(out.type, RtBlock::kSeparator) << other;
    }
    EXPECT_TRUE(ParseObjectBlock(Image().object, out));
    EXPECT_EQ(out.filename, "a.png");
    EXPECT_EQ(ObjectBlockText(out), Image().object);
}

TEST(RtObjects, DistinctImagesAndAttachmentsInOrder)
{
    RtBlock attachment = Block(R"({"type":"attachment","blob":")" + kObjectBlob +
                               R"(","filename":"a.pdf","mime_type":"application/pdf","size":1})");
    // Five objects go in and three come out: the second first.png is a repeat, and the diagram is
    // neither image nor attachment. Images inside paragraphs and objects standing as their own
    // block share one order.
    const RtDocument document = Doc({Para({Text("x"), Image("first.png")}), ObjectBlock(ObjectBlockText(attachment)),
                                     ObjectBlock(R"({"type":"diagram"})"), Para({Image("first.png"), Image("b.png")})});
    const std::vector<RtObjectEntry> objects = RtDocumentObjects(document);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].block.filename, "first.png");
    EXPECT_EQ(objects[1].block.type, RtBlock::kAttachment);
    EXPECT_EQ(objects[2].block.filename, "b.png");
}
