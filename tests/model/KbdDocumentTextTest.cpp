// Read-only views of a document: plain text for the search index, document links and referenced blobs.
#include "model/KbdDocument.h"

#include <gtest/gtest.h>

namespace {

// Builds small documents as JSON text, parses them and compares what the read-only views
// plainText, documentLinks and referencedBlobs return. The helpers paste strings together: Text
// makes a run, Para wraps runs in a paragraph, TableOf puts blocks into cells, and Read sets the
// finished body array into a whole document. Nothing is escaped on the way, so arguments must
// already be valid JSON fragments. The blob ids differ in their repeated digit, which lets an
// expected list show order and origin.
const std::string kBlobA = "sha256:" + std::string(64, 'a');
const std::string kBlobB = "sha256:" + std::string(64, 'b');
const std::string kBlobC = "sha256:" + std::string(64, 'c');

// topLevel is pasted right behind the body, so it must be empty or begin with a comma. A failed
// parse is recorded with EXPECT because ASSERT cannot leave a function that returns a value; the
// caller then goes on with whatever doc holds.
KbdDocument Read(const std::string& body, const std::string& topLevel = "")
{
    KbdDocument doc;
    std::string error;
    const std::string text = R"({"format":"KBD","version":1,"title":"T","body":)" + body + topLevel + "}";
    EXPECT_TRUE(ParseKbdDocument(text, doc, error)) << error;
    return doc;
}

std::string Para(const std::string& runs)
{
    return R"({"type":"paragraph","runs":[)" + runs + "]}";
}

std::string Text(const std::string& text)
{
    return R"({"type":"text","text":")" + text + R"("})";
}

// Two rows of two cells; an empty argument gives a cell with an empty block list.
std::string TableOf(const std::string& rowA1, const std::string& rowA2, const std::string& rowB1,
                    const std::string& rowB2)
{
    const auto cell = [](const std::string& blocks) { return R"({"blocks":[)" + blocks + "]}"; };
    return R"({"type":"table","rows":[{"cells":[)" + cell(rowA1) + "," + cell(rowA2) + R"(]},{"cells":[)" +
           cell(rowB1) + "," + cell(rowB2) + "]}]}";
}

TEST(PlainText, BlocksEndTheirLines)
{
    const std::string br = R"({"type":"linebreak"})";
    // The closing brace is left off so that a case can close the object at once or add an alt text
    // first.
    const std::string image =
        R"({"type":"image","blob":")" + kBlobA + R"(","filename":"bild.png","mime_type":"image/png")";
    struct Case
    {
        std::string body;
        std::string text;
    };
    // Cells are parted by a tab and a row ends in one newline: the line break closing cell b adds
    // none, and the empty last cell still leaves its tab, giving "c\t\n". Code that ends in a
    // newline gets no second one. A separator, an unknown block and an empty paragraph give
    // nothing, while an unknown run still gives its text.
    const std::vector<Case> cases = {
        {"[" + Para(Text("Hallo") + "," + br + "," + Text("Welt")) + "]", "Hallo\nWelt\n"},
        {R"([{"type":"heading","level":1,"runs":[)" + Text("Kopf") + R"(]},{"type":"separator"},)" +
             Para(Text("Satz")) + "]",
         "Kopf\nSatz\n"},
        {"[" + TableOf(Para(Text("a")), Para(Text("b") + "," + br), Para(Text("c")), Para("")) + "]", "a\tb\nc\t\n"},
        {"[" + image + "}," + image + R"(,"alt":"Beschreibung"}])", "bild.png\nBeschreibung\n"},
        {R"([{"type":"list","ordered":true,"items":[{"blocks":[)" + Para(Text("eins")) + R"(]},{"blocks":[)" +
             Para(Text("zwei")) + "]}]}]",
         "eins\nzwei\n"},
        {R"([{"type":"code","text":"x = 1\n"},{"type":"attachment","blob":")" + kBlobB +
             R"(","filename":"a.pdf","mime_type":"application/pdf","size":3}])",
         "x = 1\na.pdf\n"},
        {"[]", ""},
        {R"([{"type":"quote","text":"weg"},5,)" + Para("") + "]", ""},
        {"[" + Para(R"({"type":"sparkle","text":"roh"})") + "]", "roh\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Read(c.body).plainText(), c.text);
    }
}

TEST(DocumentLinks, FoundAnywhereDuplicatesKept)
{
    const std::string db = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
    const std::string doc = "1a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
    const std::string link =
        R"({"type":"documentlink","text":"dort","database":")" + db + R"(","document":")" + doc + R"("})";
    const std::string inTable = TableOf(Para(link), "", "", "");
    const std::string body =
        "[" + Para(link + "," + link) + R"(,{"type":"list","ordered":false,"items":[{"blocks":[)" + inTable + "]}]}]";
    const auto links = Read(body).documentLinks();
    // Two links from the paragraph and one from the table inside the list. Without this count an
    // empty result would pass the loop unchecked.
    ASSERT_EQ(links.size(), 3u);
    for (const auto& [database, document] : links) {
        EXPECT_EQ(database, db);
        EXPECT_EQ(document, doc);
    }
}

TEST(ReferencedBlobs, BodyCarriedJsonAndEnvelopeOnceInFirstSeenOrder)
{
    const std::string image =
        R"({"type":"image","blob":")" + kBlobA + R"(","filename":"a.png","mime_type":"image/png"})";
    const std::string body = "[" + image + "," + Para(image) + R"(,{"type":"quote","bild":")" + kBlobB + R"("}])";
    const std::string upper = "sha256:" + std::string(64, 'A');
    const KbdDocument doc = Read(body, R"(,"encrypted":{"blobs":[")" + kBlobC + R"(","kein-blob",")" + kBlobA +
                                           R"("]},"x":[")" + upper + R"("])");
    // A comes from the image, B from a block of unknown type under a key of its own, C from the
    // envelope. The envelope's entries count whatever their form, so "kein-blob" is listed, but
    // the upper-case id under "x" is not.
    EXPECT_EQ(doc.referencedBlobs(), (std::vector<std::string>{kBlobA, kBlobB, kBlobC, "kein-blob"}));

    // A lone string in place of the envelope's array counts as one blob.
    const KbdDocument single = Read("[]", R"(,"encrypted":{"blobs":"eins"})");
    EXPECT_EQ(single.referencedBlobs(), (std::vector<std::string>{"eins"}));
}

} // namespace
