// View definitions: every refusal in the order of checking, condition parsing, column defaults and the text
// of a new view.
#include "model/KbView.h"

#include <gtest/gtest.h>

namespace {

// The one valid column keeps the rest of the view correct, so a refusal can only come from the
// condition that is passed in.
std::string WithSelect(const std::string& select)
{
    return R"({"name":"V","select":)" + select + R"(,"columns":[{"field":"$Title"}]})";
}

// There is no select here, so these views also show that a view may do without one.
std::string WithColumns(const std::string& columns)
{
    return R"({"name":"V","columns":[)" + columns + "]}";
}

// The order of checking shows in texts with two faults: {"columns":[]} reports the missing name,
// and an empty form name is reported although the columns are missing too. Changing the order in
// the parser changes which message a user sees.
TEST(ParseViewDefinition, RefusalsInOrder)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    // Faults inside a condition carry the same prefix "select: " at any depth, as the 5 within any
    // within all shows. 4294967396 is 2^32 + 100 and would look like a valid width of 100 if cut
    // to 32 bits. In the last row two columns have sort, yet the width of column 3 is reported, so
    // the rule of one sorted column is checked only after all columns have been read.
    const std::vector<Case> cases = {
        {"nicht json", "kein gültiges JSON: "},
        {R"({"name":"V","w":1e400})", "kein gültiges JSON: "},
        {"5", "die Definition ist kein JSON-Objekt"},
        {R"({"version":2})", "Ansicht aus einer neueren Tovix-Version (version 2)"},
        {R"({"version":-3,"name":"V"})", "version ist keine ganze Zahl ab 1"},
        {R"({"version":1.5,"name":"V"})", "version ist keine ganze Zahl ab 1"},
        {R"({"columns":[]})", "name fehlt"},
        {R"({"name":"V","form":""})", "form ist kein Name einer Maske"},
        {R"({"name":"V","responses":1})", "responses ist nicht true oder false"},
        {WithSelect("5"), "select: eine Bedingung ist ein Objekt"},
        {WithSelect(R"({"all":[],"x":1})"), "select: all ist eine Liste von Bedingungen und steht allein"},
        {WithSelect(R"({"any":{}})"), "select: any ist eine Liste von Bedingungen und steht allein"},
        {WithSelect(R"({"not":{"field":"A","exists":true},"x":1})"), "select: not steht allein"},
        {WithSelect(R"({"not":{"field":"A"}})"), "select: Feld A ohne eq, ne, lt, gt, contains, exists oder missing"},
        {WithSelect(R"({"field":"A"})"), "select: Feld A ohne eq, ne, lt, gt, contains, exists oder missing"},
        {WithSelect(R"({"eq":1})"), "select: Bedingung ohne field (oder all/any/not)"},
        {WithSelect(R"({"field":"","eq":1})"), "select: Bedingung ohne field (oder all/any/not)"},
        {WithSelect(R"({"field":"A","eq":[1]})"), "select: eq braucht Text, Zahl oder true/false"},
        {WithSelect(R"({"field":"A","contains":null})"), "select: contains braucht Text, Zahl oder true/false"},
        {WithSelect(R"({"all":[{"any":[5]}]})"), "select: eine Bedingung ist ein Objekt"},
        {R"({"name":"V","categorize":["Status",""]})", "categorize nennt Feldnamen"},
        {R"({"name":"V","categorize":5})", "categorize nennt Feldnamen"},
        {R"({"name":"V"})", "columns fehlt (eine Liste mit mindestens einer Spalte)"},
        {R"({"name":"V","columns":[]})", "columns fehlt (eine Liste mit mindestens einer Spalte)"},
        {R"({"name":"V","columns":{"field":"A"}})", "columns fehlt (eine Liste mit mindestens einer Spalte)"},
        {WithColumns(R"({"field":"A"},"B")"), "Spalte 2: field fehlt"},
        {WithColumns(R"({"field":""})"), "Spalte 1: field fehlt"},
        {WithColumns(R"({"field":"A","title":1})"), "Spalte 1: title ist kein Text"},
        {WithColumns(R"({"field":"A","width":23})"), "Spalte 1: width ist eine ganze Zahl von 24 bis 2000"},
        {WithColumns(R"({"field":"A","width":2001})"), "Spalte 1: width ist eine ganze Zahl von 24 bis 2000"},
        {WithColumns(R"({"field":"A","width":100.0})"), "Spalte 1: width ist eine ganze Zahl von 24 bis 2000"},
        {WithColumns(R"({"field":"A","width":4294967396})"), "Spalte 1: width ist eine ganze Zahl von 24 bis 2000"},
        {WithColumns(R"({"field":"A","sort":"Ascending"})"), "Spalte 1: sort ist ascending oder descending"},
        {WithColumns(R"({"field":"A","sort":"ascending"},{"field":"B","sort":"descending"})"),
         "nur eine Spalte kann sort haben"},
        {WithColumns(R"({"field":"A","sort":"ascending"},{"field":"B","sort":"descending"},{"field":"C","width":1})"),
         "Spalte 3: width ist eine ganze Zahl von 24 bis 2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KbView view;
        // A refused definition must not leave a half-filled view behind, so the old name has to be
        // there after the call.
        view.name = "vorher";
        std::string error;
        ASSERT_FALSE(ParseViewDefinition(c.text, view, error));
        // Rows that end in a space are compared as a prefix, since the rest of a JSON error is
        // worded by the parser.
        if (c.error.back() == ' ') {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(view.name, "vorher");
    }
}

TEST(ParseViewDefinition, SmallestViewAndColumnDefaults)
{
    KbView view;
    // An id left over from another view must be gone after a successful parse, so the caller
    // assigns it afterwards.
    view.designId = "alt";
    std::string error;
    // The four columns cover the ways to a title and both ends of the width range: 24 and 2000 are
    // still allowed, while 23 and 2001 are refused in the test above.
    ASSERT_TRUE(ParseViewDefinition(
        WithColumns(R"({"field":"$Size"},{"field":"$Nummer"},{"field":"Status","width":24},{"field":"$TITLE",)"
                    R"("title":"","width":2000,"sort":"descending"})"),
        view, error))
        << error;
    EXPECT_EQ(view.version, 1);
    EXPECT_FALSE(view.hasSelect);
    EXPECT_TRUE(view.categorize.empty());
    EXPECT_FALSE(view.responses);
    EXPECT_EQ(view.designId, "");
    ASSERT_EQ(view.columns.size(), 4u);
    // Without a title of its own, a column for $Size gets the fixed heading "Größe". $Nummer has
    // no such heading and merely loses its $, and an ordinary field uses its name.
    EXPECT_EQ(view.columns[0].title, "Größe");
    EXPECT_EQ(view.columns[0].width, 150);
    EXPECT_EQ(view.columns[1].title, "Nummer");
    EXPECT_EQ(view.columns[2].title, "Status");
    EXPECT_EQ(view.columns[2].width, 24);
    // A title that is given but empty stays empty; only a missing title is replaced. This allows a
    // column without a heading.
    EXPECT_EQ(view.columns[3].title, "");
    EXPECT_EQ(view.columns[3].width, 2000);
    EXPECT_EQ(view.columns[3].sort, "descending");
}

TEST(ParseViewCondition, ValuesAsText)
{
    struct Case
    {
        const char* select;
        const char* op;
        const char* value;
    };
    // Comparison values are kept as text, so true becomes "ja" and 3 becomes "3", in the same form
    // window titles use for field values. Where two operators stand together one of them wins: eq
    // before lt, and exists before missing. What stands beside exists or missing is not looked at,
    // so "exists":false still means exists and is no negation.
    const Case cases[] = {
        {R"({"field":"Nr","eq":true})", "eq", "ja"},
        {R"({"field":"Nr","gt":2.5})", "gt", "2.5"},
        {R"({"field":"Nr","eq":3})", "eq", "3"},
        {R"({"field":"Nr","lt":"x","eq":"y"})", "eq", "y"},
        {R"({"field":"Nr","exists":false})", "exists", ""},
        {R"({"field":"Nr","missing":null,"exists":1})", "exists", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        KbViewCondition condition;
        std::string error;
        ASSERT_TRUE(ParseViewCondition(json::parse(c.select), condition, "select", error)) << error;
        EXPECT_EQ(condition.op, c.op);
        EXPECT_EQ(condition.field, "Nr");
        EXPECT_EQ(condition.value, c.value);
    }
}

TEST(ParseViewDefinition, ConditionTreeAndCategories)
{
    KbView view;
    std::string error;
    // A single text for categorize is accepted in place of a list. The doubled backslash is JSON's
    // escape inside a raw string, so the name holds one backslash.
    ASSERT_TRUE(ParseViewDefinition(R"({"name":"A\\B","form":"Ticket","responses":true,"categorize":"Status",
        "select":{"all":[{"not":{"field":"X","missing":1}},{"any":[]}]},"columns":[{"field":"a"}]})",
                                    view, error))
        << error;
    EXPECT_EQ(view.name, "A\\B");
    EXPECT_EQ(view.form, "Ticket");
    EXPECT_TRUE(view.responses);
    EXPECT_EQ(view.categorize, (std::vector<std::string>{"Status"}));
    ASSERT_TRUE(view.hasSelect);
    EXPECT_EQ(view.select.op, "all");
    // Children keep the order of the list. The size is asserted first because the lines below
    // reach into the children by index.
    ASSERT_EQ(view.select.children.size(), 2u);
    EXPECT_EQ(view.select.children[0].op, "not");
    // The condition under not is stored as its only child, so code that walks the tree can treat
    // it like all and any.
    ASSERT_EQ(view.select.children[0].children.size(), 1u);
    EXPECT_EQ(view.select.children[0].children[0].op, "missing");
    EXPECT_EQ(view.select.children[1].op, "any");
    // An empty any is accepted by the parser and stays in the tree as a node without children.
    EXPECT_TRUE(view.select.children[1].children.empty());
}

TEST(DefaultViewDefinition, ExactTextThatParses)
{
    // Unlike the JSON writer's compact style, this text has a space after each colon and comma, so
    // it is meant to be read and edited by hand. The comparison covers those spaces as well.
    EXPECT_EQ(DefaultViewDefinition("Offen"),
              "{\n"
              "  \"version\": 1,\n"
              "  \"name\": \"Offen\",\n"
              "  \"select\": {\"all\": [{\"field\": \"$Form\", \"eq\": \"Ticket\"}, {\"field\": \"Status\", \"ne\": "
              "\"erledigt\"}]},\n"
              "  \"categorize\": [\"Status\"],\n"
              "  \"columns\": [\n"
              "    {\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 300, \"sort\": \"ascending\"},\n"
              "    {\"field\": \"Fällig\", \"width\": 100},\n"
              "    {\"field\": \"$Changed\", \"title\": \"Geändert\", \"width\": 160}\n"
              "  ]\n"
              "}\n");
    KbView view;
    std::string error;
    // The backslash in the name has to be escaped when it is put into the text. Written raw, \O is
    // no valid JSON escape, and the parser would refuse the whole view.
    ASSERT_TRUE(ParseViewDefinition(DefaultViewDefinition("Kunden\\Offen"), view, error)) << error;
    EXPECT_EQ(view.name, "Kunden\\Offen");
    EXPECT_EQ(view.categorize, (std::vector<std::string>{"Status"}));
    ASSERT_EQ(view.columns.size(), 3u);
    // The template gives this column no title, so the field name is filled in by the parser.
    EXPECT_EQ(view.columns[1].title, "Fällig");
    EXPECT_EQ(view.columns[0].sort, "ascending");
}

} // namespace
