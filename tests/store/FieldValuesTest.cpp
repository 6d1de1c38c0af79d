// Field values of many documents at once, as views, forms and choice lists read them, and the
// fingerprint that tells the cache of parsed designs when to refresh.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DerivedFixture.h"
#include "model/KbView.h"
#include "model/ViewValuesByDocument.h"

namespace {

using FieldValuesTest = DerivedFixture;

TEST_F(FieldValuesTest, ViewsSeeEveryValueOfLiveDocuments)
{
    KbdDocument doc = MakeDoc("Auftrag");
    doc.setField("Betrag", "number", {42});
    doc.setField("Groß", "number", {1234567890123456LL});
    doc.setField("Farben", "text", {"rot", "grün"});
    doc.setField("$created", "text", {"gespeichert"});
    const std::string document = put(doc, "2024-01-05T08:00:00.000Z");
    const std::string trashed = put(doc);
    change(trashed, nullptr);

    std::map<std::string, ViewFieldMap> values;
    ASSERT_TRUE(kb->viewFieldValues(values));
    ASSERT_EQ(values.size(), 1u);
    const ViewFieldMap& fields = values[document];
    EXPECT_EQ(fields.find("betrag")->values, std::vector<std::string>{"42"});
    EXPECT_EQ(fields.find("GROSS"), nullptr);
    EXPECT_EQ(fields.find("groß")->values, std::vector<std::string>{"1.23456789012346e+15"});
    EXPECT_EQ(fields.find("farben")->type, "text");
    EXPECT_EQ(fields.find("farben")->values, (std::vector<std::string>{"rot", "grün"}));
    // The computed creation time replaces a stored field of that name.
    EXPECT_EQ(fields.find("$created")->type, "datetime");
    EXPECT_EQ(fields.find("$created")->values, std::vector<std::string>{"2024-01-05T08:00:00.000Z"});
}

// The values of the named fields alone, each field's values in their order (not the order of the
// texts), read for every live document that has them.
TEST_F(FieldValuesTest, NamedFieldsOfLiveDocumentsInTheirOrder)
{
    KbdDocument first = MakeDoc("Erster");
    first.setField("Farben", "text", {"rot", "grün", "blau", "Azur"});
    first.setField("Betrag", "number", {3, 1.5});
    first.setField("Ungefragt", "text", {"nie gelesen"});
    const std::string firstId = put(first, "2024-02-01T00:00:00.000Z");
    KbdDocument second = MakeDoc("Zweiter");
    second.setField("Farben", "text", {"weiß"});
    const std::string secondId = put(second, "2024-03-01T00:00:00.000Z");
    const std::string trashed = put(first);
    change(trashed, nullptr);

    ViewValuesByDocument values;
    ASSERT_TRUE(kb->viewFieldValues({"farben", "betrag", "fehlt"}, values));
    ASSERT_EQ(values.size(), 2u);
    const ViewFieldMap* firstFields = values.find(firstId);
    ASSERT_NE(firstFields, nullptr);
    EXPECT_EQ(firstFields->find("Farben")->values, (std::vector<std::string>{"rot", "grün", "blau", "Azur"}));
    EXPECT_EQ(firstFields->find("betrag")->type, "number");
    EXPECT_EQ(firstFields->find("betrag")->values, (std::vector<std::string>{"3", "1.5"}));
    EXPECT_EQ(firstFields->find("ungefragt"), nullptr);
    EXPECT_EQ(firstFields->find("$created"), nullptr);
    const ViewFieldMap* secondFields = values.find(secondId);
    ASSERT_NE(secondFields, nullptr);
    EXPECT_EQ(secondFields->size(), 1u);
    EXPECT_EQ(secondFields->find("farben")->values, std::vector<std::string>{"weiß"});
    EXPECT_EQ(values.find(trashed), nullptr);

    ASSERT_TRUE(kb->viewFieldValues({"$created"}, values));
    ASSERT_EQ(values.size(), 2u);
    ASSERT_NE(values.find(firstId), nullptr);
    EXPECT_EQ(values.find(firstId)->size(), 1u);
    ASSERT_NE(values.find(secondId), nullptr);
    EXPECT_EQ(values.find(secondId)->find("$created")->values, std::vector<std::string>{"2024-03-01T00:00:00.000Z"});
}

// Names read one after another, each with its own documents: every document keeps exactly its own
// values, whichever names the ones before or after it have.
TEST_F(FieldValuesTest, EachDocumentKeepsItsOwnFieldsAcrossNames)
{
    struct Case
    {
        std::vector<const char*> names; // of the fields the document has, each valued with its title
    };
    const Case cases[] = {{{"a", "b", "c"}}, {{"c"}}, {{"a", "c"}}, {{"b"}}, {{}}, {{"a"}}, {{"b", "c"}}};
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KbdDocument doc = MakeDoc("D" + std::to_string(i));
        for (const char* name : cases[i].names) {
            doc.setField(name, "text", {doc.title + name});
        }
        ids.push_back(put(doc));
    }
    ViewValuesByDocument values;
    ASSERT_TRUE(kb->viewFieldValues({"a", "b", "c"}, values));
    EXPECT_EQ(values.size(), std::size(cases) - 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const ViewFieldMap* fields = values.find(ids[i]);
        ASSERT_EQ(fields != nullptr, !cases[i].names.empty());
        std::vector<std::string> read;
        for (const auto& [name, field] : fields ? *fields : ViewFieldMap()) {
            read.push_back(name + "=" + field.values.at(0));
        }
        std::vector<std::string> expected;
        for (const char* name : cases[i].names) {
            expected.push_back(name + ("=D" + std::to_string(i)) + name);
        }
        EXPECT_EQ(read, expected);
    }

    // Read for some documents alone (with one the base does not know), each has what the full read gave.
    std::vector<std::string> some{ids[0], ids[2], ids[4], ids[5], "00000000-0000-4000-8000-000000000000"};
    ViewValuesByDocument part;
    ASSERT_TRUE(kb->viewFieldValuesOf({"a", "b", "c"}, some, part));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const bool asked = std::find(some.begin(), some.end(), ids[i]) != some.end();
        const ViewFieldMap* fields = part.find(ids[i]);
        ASSERT_EQ(fields != nullptr, asked && !cases[i].names.empty());
        if (fields) {
            EXPECT_EQ(fields->size(), values.find(ids[i])->size());
            for (const auto& [name, field] : *fields) {
                EXPECT_EQ(field.values, values.find(ids[i])->find(name)->values);
            }
        }
    }
    EXPECT_FALSE(kb->viewFieldValuesOf({"$created"}, some, part)) << "creation times are read whole";
}

// Random documents (fields of several types with none, one or many values, empty and long texts,
// numbers, documents in the trash) read by name for every document and for some, against the read of
// every field, which walks the rows in another order: each document has exactly the named fields of the
// whole read, with their types and values in order, and a document without any is missing.
TEST_F(FieldValuesTest, NamedReadsGiveWhatTheWholeReadGives)
{
    const char* const names[] = {"Status", "Kunde", "Nummer", "Datum", "$Form", "Leer"};
    const char* const texts[] = {"", "offen", "erledigt", "Müller & Söhne Handelsgesellschaft", "ß", "2024-02-29"};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t count) { return std::size_t(random() % count); };
        kb = CreateKb(folder.path("zufall-" + std::to_string(seed) + ".kb"), owner);
        std::vector<std::string> ids;
        for (int d = 0; d < 60; ++d) {
            KbdDocument doc = MakeDoc("D" + std::to_string(d));
            for (const char* name : names) {
                if (pick(3) == 0) {
                    continue;
                }
                const bool number = pick(3) == 0;
                std::vector<json> values;
                for (std::size_t v = pick(4); v > 0; --v) {
                    values.push_back(number ? json(double(random() % 20000) / 8 - 1000) : json(texts[pick(6)]));
                }
                doc.setField(name, number ? "number" : (pick(2) ? "text" : "date"), values);
            }
            ids.push_back(put(doc));
            if (pick(8) == 0) {
                change(ids.back(), nullptr);
            }
        }
        std::map<std::string, ViewFieldMap> whole;
        ASSERT_TRUE(kb->viewFieldValues(whole));

        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            std::set<std::string> keys;
            for (const char* name : names) {
                if (pick(2)) {
                    keys.insert(AsciiLower(name));
                }
            }
            std::vector<std::string> some;
            for (const std::string& id : ids) {
                if (pick(3) == 0) {
                    some.push_back(id);
                }
            }
            some.push_back("00000000-0000-4000-8000-000000000000");
            // The named fields of a document, each as "key:type|value|value".
            const auto describe = [&](const ViewFieldMap* fields) {
                std::vector<std::string> lines;
                for (const auto& [key, field] : fields ? *fields : ViewFieldMap()) {
                    if (keys.count(key)) {
                        std::string& line = lines.emplace_back(key + ":" + field.type);
                        for (const std::string& value : field.values) {
                            line += "|" + value;
                        }
                    }
                }
                return lines;
            };
            ViewValuesByDocument every;
            ASSERT_TRUE(kb->viewFieldValues(keys, every));
            ViewValuesByDocument part;
            ASSERT_TRUE(kb->viewFieldValuesOf(keys, some, part));
            std::size_t withAny = 0;
            std::size_t someWithAny = 0;
            for (const std::string& id : ids) {
                SCOPED_TRACE(id);
                const auto known = whole.find(id);
                const std::vector<std::string> expected = describe(known == whole.end() ? nullptr : &known->second);
                const bool asked = std::find(some.begin(), some.end(), id) != some.end();
                withAny += !expected.empty();
                someWithAny += asked && !expected.empty();
                EXPECT_EQ(describe(every.find(id)), expected);
                EXPECT_EQ(every.find(id) != nullptr, !expected.empty());
                EXPECT_EQ(describe(part.find(id)), asked ? expected : std::vector<std::string>());
                EXPECT_EQ(part.find(id) != nullptr, asked && !expected.empty());
            }
            EXPECT_EQ(every.size(), withAny);
            EXPECT_EQ(part.size(), someWithAny);
        }
    }
}

// The names are read one after another; another program's commit between them is seen by none of
// them, so a document never shows one field from before the commit and another from after it.
TEST_F(FieldValuesTest, NamedReadsSeeOneStateOfTheFile)
{
    KbdDocument doc = MakeDoc("Auftrag");
    doc.setField("A", "text", {"alt"});
    doc.setField("B", "text", {"alt"});
    const std::string document = put(doc);
    std::unique_ptr<KnowledgeBase> other = OpenKb(path, owner);
    doc.setField("A", "text", {"neu"});
    doc.setField("B", "text", {"neu"});
    const std::string changed = WriteKbdDocument(doc);

    struct Hook
    {
        std::function<void()> commit;
        int starts = 0;
    } hook;
    std::string head = current(document);
    hook.commit = [&] { head = putRevision(document, {head}, changed, {}, other.get()); };
    sqlite3* connection = KnowledgeBaseTestAccess::handle(*kb);
    sqlite3_trace_v2(
        connection, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            Hook& running = *static_cast<Hook*>(context);
            const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (sql.find("FROM field_values WHERE name_key = ?") != std::string_view::npos && ++running.starts == 2) {
                running.commit();
            }
            return 0;
        },
        &hook);
    ViewValuesByDocument values;
    const bool read = kb->viewFieldValues({"a", "b"}, values);
    ViewValuesByDocument part;
    hook.starts = 0;
    const std::string emptied = WriteKbdDocument(MakeDoc("Leer"));
    hook.commit = [&] { head = putRevision(document, {head}, emptied, {}, other.get()); };
    const bool readPart = kb->viewFieldValuesOf({"a", "b"}, {document}, part);
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);

    ASSERT_TRUE(read && readPart);
    // The document's values of a field, each "a=value", in the order of its names.
    const auto shown = [&](const ViewValuesByDocument& read) {
        std::vector<std::string> lines;
        const ViewFieldMap* fields = read.find(document);
        for (const auto& [name, field] : fields ? *fields : ViewFieldMap()) {
            for (const std::string& value : field.values) {
                lines.push_back(name + "=" + value);
            }
        }
        return lines;
    };
    EXPECT_EQ(shown(values), (std::vector<std::string>{"a=alt", "b=alt"}));
    EXPECT_EQ(shown(part), (std::vector<std::string>{"a=neu", "b=neu"}));
    ASSERT_TRUE(kb->viewFieldValuesOf({"a", "b"}, {document}, part));
    EXPECT_EQ(part.find(document), nullptr) << "both commits happened";
}

// A stored number reads as printf's "%.15g" writes it, whichever read asks for it.
TEST_F(FieldValuesTest, NumbersReadAsFifteenSignificantDigits)
{
    const double numbers[] = {0.1, -0.25, 1e-7, 1.5e300, 123456789012345678.0,
                              2.5, -3.75, 1e14, 1e15,    0.000123456789012345};
    KbdDocument doc = MakeDoc("Zahlen");
    std::vector<json> stored;
    for (double number : numbers) {
        stored.push_back(json(number));
    }
    doc.setField("Zahl", "number", stored);
    const std::string document = put(doc);

    std::vector<std::string> expected;
    for (double number : numbers) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", number);
        expected.push_back(text);
    }
    ViewValuesByDocument named;
    ASSERT_TRUE(kb->viewFieldValues({"zahl"}, named));
    ASSERT_NE(named.find(document), nullptr);
    EXPECT_EQ(named.find(document)->find("zahl")->values, expected);
    std::map<std::string, ViewFieldMap> every;
    ASSERT_TRUE(kb->viewFieldValues(every));
    EXPECT_EQ(every[document].find("zahl")->values, expected);
}

TEST_F(FieldValuesTest, FormsSelectByTheFirstFormValue)
{
    KbdDocument note = MakeDoc("Notiz");
    note.setField("$Form", "text", {"Notiz"});
    note.setField("Nummer", "number", {7, 8});
    const std::string selected = put(note, "2024-01-01T00:00:00.000Z");
    KbdDocument second = MakeDoc("Anderes");
    second.setField("$Form", "text", {"Brief", "Notiz"});
    put(second);

    std::map<std::string, std::map<std::string, std::string>> first;
    std::map<std::string, std::string> created;
    ASSERT_TRUE(kb->formFieldValues({"NOTIZ", "Memo"}, first, created));
    EXPECT_EQ(first, (std::map<std::string, std::map<std::string, std::string>>{
                         {selected, {{"$form", "Notiz"}, {"nummer", "7"}}}}));
    EXPECT_EQ(created, (std::map<std::string, std::string>{{selected, "2024-01-01T00:00:00.000Z"}}));

    ASSERT_TRUE(kb->formFieldValues({}, first, created));
    EXPECT_TRUE(first.empty() && created.empty());
}

TEST_F(FieldValuesTest, DistinctValuesOfOneField)
{
    for (const json& value : {json("beta"), json("Alpha"), json("beta"), json(42)}) {
        KbdDocument doc = MakeDoc("D");
        doc.setField("Wert", value.is_number() ? "number" : "text", {value});
        put(doc);
    }
    EXPECT_EQ(kb->distinctValues("WERT"), (std::vector<std::string>{"42.0", "Alpha", "beta"}));
    EXPECT_TRUE(kb->distinctValues("fehlt").empty());
}

// The choices come in the order the lists sort names in: umlauts with their base letters, ß as ss,
// numbers by value; values that order holds equal come by their bytes, so always alike.
TEST_F(FieldValuesTest, DistinctValuesComeInTheOrderOfNames)
{
    for (const char* value :
         {"Zander", "Öztürk", "Ofen", "muller", "Müller", "Weiß", "Weisz", "Teil 10", "teil 9", "Ärger", "Azur"}) {
        KbdDocument doc = MakeDoc("D");
        doc.setField("Kunde", "text", {value});
        put(doc);
    }
    EXPECT_EQ(kb->distinctValues("kunde"),
              (std::vector<std::string>{"Ärger", "Azur", "Müller", "muller", "Ofen", "Öztürk", "teil 9", "Teil 10",
                                        "Weiß", "Weisz", "Zander"}));
}

TEST_F(FieldValuesTest, DesignFingerprintFollowsDesignDocuments)
{
    put(MakeDoc("Kein Entwurf"));
    const std::string empty = kb->designFingerprint();
    EXPECT_EQ(empty, path);

    KbdDocument form = MakeDoc("Formular");
    form.setField("$Design", "text", {"form"});
    const std::string design = put(form);
    const std::string withForm = kb->designFingerprint();
    EXPECT_EQ(withForm, path + "|" + design + ":" + current(design));
    change(design, &form);
    EXPECT_NE(kb->designFingerprint(), withForm);
    change(design, nullptr);
    EXPECT_EQ(kb->designFingerprint(), empty);

    // The same content under another path is another fingerprint.
    kb.reset();
    const std::string copy = folder.path("b.kb");
    std::filesystem::copy_file(path, copy);
    kb = OpenKb(copy, owner);
    EXPECT_EQ(kb->designFingerprint(), copy);
}

} // namespace
