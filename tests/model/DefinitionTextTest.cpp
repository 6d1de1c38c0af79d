// Rewriting "name" and "alias" inside a definition text: the author's layout survives, nested keys of the
// same name stay untouched, and only a text that is no JSON object is refused.
#include "model/DefinitionText.h"

#include <gtest/gtest.h>

namespace {

// The braces look like an object, but JSON knows no comments, so the parser refuses this text.
const std::string kAuthored = "{\n"
                              "  // not allowed\n"
                              "}";

// The nested "name" stands before the top-level one, so a plain search for the key would change
// "Status". The tab and the odd blanks would be lost if the text were parsed and written anew.
const std::string kForm = "{\n"
                          "  \"fields\" : [ {\"name\": \"Status\",  \"type\": \"text\"} ],\n"
                          "\t\"name\":\"Ticket\" ,\n"
                          "  \"window_title\": \"{$Title}\"\n"
                          "}\n";

TEST(SetDefinitionKey, ReplacesOnlyTheTopLevelValueInPlace)
{
    std::string out;
    ASSERT_TRUE(SetDefinitionName(kForm, "Vorgang", out));
    std::string expected = kForm;
    // 8 is the length of "Ticket" with its quotes.
    expected.replace(expected.find("\"Ticket\""), 8, "\"Vorgang\"");
    EXPECT_EQ(out, expected);
}

TEST(SetDefinitionKey, InsertsAfterNameWhenTheKeyIsMissing)
{
    std::string out;
    ASSERT_TRUE(SetDefinitionAliases(kForm, {"Fall", "Ä"}, out));
    std::string expected = kForm;
    // The new member goes directly behind the value, ahead of the blank and comma that followed
    // it: "Ticket", "alias": ["Fall","Ä"] ,
    expected.insert(expected.find("\"Ticket\"") + 8, ", \"alias\": [\"Fall\",\"Ä\"]");
    EXPECT_EQ(out, expected);

    // An existing list is replaced where it stands.
    std::string again;
    ASSERT_TRUE(SetDefinitionAliases(out, {}, again));
    // 13 counts bytes, not characters, because Ä takes two in UTF-8.
    expected.replace(expected.find("[\"Fall\",\"Ä\"]"), 13, "[]");
    EXPECT_EQ(again, expected);
}

TEST(SetDefinitionKey, FallsBackToAFreshLayout)
{
    // No top-level "name" to insert after: the whole object is written with two blanks.
    std::string out;
    ASSERT_TRUE(SetDefinitionAliases(R"({"fields":[{"name":"a"}],"version":1})", {"X"}, out));
    EXPECT_EQ(out, "{\n  \"alias\": [\n    \"X\"\n  ],\n  \"fields\": [\n    {\n      \"name\": \"a\"\n    }\n  ],\n"
                   "  \"version\": 1\n}");
}

TEST(SetDefinitionKey, RefusesTextThatIsNoObject)
{
    for (const std::string& text : {std::string("[]"), std::string("{"), kAuthored, std::string("")}) {
        std::string out = "unverändert";
        EXPECT_FALSE(SetDefinitionName(text, "x", out)) << text;
        // A refusal leaves the output as it was.
        EXPECT_EQ(out, "unverändert");
    }
}

TEST(JsonValueEnd, ValuesOfEveryKind)
{
    struct Case
    {
        std::string text;
        size_t pos;
        size_t end;
    };
    // The end is the position just behind the value. Brackets inside strings do not count: in the
    // first case the one at 3 is skipped and the one at 15 closes the array, so the end is 16. An
    // escaped quote does not end a string. A bare word may end with the text, but an unclosed
    // string or array, or a start at the end of the text, gives npos.
    const Case cases[] = {
        {R"(["a]",{"b":[1]}] ,)", 0, 16},
        {R"("x\"y" ,)", 0, 6},
        {R"("unterminated)", 0, std::string::npos},
        {R"([1,[2])", 0, std::string::npos},
        {"12, 3", 0, 2},
        {"true}", 0, 4},
        {"null", 0, 4},
        {"ab", 2, std::string::npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonValueEnd(c.text, c.pos), c.end) << c.text;
    }
}

TEST(FindJsonKeyValues, EveryPlaceAtAnyDepth)
{
    // The text is cut off on purpose, as the search needs no complete JSON. Of the four "name"
    // strings two count: the third has no colon behind it and the fourth has no value.
    const std::string text = R"({"name" : "A", "x": {"name":[1]}, "name"  , "name":)";
    const auto places = FindJsonKeyValues(text, "name");
    // ASSERT protects the indexing below. Each place is a pair of start and end, with the end not
    // included.
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(text.substr(places[0].first, places[0].second - places[0].first), "\"A\"");
    EXPECT_EQ(text.substr(places[1].first, places[1].second - places[1].first), "[1]");
}

} // namespace
