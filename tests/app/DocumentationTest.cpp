// The files the program points its users to: `tovix --help` names doc/import.md and scripts/import-*.py,
// and the form and view editors name sections 4 and 6 of doc/fields.md. Every example marked in those
// files ("json form", "json view", "json kbd", "json manifest" and the files of "datei=…") goes through
// the program's own parsers or a real `tovix --import`, so the documents cannot drift from the code.
#include "HeadlessModeFixture.h"
#include "ImportedDocuments.h"

#include "model/KbForm.h"
#include "model/KbView.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// One fenced block of a document. The tests pick a parser by `info`, check that `section` is the
// one the editors name, and put `line` into the failure trace.
struct Example
{
    std::string info; // the text after the opening fence
    std::string text; // the lines between the fences, each ending with a line feed
    // Number of the last numbered heading above the fence; empty for a block that stands before
    // the first such heading.
    std::string section;
    int line = 0;
};

struct Documentation
{
    // The number is kept as text, such as "4". When a number occurs twice, the later heading line
    // replaces the earlier one.
    std::map<std::string, std::string> headings; // section number -> heading line
    std::vector<Example> examples;
};

// Reads doc/<name>; sections are the "## N. …" headings, examples the fenced blocks with their info text.
Documentation ReadDocumentation(const std::string& name)
{
    Documentation doc;
    std::istringstream lines(ReadFileText(std::string(TOVIX_SOURCE_DIR) + "/doc/" + name));
    std::string line;
    std::string section;
    // The example being filled, null outside a fence. It points into doc.examples, whose elements
    // may move when the vector grows, so it stays valid only because a new example is added solely
    // while `open` is null.
    Example* open = nullptr;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Lines inside a fence are handled before the heading test, so an example that contains a
        // line like "## 4. x" does not change the section.
        if (open) {
            // Only a line of exactly three backticks closes the block. A fence line with an info
            // text inside an open block is taken as content.
            if (line == "```") {
                open = nullptr;
            } else {
                open->text += line + "\n";
            }
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            // "```json form" gives the info text "json form", and a bare fence gives the empty
            // string. `number` is the line of the fence itself, counted from 1.
            open = &doc.examples.emplace_back(Example{line.substr(3), "", section, number});
            continue;
        }
        // In "## 4. Definition einer Maske" the full stop is at index 4, so substr(3, 1) gives
        // "4". A "## " heading without a full stop leaves `section` alone, and examples below it
        // still belong to the numbered section before it.
        if (line.rfind("## ", 0) == 0 && line.find('.') != std::string::npos) {
            section = line.substr(3, line.find('.') - 3);
            doc.headings[section] = line;
        }
    }
    // With a fence left open, the rest of the document has gone into the last example. The check
    // does not stop the function, so the caller still gets what was read.
    EXPECT_EQ(open, nullptr) << name << ": a fenced block is not closed";
    return doc;
}

// Every member name used at any depth of `value`.
void CollectKeys(const json& value, std::set<std::string>& keys)
{
    // Only member names are collected, not string values, and a scalar ends the recursion.
    // {"sort": [{"field": "a"}]} yields "sort" and "field", the second one by way of the array
    // branch.
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            keys.insert(member.key());
            CollectKeys(member.value(), keys);
        }
    } else if (value.is_array()) {
        for (const json& element : value) {
            CollectKeys(element, keys);
        }
    }
}

// True when `used` contains all of `wanted`; further names in `used` do no harm. The words not
// found are appended to `missing`, and the result is read from that string, so it must be empty on
// entry for the answer to concern this call alone.
bool Covers(const std::set<std::string>& used, const std::set<std::string>& wanted, std::string& missing)
{
    for (const std::string& key : wanted) {
        if (used.count(key) == 0) {
            missing += key + " ";
        }
    }
    return missing.empty();
}

TEST(Documentation, FieldsExamplesPassTheParsersInTheSectionsTheEditorsName)
{
    const Documentation doc = ReadDocumentation("fields.md");
    // The labels of the editors: "Definition der Maske (JSON, doc/fields.md Abschnitt 4)" and
    // "Definition der Ansicht (JSON, doc/fields.md Abschnitt 6)".
    ASSERT_EQ(doc.headings.count("4"), 1u);
    ASSERT_EQ(doc.headings.count("6"), 1u);
    EXPECT_NE(doc.headings.at("4").find("Definition einer Maske"), std::string::npos) << doc.headings.at("4");
    EXPECT_NE(doc.headings.at("6").find("Definition einer Ansicht"), std::string::npos) << doc.headings.at("6");

    // These sets grow over all examples and are compared only after the loop, so a single example
    // may leave keys and field types out as long as another one shows them.
    std::set<std::string> formKeys;
    std::set<std::string> viewKeys;
    std::set<std::string> types;
    int documents = 0;
    for (const Example& example : doc.examples) {
        SCOPED_TRACE("fields.md, Zeile " + std::to_string(example.line) + ": " + example.info);
        std::string error;
        if (example.info == "json form") {
            EXPECT_EQ(example.section, "4");
            KbForm form;
            EXPECT_TRUE(ParseFormDefinition(example.text, form, error)) << error;
            // The keys come from the JSON text, not from the parsed form. json::parse throws on
            // malformed text, which ends the test as failed even though the EXPECT_TRUE above
            // would have let it go on.
            CollectKeys(json::parse(example.text), formKeys);
            for (const KbFormField& field : form.fields) {
                types.insert(field.type);
            }
        } else if (example.info == "json view") {
            EXPECT_EQ(example.section, "6");
            KbView view;
            EXPECT_TRUE(ParseViewDefinition(example.text, view, error)) << error;
            CollectKeys(json::parse(example.text), viewKeys);
        } else if (example.info == "json kbd") {
            KbdDocument document;
            EXPECT_TRUE(ParseKbdDocument(example.text, document, error)) << error;
            EXPECT_FALSE(HasUnrecognisedItems(document.body.blocks));
            ++documents;
        } else {
            // rfind with start 0 can match only at the front, so "json frm" fails here while "sh"
            // or an empty info text passes. A misspelt marker therefore cannot quietly take an
            // example out of the test.
            EXPECT_EQ(example.info.rfind("json", 0), std::string::npos) << "an example no test reads";
        }
    }
    EXPECT_EQ(documents, 1);
    // Set equality works in both directions: a field type the program knows but no form example
    // uses fails, and so does a used type that is not in the program's list.
    EXPECT_EQ(types, std::set<std::string>(FieldTypeNames().begin(), FieldTypeNames().end()));
    // Between them, the examples use every key the sections describe.
    const std::set<std::string> formWords = {
        "version", "name",  "alias",   "window_title", "response_form", "default", "fields",   "type",   "label",
        "show",    "multi", "choices", "values",       "from_field",    "rules",   "sequence", "unique", "per"};
    const std::set<std::string> viewWords = {"version",  "name",   "form",   "responses", "select", "categorize",
                                             "columns",  "field",  "title",  "width",     "sort",   "all",
                                             "any",      "not",    "eq",     "ne",        "lt",     "gt",
                                             "contains", "exists", "missing"};
    std::string missing;
    EXPECT_TRUE(Covers(formKeys, formWords, missing)) << missing;
    EXPECT_TRUE(Covers(viewKeys, viewWords, missing)) << missing;
}

// Adds nothing to the fixture but the suite's name. The import needs the "default.id" written by
// SetUp, and the same `owner` opens the resulting database afterwards.
class ImportDocumentation : public HeadlessModeFixture
{
};

// The example manifest of doc/import.md, beside the files the document shows, becomes a database with
// every document, folder, image and attachment it names, and every body is read as the format it claims.
TEST_F(ImportDocumentation, TheExampleManifestImports)
{
    const Documentation doc = ReadDocumentation("import.md");
    json manifest;
    for (const Example& example : doc.examples) {
        const std::size_t file = example.info.find("datei=");
        // The rest of the info text after "datei=" (six characters) is the path, spaces included:
        // "md datei=notizen/a.md" gives "notizen/a.md". This test comes first, so a JSON example
        // shown as a file is written out and not taken for the manifest.
        if (file != std::string::npos) {
            const std::string path = folder.path(example.info.substr(file + 6));
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            folder.write(example.info.substr(file + 6), example.text);
        } else if (example.info == "json manifest") {
            // A default json value is null, so the manifest is still null until the first example
            // has been parsed, and a second one fails here.
            ASSERT_TRUE(manifest.is_null()) << "one example manifest";
            manifest = json::parse(example.text);
            folder.write("manifest.json", example.text);
        } else {
            EXPECT_EQ(example.info.rfind("json", 0), std::string::npos) << "an example no test reads: " << example.info;
        }
    }
    // Stops before the program runs when the document held no manifest example, since the value
    // would then still be null.
    ASSERT_TRUE(manifest.is_object());
    ASSERT_EQ(runLogged({"--import", "manifest.json", "beispiel.kb"}), 0) << describe();

    // The expected byte count is taken from the files on disk, once per entry in "blobs", to be
    // compared with the total in the program's closing message.
    std::uintmax_t bytes = 0;
    for (const json& blob : manifest["blobs"]) {
        bytes += std::filesystem::file_size(folder.path(blob["path"].get<std::string>()));
    }
    std::set<std::string> folderPaths;
    // Collects each folder on the way down, not just the last: ["A", "B"] adds "A" and "A/B". The
    // set drops repeats, so folders shared by several documents, or listed at the top as well,
    // count once.
    const auto addFolders = [&folderPaths](const json& paths) {
        for (const json& path : paths) {
            std::string joined;
            for (const json& name : path) {
                joined += (joined.empty() ? "" : "/") + name.get<std::string>();
                folderPaths.insert(joined);
            }
        }
    };
    // "folders" may be absent, both here and in a document's entry; value() then supplies an empty
    // array, and nothing is added.
    addFolders(manifest.value("folders", json::array()));
    for (const json& entry : manifest["documents"]) {
        addFolders(entry.value("folders", json::array()));
    }
    EXPECT_EQ(messages.back(), "Importiert: " + std::to_string(manifest["documents"].size()) + " Dokumente, " +
                                   std::to_string(manifest["blobs"].size()) + " Bilder und Anhänge (" +
                                   std::to_string(bytes) + " Byte), " + std::to_string(folderPaths.size()) +
                                   " Ordner -> " + folder.path("beispiel.kb"));

    std::string error;
    const std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(folder.path("beispiel.kb"), owner, error);
    ASSERT_TRUE(kb) << error;
    EXPECT_EQ(kb->name(), manifest["name"].get<std::string>());
    for (const json& blob : manifest["blobs"]) {
        EXPECT_TRUE(kb->hasBlob(blob["id"].get<std::string>()));
    }
    for (const json& entry : manifest["documents"]) {
        const std::string uuid = entry["uuid"].get<std::string>();
        SCOPED_TRACE(uuid);
        KbdDocument document;
        KbDocumentInfo info;
        ASSERT_TRUE(kb->loadDocument(uuid, document, info, error)) << error;
        EXPECT_EQ(document.title, entry["kbd"]["title"].get<std::string>());
        EXPECT_EQ(kb->createdAt(uuid), entry["created_at"].get<std::string>());
        EXPECT_FALSE(HasUnrecognisedItems(document.body.blocks));
        // Unlike folderPaths above, this holds just the full path of each folder the document lies
        // in, without the parents. Vectors are compared, so the order in the manifest matters too.
        std::vector<std::string> expectedFolders;
        for (const json& path : entry.value("folders", json::array())) {
            std::string joined;
            for (const json& name : path) {
                joined += (joined.empty() ? "" : "/") + name.get<std::string>();
            }
            expectedFolders.push_back(joined);
        }
        EXPECT_EQ(FolderPathsOf(*kb, uuid), expectedFolders);
        // Links between documents must name the database that was just created, whose UUID is
        // known only after the import. A document without links passes.
        for (const auto& [database, target] : document.documentLinks()) {
            EXPECT_EQ(database, kb->databaseUuid());
        }
        // A document with a $Design field is a form or a view, and its $Definition field holds the
        // JSON as one string. "form" goes to the form parser and any other value to the view
        // parser; $Definition must be present, as its pointer is used at once.
        if (const KbdField* design = document.findField("$Design")) {
            const std::string definition = document.findField("$Definition")->values.at(0).get<std::string>();
            KbForm form;
            KbView view;
            EXPECT_TRUE(design->values.at(0) == "form" ? ParseFormDefinition(definition, form, error)
                                                       : ParseViewDefinition(definition, view, error))
                << error;
        }
    }
}

// What --help points to is there.
TEST(Documentation, HelpPointsToFilesThatExist)
{
    // No ID is written to this folder, so the run also shows that --help ends with 0 without a
    // "default.id".
    ScratchFolder folder;
    const TovixRun run = RunTovixIn(folder.path(), {"--help"});
    ASSERT_EQ(run.exitCode, 0);
    const std::string source = TOVIX_SOURCE_DIR;
    int named = 0;
    // Each path runs from "doc/" to the next comma, closing bracket, space or line feed, so
    // "doc/import.md)" gives "doc/import.md". The search resumes one character on, and a file
    // named twice is checked twice.
    for (std::size_t at = run.out.find("doc/"); at != std::string::npos; at = run.out.find("doc/", at + 1)) {
        const std::string path = run.out.substr(at, run.out.find_first_of(",) \n", at) - at);
        EXPECT_TRUE(std::filesystem::is_regular_file(source + "/" + path)) << path;
        ++named;
    }
    // Without this, a help text that names no document at all would pass, as the loop would have
    // checked nothing.
    EXPECT_GE(named, 1);
    ASSERT_NE(run.out.find("scripts/import-*.py"), std::string::npos);
    int scripts = 0;
    // Looks at the scripts folder itself, not at subfolders. The pattern from the help text is
    // applied by hand as prefix plus extension, and a matching script must be executable by its
    // owner.
    for (const auto& entry : std::filesystem::directory_iterator(source + "/scripts")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("import-", 0) == 0 && entry.path().extension() == ".py") {
            EXPECT_NE(std::filesystem::status(entry).permissions() & std::filesystem::perms::owner_exec,
                      std::filesystem::perms::none)
                << name;
            ++scripts;
        }
    }
    EXPECT_GE(scripts, 1);
}

} // namespace
