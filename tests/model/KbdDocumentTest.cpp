// The KBD document text: every refusal in the order of checking, the exact bytes of the writer, and
// lossless parse-write-parse including members, fields, blocks and runs the reader does not know.
#include "model/KbdDocument.h"

#include <gtest/gtest.h>

namespace {

// Extra members have to bring their own leading comma; an empty text gives the smallest valid
// document.
std::string Doc(const std::string& members)
{
    return R"({"format":"KBD","version":1,"title":"T","body":[])" + members + "}";
}

// Needed beside std::string's repeat constructor because that one takes a single char, while "ä"
// is two bytes in UTF-8.
std::string Repeat(const std::string& text, size_t times)
{
    std::string result;
    for (size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST(ParseKbdDocument, RefusalsInOrder)
{
    const std::string kunde = R"({"type":"text","values":[]})";
    // Each entry is a valid tag by itself, so only their number, one above the limit of 64, can
    // cause the refusal.
    std::string sixtyFiveTags = "[";
    for (int i = 0; i < 65; ++i) {
        sixtyFiveTags += std::string(i ? "," : "") + R"(["a"])";
    }
    sixtyFiveTags += "]";
    struct Case
    {
        std::string text;
        std::string error; // "" for accepted; a prefix ending in ": " for JSON errors
    };
    // 18446744073709551615 is 2^64 - 1 and would turn into -1 as a signed number; 1000001 lies
    // just above the highest accepted version, 1000000, which a later row lets through. The tag
    // with 17 names is one too long. For the doubled field the message names "kunde", although it
    // comes first in the text, because the JSON library keeps members in byte order and "Kunde"
    // sorts before it. Field types the reader does not know accept values of any kind, and a byte
    // order mark before the text is skipped.
    const std::vector<Case> cases = {
        {"", "kein gültiges JSON: "},
        {R"({"format":"KBD","x":1e400})", "kein gültiges JSON: "},
        {"{\"format\":\"KBD\" // Kommentar\n}", "kein gültiges JSON: "},
        {Repeat("[", 600) + Repeat("]", 600), "kein gültiges JSON: "},
        {"[]", "kein KBD-Dokument (kein JSON-Objekt)"},
        {R"({"format":"kbd","version":1,"title":"T","body":[]})",
         "kein KBD-Dokument (format fehlt oder ist nicht \"KBD\")"},
        {R"({"version":1,"title":"T","body":[]})", "kein KBD-Dokument (format fehlt oder ist nicht \"KBD\")"},
        {R"({"format":"KBD","version":0,"title":"T","body":[]})", "version fehlt oder ist keine positive ganze Zahl"},
        {R"({"format":"KBD","version":-1,"title":"T","body":[]})", "version fehlt oder ist keine positive ganze Zahl"},
        {R"({"format":"KBD","version":1.0,"title":"T","body":[]})", "version fehlt oder ist keine positive ganze Zahl"},
        {R"({"format":"KBD","version":1000001,"title":"T","body":[]})",
         "version fehlt oder ist keine positive ganze Zahl"},
        {R"({"format":"KBD","version":18446744073709551615,"title":"T","body":[]})",
         "version fehlt oder ist keine positive ganze Zahl"},
        {R"({"format":"KBD","version":"1","title":"T","body":[]})", "version fehlt oder ist keine positive ganze Zahl"},
        {R"({"format":"KBD","version":1,"body":[]})", "title fehlt oder ist kein Text"},
        {R"({"format":"KBD","version":1,"title":null,"body":[]})", "title fehlt oder ist kein Text"},
        {R"({"format":"KBD","version":1,"title":")" + Repeat("ä", 1025) + R"(","body":[]})",
         "Titel länger als 1024 Zeichen"},
        {Doc(R"(,"tags":)" + sixtyFiveTags), "tags ist keine Liste oder hat mehr als 64 Einträge"},
        {Doc(R"(,"tags":{})"), "tags ist keine Liste oder hat mehr als 64 Einträge"},
        {Doc(R"(,"categories":"a")"), "tags ist keine Liste oder hat mehr als 64 Einträge"},
        {Doc(R"(,"tags":[[]])"), "Tag ist keine Liste mit 1 bis 16 Namen"},
        {Doc(R"(,"tags":[)" + std::string("[") + Repeat(R"("a",)", 16) + R"("a"]])"),
         "Tag ist keine Liste mit 1 bis 16 Namen"},
        {Doc(R"(,"tags":[[""]])"), "Tag-Name leer, kein Text oder zu lang"},
        {Doc(R"(,"tags":[[5]])"), "Tag-Name leer, kein Text oder zu lang"},
        {Doc(R"(,"fields":[])"), "fields ist kein Objekt oder hat mehr als 1024 Felder"},
        {Doc(R"(,"fields":{"":)" + kunde + "}"), "Feldname leer oder länger als 256 Zeichen"},
        {Doc(R"(,"fields":{")" + Repeat("ä", 257) + R"(":)" + kunde + "}"),
         "Feldname leer oder länger als 256 Zeichen"},
        {Doc(R"(,"fields":{"kunde":)" + kunde + R"(,"Kunde":)" + kunde + "}"),
         "Feld doppelt (Groß-/Kleinschreibung zählt nicht): kunde"},
        {Doc(R"(,"fields":{"Kunde":{"type":"text","values":"x"}})"),
         "Feld Kunde: type oder values fehlt, oder mehr als 10000 Werte"},
        {Doc(R"(,"fields":{"Kunde":"text"})"), "Feld Kunde: type oder values fehlt, oder mehr als 10000 Werte"},
        {Doc(R"(,"fields":{"Kunde":{"values":[]}})"), "Feld Kunde: type oder values fehlt, oder mehr als 10000 Werte"},
        {Doc(R"(,"fields":{"Nr":{"type":"number","values":["12"]}})"), "Feld Nr: Wert passt nicht zum Typ number"},
        {R"({"format":"KBD","version":1,"title":"T"})", "body fehlt oder ist keine Liste"},
        {R"({"format":"KBD","version":1,"title":"T","body":{}})", "body fehlt oder ist keine Liste"},
        {Doc(R"(,"tags":[["a"]],"fields":{"Farbe":{"type":"farbe","values":[{"r":1},null]}})"), ""},
        {R"({"format":"KBD","version":1000000,"title":"","body":[]})", ""},
        {"\xEF\xBB\xBF" + Doc(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 100));
        KbdDocument doc;
        doc.title = "vorher";
        std::string error;
        const bool ok = ParseKbdDocument(c.text, doc, error);
        // An empty error in the table marks a text that has to be accepted, so one loop serves
        // both outcomes.
        ASSERT_EQ(ok, c.error.empty()) << error;
        if (!ok) {
            if (c.error.back() == ' ') {
                EXPECT_EQ(error.substr(0, c.error.size()), c.error);
                // Something must follow the prefix, so that the user learns what is wrong with the
                // JSON and not just that it is invalid.
                EXPECT_GT(error.size(), c.error.size());
            } else {
                EXPECT_EQ(error, c.error);
            }
            // A refused text leaves the caller's document untouched, which lets a caller parse
            // straight into a document it still needs.
            EXPECT_EQ(doc.title, "vorher");
        }
    }
}

TEST(ParseKbdDocument, SizeLimitComesBeforeParsing)
{
    const std::string head = R"({"format":"KBD","version":1,"title":"T","body":[],"pad":")";
    // The 2 stands for the closing quote and brace, so the whole text is exactly as long as the
    // limit allows.
    std::string text = head + std::string(kMaxKbdDocumentBytes - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(text.size(), kMaxKbdDocumentBytes);
    KbdDocument doc;
    std::string error;
    EXPECT_TRUE(ParseKbdDocument(text, doc, error)) << error;
    // The extra byte lands inside the padding string, so the text is still valid JSON and only its
    // length can be the reason for the refusal.
    text.insert(head.size(), "x");
    EXPECT_FALSE(ParseKbdDocument(text, doc, error));
    EXPECT_EQ(error, "Dokument größer als 16 MiB");
}

TEST(ParseKbdDocument, ValidationNeverThrowsOnWrongTypes)
{
    // Wrong kinds wherever an object, list or string is expected.
    const std::vector<std::string> texts = {
        R"({"format":1,"version":1,"title":"T","body":[]})",
        R"({"format":"KBD","version":[],"title":"T","body":[]})",
        R"({"format":"KBD","version":1,"title":{},"body":[]})",
        R"({"format":"KBD","version":1,"title":"T","body":[1,"x",null,{"type":5},{"type":"list","items":5,"ordered":true}]})",
        R"({"format":"KBD","version":1,"title":"T","body":[{"type":"paragraph","runs":[1,{"type":[]}]}]})",
        R"({"format":"KBD","version":1,"title":"T","body":[{"type":"table","rows":[5]}]})",
        R"({"format":"KBD","version":1,"title":"T","body":[{"type":"table","rows":[{"cells":[5]}]}]})",
        R"({"format":"KBD","version":1,"title":"T","fields":{"a":[]},"body":[]})",
        R"({"format":"KBD","version":1,"title":"T","encrypted":{"blobs":{"x":1}},"body":[]})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        KbdDocument doc;
        std::string error;
        // Accepted documents are also written, searched for blobs and turned into plain text,
        // because odd blocks may be carried along and would otherwise cause trouble only later,
        // far from the parser.
        EXPECT_NO_THROW({
            if (ParseKbdDocument(text, doc, error)) {
                (void)WriteKbdDocument(doc);
                (void)doc.referencedBlobs();
                (void)doc.plainText();
            }
        });
    }
}

TEST(WriteKbdDocument, ExactBytes)
{
    // A fresh document already has format, version 1 and an empty body, while lists without
    // entries are left out.
    EXPECT_EQ(WriteKbdDocument(KbdDocument()), R"({"body":[],"format":"KBD","title":"","version":1})");

    KbdDocument doc;
    doc.title = "Tür \"1\"\t\x7F";
    doc.tags = {{"Kunden", "Meier"}, {"offen"}};
    // Nr is set before Erledigt but written after it, since fields are written sorted by name. A
    // floating-point 1000 keeps its ".0" and so stays distinct from an integer when it is read
    // again.
    doc.setField("Nr", "number", {json(1000.0), json(-3), json(0.1)});
    doc.setField("Erledigt", "bool", {json(false)});
    RtBlock paragraph;
    RtRun run;
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01b"
    // would be one character, 0x1B, instead of 0x01 and the letter b.
    run.text = std::string("a\x01") + "b";
    paragraph.runs.push_back(run);
    doc.body.blocks.push_back(paragraph);
    // readers and encrypted are set so that the comparison below can show they do not reach the
    // text; they live in memory only.
    doc.readers = {"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"};
    doc.encrypted = true;
    // Members come in alphabetical order without spaces. In a raw string \t is a backslash and a
    // t, which is the JSON escape expected here. The byte 0x7F needs no escape in JSON, so it is
    // written as it is, and an ordinary literal has to supply it between the raw ones.
    EXPECT_EQ(
        WriteKbdDocument(doc),
        R"({"body":[{"runs":[{"text":"a\u0001b","type":"text"}],"type":"paragraph"}],)"
        R"("fields":{"Erledigt":{"type":"bool","values":[false]},"Nr":{"type":"number","values":[1000.0,-3,0.1]}},)"
        R"("format":"KBD","tags":[["Kunden","Meier"],["offen"]],"title":"Tür \"1\"\t)"
        "\x7F"
        R"(","version":1})");
}

TEST(WriteKbdDocument, RoundTripIsLosslessAndCanonical)
{
    // The text gathers things the writer must keep, such as the block "quote", the run "sparkle",
    // the member "hinweis" and the style, and things it may normalise: spaces, member order, the
    // old name "categories", number spellings, and members that only repeat a default, such as
    // "bold": false.
    const std::string stored =
        "{ \"zusatz\": {\"encrypted\": true, \"n\": [1, 2.50, -0]},\n"
        "  \"format\": \"KBD\", \"version\": 3, \"title\": \"Ü\",\n"
        "  \"categories\": [[\"a\", \"b\"]],\n"
        "  \"fields\": {\"b\": {\"type\": \"text\", \"values\": [\"x\"], \"hinweis\": 1},"
        "              \"a\": {\"type\": \"unbekannt\", \"values\": [[1], {\"k\": null}]}},\n"
        "  \"body\": [{\"type\": \"quote\", \"text\": \"zitiert\"},"
        "            {\"type\": \"paragraph\", \"runs\": [{\"type\": \"sparkle\", \"text\": \"!\"},"
        "                                              {\"type\": \"text\", \"text\": \"x\", \"bold\": false}],"
        "             \"style\": \"lead\"},"
        "            {\"type\": \"table\", \"header_rows\": 0, \"rows\": [{\"cells\": [{\"blocks\": []}]}]}]\n"
        "}";
    KbdDocument doc;
    std::string error;
    ASSERT_TRUE(ParseKbdDocument(stored, doc, error)) << error;
    EXPECT_EQ(doc.version, 3);
    ASSERT_EQ(doc.tags.size(), 1u);
    ASSERT_EQ(doc.fields.size(), 2u);
    EXPECT_EQ(doc.fields[0].name, "a");
    EXPECT_EQ(doc.fields[1].extra, (json{{"hinweis", 1}}));
    // Members the document does not know are kept in body.extra, not in the document itself. The
    // "encrypted" inside "zusatz" is plain carried-along data and has no effect on the document's
    // own flag.
    EXPECT_EQ(doc.body.extra, json::parse(R"({"zusatz":{"encrypted":true,"n":[1,2.50,-0]}})"));

    const std::string written = WriteKbdDocument(doc);
    // Categories have become tags, 2.50 is written as 2.5 and -0 as 0, and header_rows 0 is gone,
    // but no unknown member is lost.
    EXPECT_EQ(
        written,
        R"({"body":[{"text":"zitiert","type":"quote"},)"
        R"({"runs":[{"text":"!","type":"sparkle"},{"text":"x","type":"text"}],"style":"lead","type":"paragraph"},)"
        R"({"rows":[{"cells":[{"blocks":[]}]}],"type":"table"}],)"
        R"("fields":{"a":{"type":"unbekannt","values":[[1],{"k":null}]},"b":{"hinweis":1,"type":"text","values":["x"]}},)"
        R"("format":"KBD","tags":[["a","b"]],"title":"Ü","version":3,"zusatz":{"encrypted":true,"n":[1,2.5,0]}})");

    KbdDocument again;
    ASSERT_TRUE(ParseKbdDocument(written, again, error)) << error;
    // Writing what was just read must give the same bytes again. If it did not, a document would
    // change each time it is opened and saved without an edit.
    EXPECT_EQ(WriteKbdDocument(again), written);
}

TEST(ParseKbdDocument, TagsWinOverCategoriesAndEmptyListsAreDropped)
{
    KbdDocument doc;
    std::string error;
    // With both lists present categories is dropped and not carried along as an unknown member;
    // otherwise the next write would bring the old list back beside the tags.
    ASSERT_TRUE(ParseKbdDocument(Doc(R"(,"tags":[["t"]],"categories":[["c"]])"), doc, error)) << error;
    EXPECT_EQ(doc.tags, (std::vector<std::vector<std::string>>{{"t"}}));
    EXPECT_EQ(WriteKbdDocument(doc), R"({"body":[],"format":"KBD","tags":[["t"]],"title":"T","version":1})");

    // The same document is used again on purpose: the tag from the first parse must not remain
    // when the second text has an empty list.
    ASSERT_TRUE(ParseKbdDocument(Doc(R"(,"tags":[],"fields":{})"), doc, error)) << error;
    EXPECT_EQ(WriteKbdDocument(doc), R"({"body":[],"format":"KBD","title":"T","version":1})");
}

TEST(ParseKbdDocument, SuccessResetsInMemoryMembers)
{
    KbdDocument doc;
    // Neither member is part of the text, so parsing cannot restore them and a successful parse
    // clears them. Code that knows the values has to set them after the call.
    doc.readers = {"x"};
    doc.encrypted = true;
    std::string error;
    ASSERT_TRUE(ParseKbdDocument(Doc(""), doc, error));
    EXPECT_TRUE(doc.readers.empty());
    EXPECT_FALSE(doc.encrypted);
}

TEST(ParseKbdDocument, NestingLimitOfTheBody)
{
    std::string lists = R"({"runs":[],"type":"paragraph"})";
    // Each pass puts the previous text into one more list, so 17 passes go one level beyond the
    // limit of 16. A list level adds four levels of JSON nesting, 68 in all, which is far below
    // the general JSON limit of 512; the refusal therefore comes from the check on lists.
    for (int i = 0; i < 17; ++i) {
        lists = R"({"type":"list","ordered":false,"items":[{"blocks":[)" + lists + "]}]}";
    }
    KbdDocument doc;
    std::string error;
    EXPECT_FALSE(ParseKbdDocument(R"({"format":"KBD","version":1,"title":"T","body":[)" + lists + "]}", doc, error));
    EXPECT_EQ(error, "Listen tiefer als 16 Ebenen verschachtelt");
}

TEST(ParseKbdDocument, DeepCarriedAlongJsonIsBounded)
{
    // 512 levels of carried-along JSON still read; more are refused before anything recurses over them.
    const std::string ok = Doc(R"(,"x":)" + Repeat("[", 511) + Repeat("]", 511));
    // The document's own braces are the first level, so 511 brackets make exactly 512 levels and
    // one bracket more is too many. The limit matters because code that recurses over such a value
    // uses stack for every level.
    const std::string deep = Doc(R"(,"x":)" + Repeat("[", 512) + Repeat("]", 512));
    KbdDocument doc;
    std::string error;
    EXPECT_TRUE(ParseKbdDocument(ok, doc, error)) << error;
    // Neither text contains spaces, so sorting the members changes their places but not the total
    // length.
    EXPECT_EQ(WriteKbdDocument(doc).size(), ok.size()); // same members, canonical order
    EXPECT_FALSE(ParseKbdDocument(deep, doc, error));
    // The depth limit reports with the same prefix as a syntax error, so callers see it as one
    // more kind of invalid JSON.
    EXPECT_EQ(error, "kein gültiges JSON: tiefer als 512 Ebenen verschachtelt");
    // Brackets inside strings do not count.
    EXPECT_TRUE(ParseKbdDocument(Doc(R"(,"x":")" + Repeat("[", 600) + R"(\"")"), doc, error)) << error;
}

} // namespace
