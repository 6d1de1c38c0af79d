// What a form does for its documents: window titles, the next number of a sequence field and repeated
// values of unique fields, within the groups of the rules' per fields.
#include "model/KbForm.h"

#include <gtest/gtest.h>

namespace {

// Every field gets the type "text" whatever JSON its values hold, so the number 2026 ends up in a
// text field here. An empty value list passes a field that has no values, which is a different
// case from leaving the field out.
KbdDocument DocumentWith(const std::vector<std::pair<std::string, std::vector<json>>>& fields)
{
    KbdDocument doc;
    for (const auto& [name, values] : fields) {
        doc.setField(name, "text", values);
    }
    return doc;
}

TEST(WindowTitle, Placeholders)
{
    struct Case
    {
        const char* templ;
        std::vector<json> nummer; // empty: the document lacks the field
        const char* title;
    };
    // Several values are joined with "; ", true reads "ja", and names match in either case. A
    // placeholder runs from an opening brace to the next closing one, so "{a{Nummer}" asks for a
    // field "a{Nummer", which does not exist, and leaves nothing. A brace that is not closed stays
    // in the title as typed.
    const Case cases[] = {
        {"{$Title} – {Nummer}", {7}, "Abc – 7"},
        {"{$Title} – {Nummer}", {7, 8}, "Abc – 7; 8"},
        {"{$Title} – {Nummer}", {}, "Abc – "},
        {"{$TITLE}/{nummer}", {true, 2.5}, "Abc/ja; 2.5"},
        {"{Nummer", {7}, "{Nummer"},
        {"x{", {7}, "x{"},
        {"{}", {7}, ""},
        {"{a{Nummer}", {7}, ""},
        {"", {7}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        KbForm form;
        form.windowTitleTemplate = c.templ;
        KbdDocument doc;
        // The row without values must leave the field out, since a field that is set but holds no
        // values is checked on its own after the loop.
        if (!c.nummer.empty()) {
            doc.setField("Nummer", "number", c.nummer);
        }
        EXPECT_EQ(form.windowTitle(doc, "Abc"), c.title);
    }
    KbForm form;
    form.windowTitleTemplate = "[{Leer}]";
    EXPECT_EQ(form.windowTitle(DocumentWith({{"Leer", {}}}), "Abc"), "[]");
}

TEST(RuleGroups, KeyAndMembership)
{
    const KbdDocument doc = DocumentWith({{"Jahr", {json(2026), json(2027)}}, {"Ort", {}}});
    // The key keeps the order of the per list and lower-cases the names. Of 2026 and 2027 only
    // 2026 enters it, and a field without values gives the same empty text as a missing one.
    const RuleGroup key = RuleGroupKey(doc, {"JAHR", "Ort", "Fehlt"});
    EXPECT_EQ(key, (RuleGroup{{"jahr", "2026"}, {"ort", ""}, {"fehlt", ""}}));

    EXPECT_TRUE(InRuleGroup({{"jahr", "2026"}}, key)); // missing per fields count as empty
    EXPECT_TRUE(InRuleGroup({{"jahr", "2026"}, {"ort", ""}, {"x", "1"}}, key));
    EXPECT_FALSE(InRuleGroup({{"jahr", "2026"}, {"ort", "Bonn"}}, key));
    EXPECT_FALSE(InRuleGroup({}, key));
    // An empty key sets no condition, so even a document without values belongs to the group.
    EXPECT_TRUE(InRuleGroup({}, RuleGroup{}));
}

TEST(NextSequenceValue, LargestOfTheGroupPlusOne)
{
    // The values are stored under lower-case names, so the field "Nr" has to find "nr". Among the
    // odd texts " 5" counts as a number, while "x", "50 " and "nan" are passed over.
    KbFormField field;
    field.name = "Nr";
    const RuleDocumentValues documents = {
        {"d1", {{"nr", "3"}, {"jahr", "2026"}}},    {"d2", {{"nr", "x"}, {"jahr", "2026"}}},
        {"d3", {{"nr", "10"}, {"jahr", "2026"}}},   {"d4", {{"nr", "99"}, {"jahr", "2025"}}},
        {"d5", {{"nr", "12.7"}, {"jahr", "2024"}}}, {"d6", {{"nr", " 5"}, {"jahr", "2023"}}},
        {"d7", {{"nr", "50 "}, {"jahr", "2023"}}},  {"d8", {{"nr", "nan"}, {"jahr", "2022"}}},
    };
    struct Case
    {
        const char* year;
        const char* exclude;
        int64_t next;
    };
    // In 2026 the largest number is 10, which gives 11; with d3 excluded it is 3, which gives 4.
    // The fraction is cut off, so 12.7 leads to 13. 2023 gives 6 because "50 " does not count, and
    // a group without a usable number starts at 1.
    const Case cases[] = {
        {"2026", "", 11}, {"2026", "d3", 4}, {"2025", "", 100}, {"2024", "", 13},
        {"2023", "", 6},  {"2022", "", 1},   {"2030", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + " ohne " + c.exclude);
        EXPECT_EQ(NextSequenceValue(field, documents, {{"jahr", c.year}}, c.exclude), c.next);
    }
    EXPECT_EQ(NextSequenceValue(field, {}, {}, ""), 1);
}

TEST(NextSequenceValue, ClampsAtTheTopOfTheRange)
{
    KbFormField field;
    field.name = "Nr";
    // One more than these values does not fit into int64_t, so the result has to stay at the
    // maximum instead of wrapping round to a negative number.
    for (const char* huge : {"9223372036854775807", "1e300", "inf"}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(NextSequenceValue(field, {{"d1", {{"nr", huge}}}}, {}, ""), INT64_MAX);
    }
    // This is 2^63 - 1024, the largest double below 2^63, so it must not be clamped yet. The
    // expected 9223372036854774785 has no exact double, so the one has to be added as an integer.
    EXPECT_EQ(NextSequenceValue(field, {{"d1", {{"nr", "9223372036854774784"}}}}, {}, ""), 9223372036854774785);
}

TEST(FindSameValueDocument, FirstOtherDocumentOfTheGroup)
{
    KbFormField field;
    field.name = "Code";
    const RuleDocumentValues documents = {
        {"a", {{"code", "X"}, {"ort", "Bonn"}}},
        {"b", {{"code", "X"}, {"ort", "Köln"}}},
        {"c", {{"code", "x"}, {"ort", "Köln"}}},
    };
    EXPECT_EQ(FindSameValueDocument(field, documents, "X", {{"ort", "Köln"}}, ""), "b");
    // With b excluded, c is still in the group Köln, but its "x" does not equal "X". An empty
    // result means that no other document has the value.
    EXPECT_EQ(FindSameValueDocument(field, documents, "X", {{"ort", "Köln"}}, "b"), "");
    EXPECT_EQ(FindSameValueDocument(field, documents, "X", {}, ""), "a");
    EXPECT_EQ(FindSameValueDocument(field, documents, "Y", {}, ""), "");
}

// Results come field by field, then group by group, then by creation time, and each names the
// oldest document of its group. In Bonn b is oldest, so c and a are reported against it; d is
// alone in Köln. Empty values are no duplicates, so of the mails only b and d share "m", and d is
// older.
TEST(FindDuplicateValues, LaterDocumentsOfEachGroupNameTheOldest)
{
    KbForm form;
    form.fields.resize(3);
    form.fields[0].name = "Nr";
    form.fields[0].sequence = true; // sequence fields are not looked at
    form.fields[1].name = "Code";
    form.fields[1].unique = true;
    form.fields[1].uniquePer = {"Ort"};
    form.fields[2].name = "Mail";
    form.fields[2].unique = true;
    const RuleDocumentValues documents = {
        {"a", {{"nr", "1"}, {"code", "X"}, {"ort", "Bonn"}, {"mail", ""}}},
        {"b", {{"nr", "1"}, {"code", "X"}, {"ort", "Bonn"}, {"mail", "m"}}},
        {"c", {{"nr", "1"}, {"code", "X"}, {"ort", "Bonn"}, {"mail", ""}}},
        {"d", {{"code", "X"}, {"ort", "Köln"}, {"mail", "m"}}},
        {"e", {{"code", "X"}}},
        {"f", {{"code", "X"}, {"ort", ""}}},
    };
    const CreationTimes createdAt = {
        {"a", "2026-01-03T00:00:00.000Z"}, {"b", "2026-01-01T00:00:00.000Z"}, {"c", "2026-01-02T00:00:00.000Z"},
        {"d", "2025-01-01T00:00:00.000Z"}, {"f", "2026-01-01T00:00:00.000Z"},
    };
    const std::vector<DuplicateValue> duplicates = FindDuplicateValues(form, documents, createdAt);
    // The checks below index up to 3, so a shorter list has to end the test here.
    ASSERT_EQ(duplicates.size(), 4u);
    const auto expect = [&](size_t i, const char* document, const char* field, const char* value, const char* first) {
        SCOPED_TRACE(i);
        EXPECT_EQ(duplicates[i].document, document);
        EXPECT_EQ(duplicates[i].field, field);
        EXPECT_EQ(duplicates[i].value, value);
        EXPECT_EQ(duplicates[i].firstDocument, first);
    };
    // Group texts in byte order: "\x1fX" (no Ort) before "Bonn\x1fX"; the document without a creation time
    // sorts last.
    expect(0, "e", "Code", "X", "f");
    expect(1, "c", "Code", "X", "b");
    expect(2, "a", "Code", "X", "b");
    expect(3, "b", "Mail", "m", "d");

    // Without a unique rule nothing is reported, although all six documents share the code "X".
    KbForm plain;
    plain.fields.resize(1);
    plain.fields[0].name = "Code";
    EXPECT_TRUE(FindDuplicateValues(plain, documents, createdAt).empty());
}

} // namespace
