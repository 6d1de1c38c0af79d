// Form definitions: every refusal in the order of checking, what a parsed form holds, the text of a new
// form and the stamping of a new document.
#include "model/KbForm.h"

#include <gtest/gtest.h>

namespace {

// The text goes between the brackets unchanged, so a caller writes the commas between fields
// itself and can also pass something that is no object, such as "c".
std::string WithFields(const std::string& fields)
{
    return R"({"name":"Ticket","fields":[)" + fields + "]}";
}

// A text with several faults must report the one that is checked first: {"version":2} also lacks a
// name, yet the version is reported. That way a definition in a newer format is named as such
// before its other members are judged by the rules of version 1.
TEST(ParseFormDefinition, RefusalsInOrder)
{
    struct Case
    {
        std::string text;
        // A text ending in a space stands for the start of the message only, because the JSON
        // parser's own wording follows it.
        std::string error;
    };
    // 1e400 is well-formed JSON but exceeds the range of a double, so the parser refuses it.
    // 4294967297 is 2^32 + 1 and would pass as version 1 if it were cut to 32 bits. Names are
    // compared without regard to case, so "b" and "B" clash and the message names the later one,
    // but types and show values must match exactly. Fields are named by their position, counted
    // from 1, until their name is known to be usable, and by name after that.
    const std::vector<Case> cases = {
        {"{", "kein gültiges JSON: "},
        {R"({"name":"A","x":1e400})", "kein gültiges JSON: "},
        {"[]", "die Definition ist kein JSON-Objekt"},
        {R"({"version":2})", "Maske aus einer neueren Tovix-Version (version 2)"},
        {R"({"version":4294967297,"name":"A"})", "Maske aus einer neueren Tovix-Version (version 4294967297)"},
        {R"({"version":1.0,"name":"A"})", "version ist keine ganze Zahl ab 1"},
        {R"({"version":0,"name":"A"})", "version ist keine ganze Zahl ab 1"},
        {R"({"version":"1","name":"A"})", "version ist keine ganze Zahl ab 1"},
        {R"({"name":""})", "name fehlt"},
        {R"({"name":5})", "name fehlt"},
        {R"({"name":"A","window_title":1})", "window_title ist kein Text"},
        {R"({"name":"A","alias":"B"})", "alias ist keine Liste von Namen"},
        {R"({"name":"A","alias":["B",""]})", "alias ist keine Liste von Namen"},
        {R"({"name":"A","alias":["b","B"]})", "alias nennt \"B\" doppelt oder den Namen der Maske"},
        {R"({"name":"Ticket","alias":["TICKET"]})", "alias nennt \"TICKET\" doppelt oder den Namen der Maske"},
        {R"({"name":"A","response_form":""})", "response_form ist kein Name einer Maske"},
        {R"({"name":"A","default":"ja"})", "default ist nicht true oder false"},
        {R"({"name":"A","fields":{}})", "fields ist keine Liste"},
        {WithFields(R"({"name":"a"},{"name":"b"},"c")"), "Feld 3 ist kein Objekt"},
        {WithFields(R"({"name":"a"},{"type":"text"})"), "Feld 2: name fehlt"},
        {WithFields(R"({"name":"$Form"})"), "Feld 1: Namen mit $ gehören Tovix"},
        {WithFields(R"({"name":"Nr"},{"name":"nr"})"), "Feld nr steht zweimal da"},
        {WithFields(R"({"name":"A","type":1})"), "Feld A: type ist kein Text"},
        {WithFields(R"({"name":"A","label":[]})"), "Feld A: label ist kein Text"},
        {WithFields(R"({"name":"A","show":true})"), "Feld A: show ist kein Text"},
        {WithFields(R"({"name":"Status","type":"Text"})"), "Feld Status: unbekannter Typ Text"},
        {WithFields(R"({"name":"A","show":"Edit"})"), "Feld A: show ist hidden, read oder edit, nicht Edit"},
        {WithFields(R"({"name":"A","multi":1})"), "Feld A: multi ist true oder false"},
        {WithFields(R"({"name":"Status","default":null})"), "Feld Status, default: null passt nicht zum Typ text"},
        {WithFields(R"({"name":"Nr","type":"number","default":[1,"5"]})"),
         "Feld Nr, default: \"5\" passt nicht zum Typ number"},
        {WithFields(R"({"name":"A","choices":{}})"), "Feld A: choices braucht values oder from_field"},
        {WithFields(R"({"name":"A","choices":[1]})"), "Feld A: choices braucht values oder from_field"},
        {WithFields(R"({"name":"A","choices":{"values":[["x"]]}})"),
         "Feld A, choices: [\"x\"] passt nicht zum Typ text"},
        {WithFields(R"({"name":"A","choices":{"from_field":""}})"), "Feld A: from_field ist kein Feldname"},
        {WithFields(R"({"name":"A","rules":{}})"), "Feld A: rules ist keine Liste"},
        {WithFields(R"({"name":"A","rules":[{"sequence":{},"unique":{}}]})"),
         R"(Feld A: eine Regel ist {"sequence": {...}} oder {"unique": {...}})"},
        {WithFields(R"({"name":"A","rules":[{}]})"),
         R"(Feld A: eine Regel ist {"sequence": {...}} oder {"unique": {...}})"},
        {WithFields(R"({"name":"A","rules":[{"order":{}}]})"),
         R"(Feld A: eine Regel ist {"sequence": {...}} oder {"unique": {...}})"},
        {WithFields(R"({"name":"A","rules":[{"unique":true}]})"),
         "Feld A: unique braucht ein Objekt, per eine Liste von Feldnamen"},
        {WithFields(R"({"name":"A","rules":[{"unique":{"per":"B"}}]})"),
         "Feld A: unique braucht ein Objekt, per eine Liste von Feldnamen"},
        {WithFields(R"({"name":"Status","rules":[{"unique":{"per":["status"]}}]})"),
         "Feld Status: per nennt Feldnamen außer dem Feld selbst"},
        {WithFields(R"({"name":"A","rules":[{"unique":{"per":[""]}}]})"),
         "Feld A: per nennt Feldnamen außer dem Feld selbst"},
        {WithFields(R"({"name":"Status","rules":[{"sequence":{}}]})"), "Feld Status: sequence nur für Typ number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KbForm form;
        // Both variables start with recognisable content: a refusal must leave the caller's form
        // as it was, but must replace the old error text.
        form.name = "vorher";
        std::string error = "alt";
        ASSERT_FALSE(ParseFormDefinition(c.text, form, error));
        // back() needs a text that is not empty, which holds because every row of this table is a
        // refusal with a message.
        if (c.error.back() == ' ') {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(form.name, "vorher");
    }
}

// Name alone is enough for a form, and members the parser does not know are ignored rather than
// refused.
TEST(ParseFormDefinition, SmallestForm)
{
    KbForm form;
    // Leftovers from an earlier use must not survive a successful parse: designId and isDefault
    // are set here and have to be back at their defaults afterwards. A caller therefore sets
    // designId after parsing, not before.
    form.designId = "alt";
    form.isDefault = true;
    std::string error;
    ASSERT_TRUE(ParseFormDefinition(R"({"name":"Notiz","unbekannt":{"x":1}})", form, error)) << error;
    EXPECT_EQ(form.version, 1);
    EXPECT_EQ(form.name, "Notiz");
    EXPECT_TRUE(form.fields.empty());
    EXPECT_EQ(form.windowTitleTemplate, "");
    EXPECT_FALSE(form.isDefault);
    EXPECT_TRUE(form.aliases.empty());
    EXPECT_EQ(form.responseForm, "");
    EXPECT_EQ(form.designId, "");
}

TEST(ParseFormDefinition, FieldsAndRules)
{
    // The text mixes the long and the short spellings. A default or a choice list may be a single
    // value instead of a list, so "offen" and "zu" each become a list of one. Nr carries two rules
    // of the kind sequence with a unique rule between them, and a field may have both kinds at
    // once.
    const std::string text = R"({"version":1,"name":"Ticket","alias":["Vorgang","Fall"],"response_form":"Antwort",
        "default":true,"window_title":"{$Title}",
        "fields":[
          {"name":"Nr","type":"number","default":[1,2],"rules":[{"sequence":{"per":["Jahr"]}},
                                                              {"unique":{"per":["Jahr","Jahr"]}},
                                                              {"sequence":{}}]},
          {"name":"Status","label":"","show":"edit","default":"offen","choices":{"values":"zu","from_field":"Alt"}},
          {"name":"Jahr","type":"number","show":"read","multi":true}
        ]})";
    KbForm form;
    std::string error;
    ASSERT_TRUE(ParseFormDefinition(text, form, error)) << error;
    EXPECT_TRUE(form.isDefault);
    EXPECT_EQ(form.aliases, (std::vector<std::string>{"Vorgang", "Fall"}));
    EXPECT_EQ(form.responseForm, "Antwort");
    // The references below point into this vector, so its size has to be certain before they are
    // taken.
    ASSERT_EQ(form.fields.size(), 3u);

    const KbFormField& nr = form.fields[0];
    EXPECT_EQ(nr.label, "Nr");
    // A field that does not say how it is shown is hidden, so an omission in a definition keeps
    // the field out of sight instead of opening it for editing.
    EXPECT_EQ(nr.show, "hidden");
    // Two default values are accepted although Nr does not set multi.
    EXPECT_EQ(nr.defaultValues, (std::vector<json>{1, 2}));
    EXPECT_TRUE(nr.sequence);
    EXPECT_TRUE(nr.sequencePer.empty()); // a later rule of the same kind replaces the per list
    EXPECT_TRUE(nr.unique);
    // A name that stands twice in a per list is kept twice; the parser does not remove
    // repetitions.
    EXPECT_EQ(nr.uniquePer, (std::vector<std::string>{"Jahr", "Jahr"}));

    const KbFormField& status = form.fields[1];
    EXPECT_EQ(status.type, "text");
    // An empty label falls back to the field name, just as a missing one does for Nr above.
    EXPECT_EQ(status.label, "Status");
    EXPECT_EQ(status.defaultValues, (std::vector<json>{"offen"}));
    EXPECT_EQ(status.choiceValues, (std::vector<json>{"zu"})); // a default need not be a choice
    EXPECT_EQ(status.choicesFromField, "Alt");
    EXPECT_FALSE(status.multi);

    EXPECT_TRUE(form.fields[2].multi);
    EXPECT_EQ(form.fields[2].show, "read");
}

// The text is compared byte for byte, so a change of indentation or member order shows up here
// too. Each field stands on one line with its members in alphabetical order, while the outer
// members keep the order version, name, fields, window_title.
TEST(DefaultFormDefinition, ExactTextThatParses)
{
    EXPECT_EQ(DefaultFormDefinition("Ticket"),
              "{\n"
              "  \"version\": 1,\n"
              "  \"name\": \"Ticket\",\n"
              "  \"fields\": [\n"
              "    {\"choices\":{\"values\":[\"offen\",\"erledigt\"]},\"default\":\"offen\",\"name\":\"Status\","
              "\"show\":\"edit\",\"type\":\"text\"},\n"
              "    {\"name\":\"Fällig\",\"show\":\"edit\",\"type\":\"date\"}\n"
              "  ],\n"
              "  \"window_title\": \"{$Title}\"\n"
              "}\n");
    EXPECT_NE(DefaultFormDefinition("Ä \"x\"").find("\"name\": \"Ä \\\"x\\\"\",\n"), std::string::npos);

    KbForm form;
    std::string error;
    // The template and the parser have to agree. A rule tightened in ParseFormDefinition that
    // refuses the template would make every new form invalid, and this check catches it.
    ASSERT_TRUE(ParseFormDefinition(DefaultFormDefinition("Ticket"), form, error)) << error;
    ASSERT_EQ(form.fields.size(), 2u);
    EXPECT_EQ(form.fields[0].name, "Status");
    EXPECT_EQ(form.fields[0].show, "edit");
    EXPECT_EQ(form.fields[0].defaultValues, (std::vector<json>{"offen"}));
    EXPECT_EQ(form.fields[0].choiceValues, (std::vector<json>{"offen", "erledigt"}));
    EXPECT_EQ(form.fields[1].name, "Fällig");
    EXPECT_EQ(form.fields[1].type, "date");
    EXPECT_EQ(form.windowTitleTemplate, "{$Title}");
}

TEST(KbForm, AssignToStampsFormAndMissingDefaults)
{
    KbForm form;
    std::string error;
    // The three fields cover the possible outcomes for a new document: Status has a default but is
    // already filled, Ort has no default, and Nr has a default and is missing.
    ASSERT_TRUE(ParseFormDefinition(WithFields(R"({"name":"Status","default":"offen"},{"name":"Ort"},
                                                  {"name":"Nr","type":"number","default":[7]})"),
                                    form, error))
        << error;
    KbdDocument doc;
    // The lower-case name is deliberate: assignTo has to recognise "status" as the form's Status,
    // or it would add the default "offen" beside the value "zu".
    doc.setField("status", "text", {json("zu")});
    form.assignTo(doc);
    ASSERT_NE(doc.findField("$Form"), nullptr);
    // The form is recorded by its name in the field $Form, which a definition cannot declare
    // itself because names starting with $ are refused.
    EXPECT_EQ(doc.findField("$Form")->values, (std::vector<json>{"Ticket"}));
    EXPECT_EQ(doc.findField("Status")->values, (std::vector<json>{"zu"}));
    // The new field takes its type from the form as well as its values, so the 7 is stored as a
    // number and not as text.
    EXPECT_EQ(doc.findField("Nr")->type, "number");
    EXPECT_EQ(doc.findField("Nr")->values, (std::vector<json>{7}));
    // A field without a default is not created at all, not even with an empty value list.
    EXPECT_EQ(doc.findField("Ort"), nullptr);
}

TEST(KbForm, NamesAndAliases)
{
    KbForm form;
    form.name = "Ticket";
    EXPECT_EQ(form.allNames(), (std::vector<std::string>{"Ticket"}));
    form.aliases = {"Vorgang"};
    // The form's own name comes first, followed by the aliases in their given order.
    EXPECT_EQ(form.allNames(), (std::vector<std::string>{"Ticket", "Vorgang"}));
    EXPECT_TRUE(form.hasName("VORGANG"));
    EXPECT_TRUE(form.hasName("ticket"));
    EXPECT_FALSE(form.hasName("Fall"));
}

} // namespace
