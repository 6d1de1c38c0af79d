// View evaluation: the comparison of value texts and every operator of the condition tree.
#include "model/KbView.h"

#include <gtest/gtest.h>

namespace {

// Covers how views pick documents: value texts are compared first, then whole conditions are
// parsed from JSON and evaluated against field maps, and last the maps themselves are checked.
// Fields builds a map from names and values, and Holds wraps a condition in a minimal view
// definition and asks the view whether the map matches. Field names in conditions are found
// whatever their case, because find lowers the name it is asked for, so the keys stored in a map
// must be lower case already.
TEST(CompareViewValues, NumbersAsNumbersElseTextIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    // Numbers are compared as such when both texts are numbers: 9 comes before 10. "5 " is none
    // because of its trailing blank, so it is compared as text and comes after "10". NaN is
    // neither less nor greater than 5 and gives 0. "ä" sorts behind "z", not beside "a".
    const Case cases[] = {
        {"9", "10", -1},   {"3.0", "3", 0},        {"0x10", "16", 0}, {"Offen", "offen", 0}, {"", "a", -1},
        {"10", "abc", -1}, {"ab", "abc", -1},      {"b", "A", 1},     {"nan", "5", 0},       {"5 ", "10", 1},
        {"ä", "z", 1},     {"-inf", "-1e308", -1}, {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CompareViewValues(c.a, c.b), c.order);
        // Swapping the sides must flip the sign, so the results are exactly -1, 0 or 1.
        EXPECT_EQ(CompareViewValues(c.b, c.a), -c.order);
    }
}

ViewFieldMap Fields(const std::vector<std::pair<std::string, std::vector<std::string>>>& fields)
{
    ViewFieldMap map;
    for (const auto& [name, values] : fields) {
        // A name given twice keeps its last values.
        map[name] = ViewField{"text", values};
    }
    return map;
}

// select is the JSON text of a condition. A definition that does not parse is recorded as a
// failure, and the view is asked all the same.
bool Holds(const std::string& select, const ViewFieldMap& fields)
{
    KbView view;
    std::string error;
    EXPECT_TRUE(ParseViewDefinition(R"({"name":"V","columns":[{"field":"a"}],"select":)" + select + "}", view, error))
        << error;
    return view.matches(fields);
}

TEST(ViewCondition, Operators)
{
    // The three maps differ in what matters to the operators: "leer" is present without values,
    // "status" in beide has two, and nichts has no fields.
    const ViewFieldMap offen = Fields({{"status", {"offen"}}, {"nr", {"3.0"}}, {"leer", {}}, {"flag", {"ja"}}});
    const ViewFieldMap beide = Fields({{"status", {"offen", "erledigt"}}, {"nr", {"10"}}});
    const ViewFieldMap nichts;
    struct Case
    {
        const char* select;
        bool offen;
        bool beide;
        bool nichts;
    };
    // With several values eq needs one that matches, while ne needs that none does: beide holds
    // "erledigt" and fails ne, nichts passes it. A field with an empty value list counts as
    // missing, so even contains "" fails on it. "3.0" equals 3 as a number but stands before "abc"
    // as text. An empty all holds, an empty any does not.
    const Case cases[] = {
        {R"({"field":"Nr","eq":3})", true, false, false},
        {R"({"field":"STATUS","eq":"Offen"})", true, true, false},
        {R"({"field":"Flag","eq":true})", true, false, false},
        {R"({"field":"Nr","gt":9})", false, true, false},
        {R"({"field":"Nr","gt":"abc"})", false, false, false},
        {R"({"field":"Nr","lt":"abc"})", true, true, false},
        {R"({"field":"Status","ne":"erledigt"})", true, false, true},
        {R"({"field":"Status","contains":"FE"})", true, true, false},
        {R"({"field":"Status","contains":""})", true, true, false},
        {R"({"field":"Leer","contains":""})", false, false, false},
        {R"({"field":"Leer","exists":true})", false, false, false},
        {R"({"field":"Leer","missing":true})", true, true, true},
        {R"({"not":{"field":"Status","exists":true}})", false, false, true},
        {R"({"all":[]})", true, true, true},
        {R"({"any":[]})", false, false, false},
        {R"({"any":[{"field":"Nr","eq":10},{"field":"Flag","exists":1}]})", true, true, false},
        {R"({"all":[{"field":"Status","eq":"offen"},{"not":{"field":"Status","eq":"erledigt"}}]})", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        EXPECT_EQ(Holds(c.select, offen), c.offen);
        EXPECT_EQ(Holds(c.select, beide), c.beide);
        EXPECT_EQ(Holds(c.select, nichts), c.nichts);
    }
}

TEST(ViewCondition, ViewWithoutSelectMatchesEverything)
{
    KbView view;
    EXPECT_TRUE(view.matches(ViewFieldMap()));
    KbViewCondition unknown;
    // An operator the evaluation does not know gives false, even though the field has a value.
    unknown.op = "near";
    unknown.field = "a";
    EXPECT_FALSE(unknown.evaluate(Fields({{"a", {"x"}}})));
}

TEST(ViewFieldMap, FindLowersTheName)
{
    ViewFieldMap map = Fields({{"$title", {"T"}}});
    ASSERT_NE(map.find("$Title"), nullptr);
    EXPECT_EQ(map.find("$TITLE")->values, (std::vector<std::string>{"T"}));
    EXPECT_EQ(map.find("$Tags"), nullptr);
    const ViewFieldMap::Entry* entry = map.find("$title");
    EXPECT_EQ(entry->type, "text");
}

TEST(ViewFieldMap, FieldsOverStoredOnesHideThemAndTheRestIsReadBeneath)
{
    const ViewFieldMap stored = Fields({{"$form", {"Alt"}}, {"status", {"offen"}}});
    ViewFieldMap fields = Fields({{"$form", {"Neu"}}, {"$title", {"T"}}});
    // The map keeps a plain pointer, so stored has to outlive fields.
    fields.beneath = &stored;
    ASSERT_NE(fields.find("$Form"), nullptr);
    EXPECT_EQ(fields.find("$Form")->values, (std::vector<std::string>{"Neu"}));
    ASSERT_NE(fields.find("Status"), nullptr);
    EXPECT_EQ(fields.find("Status")->values, (std::vector<std::string>{"offen"}));
    EXPECT_EQ(fields.find("nr"), nullptr);
    EXPECT_TRUE(Holds(R"({"all":[{"field":"Status","eq":"Offen"},{"field":"$form","eq":"neu"}]})", fields));
    // The hidden value must not match either: a field found on top ends the search.
    EXPECT_FALSE(Holds(R"({"field":"$form","eq":"alt"})", fields));
}

// Entries come in any order (a document's fields from its body, a loop's fields over stored ones) and
// are read back by key, in key order, as the store's and the views' readers expect.
TEST(ViewFieldMap, EntriesStayInKeyOrderWhateverTheOrderAdded)
{
    struct Case
    {
        std::vector<const char*> added;
        const char* erased; // null: none
        std::vector<const char*> kept;
    };
    // Adding "b" twice makes one entry, so a single erase removes it. Erasing an absent key
    // changes nothing. Names with "$" come first because that character sorts before letters.
    const Case cases[] = {
        {{"b", "a", "c"}, nullptr, {"a", "b", "c"}},
        {{"c", "b", "a", "b"}, "b", {"a", "c"}},
        {{"$title", "$form", "nummer", "$tags"}, "fehlt", {"$form", "$tags", "$title", "nummer"}},
        {{"a"}, "a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added.front());
        ViewFieldMap map;
        for (const char* key : c.added) {
            map[key].values.push_back(key);
        }
        if (c.erased) {
            map.erase(c.erased);
        }
        std::vector<std::string> keys;
        for (const auto& [key, field] : map) {
            keys.push_back(key);
            // findKey must give the address of the entry in the map itself, not of a copy.
            EXPECT_EQ(map.findKey(key), &field);
            EXPECT_EQ(field.values.front(), key);
        }
        EXPECT_EQ(keys, std::vector<std::string>(c.kept.begin(), c.kept.end()));
        if (c.erased) {
            EXPECT_EQ(map.findKey(c.erased), nullptr);
        }
    }
}

} // namespace
