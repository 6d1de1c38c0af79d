// scripts/import-folder.py seen from outside: a small tree of Markdown and text notes with an image, an
// attachment, tags and links becomes a manifest that the real `tovix --import` takes, and the documents
// come out with their titles, folders, tags, formatting, links, image and attachment. Bad calls end with
// their German message and exit code.
#include "HeadlessModeFixture.h"
#include "ImportedDocuments.h"

#include "core/Sha256.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Taken from the source tree, not copied to the scratch folder. The path must be usable from
// there, because runScript starts Python with the scratch folder as its launch folder.
const std::string kScript = std::string(TOVIX_SOURCE_DIR) + "/scripts/import-folder.py";

// Extends the fixture with a tree of note folders and a way to run the script. A test writes its
// notes, calls runScript to get a manifest, imports it with runLogged and opens the database as
// `owner`.
class ImportFolderScript : public HeadlessModeFixture
{
protected:
    void SetUp() override
    {
        HeadlessModeFixture::SetUp();
        // Git-style hidden and empty folders are made on purpose: ".versteckt" must be left out of
        // the import, while "Leer" must appear as a folder and also serves as the case without
        // notes.
        for (const char* sub : {"notizen/Projekte/2025", "notizen/Privat", "notizen/.versteckt", "notizen/Leer"}) {
            std::filesystem::create_directories(folder.path(sub));
        }
    }

    // Runs the script in the scratch folder; its standard error lands in `scriptErrors`.
    int runScript(const std::vector<std::string>& arguments)
    {
        // The program started is the Python interpreter, so the script's path has to come first
        // and the script's own arguments after it.
        std::vector<std::string> all = {kScript};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const TovixRun run = RunTovixIn(folder.path(), all, TOVIX_PYTHON);
        scriptOutput = run.out;
        scriptErrors = run.err;
        return run.exitCode;
    }

    // The documents of the imported base by title.
    std::map<std::string, KbdDocument> documentsByTitle(KnowledgeBase& kb)
    {
        // The title is the key, so two documents of one title would leave a single entry. Tests
        // compare the map's size with the number of notes to notice that.
        std::map<std::string, KbdDocument> byTitle;
        for (const KbDocumentInfo& info : kb.listDocuments(kKbListAll)) {
            KbdDocument document;
            KbDocumentInfo loaded;
            std::string error;
            EXPECT_TRUE(kb.loadDocument(info.document_uuid, document, loaded, error)) << error;
            // Side effect the tests rely on: `uuids` is filled here, so a lookup by title makes
            // sense only after this method has run. Looking up an unknown title gives an empty
            // string.
            uuids[info.title] = info.document_uuid;
            byTitle[info.title] = document;
        }
        return byTitle;
    }

    std::string scriptOutput;
    std::string scriptErrors;
    // Document UUID by title, filled by documentsByTitle. Folder checks and the target of a link
    // between notes need it, because the test does not choose the UUIDs itself.
    std::map<std::string, std::string> uuids;
};

// Finds the first run whose whole text equals `text`, going depth first through list items; null
// when there is none. A word is found only if it forms a run of its own, as "fetter" does by being
// bold. The pointer leads into `blocks` and lives no longer than they do.
const RtRun* FindRun(const std::vector<RtBlock>& blocks, const std::string& text)
{
    for (const RtBlock& block : blocks) {
        for (const RtRun& run : block.runs) {
            if (run.text == text) {
                return &run;
            }
        }
        for (const RtBody& item : block.items) {
            if (const RtRun* found = FindRun(item.blocks, text)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Follows one tree through script, import and database. The notes are written so that each feature
// occurs in a known place, and the checks further down address the blocks of "Der Plan" by index,
// so a change to its text shifts them.
TEST_F(ImportFolderScript, TreeOfNotesBecomesDocumentsThroughTheRealImport)
{
    // A PNG signature with some text behind it, not a real picture. The same variable gives the
    // expected SHA-256 later, so the file and the check cannot differ.
    const std::string png = "\x89PNG\r\n\x1a\n-Grundriss";
    folder.write("notizen/Projekte/grundriss.png", png);
    folder.write("notizen/Projekte/angebot.pdf", "%PDF-1.4 Angebot");
    folder.write("notizen/Projekte/plan.md",
                 "---\n"
                 "tags: [Arbeit, Projekte/Neubau]\n"
                 "---\n"
                 "# Der Plan\n"
                 "\n"
                 "Ein **fetter** und *kursiver* Satz mit `code` und einem [Verweis](https://example.org/plan).\n"
                 "Zweite Zeile  \n"
                 "nach dem Umbruch.\n"
                 "\n"
                 "## Schritte\n"
                 "\n"
                 "- planen\n"
                 "- bauen mit **Kran**\n"
                 "  1. Fundament\n"
                 "  2. Dach\n"
                 "\n"
                 "```sh\n"
                 "make bau\n"
                 "```\n"
                 "\n"
                 "---\n"
                 "\n"
                 "![Grundriss EG](grundriss.png)\n"
                 "\n"
                 "Siehe [das Protokoll](2025/januar.txt) und das [Angebot](angebot.pdf).\n");
    folder.write("notizen/Projekte/2025/januar.txt", "Tags: Besprechung\nErste Zeile\nzweite Zeile\n\nNeuer Absatz\n");
    folder.write("notizen/Privat/einkauf.md", "Milch und *Brot*\n");
    folder.write("notizen/.versteckt/geheim.md", "# Geheim\n");
    folder.write("notizen/liesmich.txt", "Nicht importieren? Doch: .txt ist eine Notiz.\n");
    // No note refers to this image, so it must not be carried along; the count of two images and
    // attachments below depends on that.
    folder.write("notizen/bild-ohne-notiz.png", "PNG");

    ASSERT_EQ(runScript({"notizen", "-o", "manifest.json", "--name", "Notizen"}), 0) << scriptErrors;
    // Four notes: plan, januar, einkauf and liesmich. Two files: grundriss.png and angebot.pdf.
    // Four folders: Projekte, Projekte/2025, Privat and the empty Leer. The hidden folder and its
    // note count nowhere.
    EXPECT_EQ(scriptOutput, "4 Notizen, 2 Bilder und Anhänge, 4 Ordner -> manifest.json\n");
    ASSERT_EQ(runLogged({"--import", "manifest.json", "notizen.kb"}), 0) << describe();
    // Only the beginning is compared, as the byte total follows the bracket.
    EXPECT_EQ(messages.back().rfind("Importiert: 4 Dokumente, 2 Bilder und Anhänge (", 0), 0u) << describe();

    std::string error;
    const std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(folder.path("notizen.kb"), owner, error);
    ASSERT_TRUE(kb) << error;
    EXPECT_EQ(kb->name(), "Notizen");
    std::map<std::string, KbdDocument> documents = documentsByTitle(*kb);
    ASSERT_EQ(documents.size(), 4u);
    ASSERT_EQ(documents.count("Der Plan"), 1u);
    // A note without a heading takes its title from the file name without the extension, for the
    // .txt files and for einkauf.md alike.
    ASSERT_EQ(documents.count("januar"), 1u);
    ASSERT_EQ(documents.count("einkauf"), 1u);
    ASSERT_EQ(documents.count("liesmich"), 1u);
    for (const auto& [title, document] : documents) {
        SCOPED_TRACE(title);
        EXPECT_FALSE(HasUnrecognisedItems(document.body.blocks));
    }

    // Folders from the tree, the empty one too, hidden ones left out.
    EXPECT_EQ(FolderPathsOf(*kb, uuids["Der Plan"]), std::vector<std::string>{"Projekte"});
    EXPECT_EQ(FolderPathsOf(*kb, uuids["januar"]), std::vector<std::string>{"Projekte/2025"});
    // A note at the top of the tree lies in no folder; the imported folder "notizen" itself does
    // not become one.
    EXPECT_TRUE(FolderPathsOf(*kb, uuids["liesmich"]).empty());
    std::vector<std::string> folderNames;
    for (const KbFolder& each : kb->folders()) {
        folderNames.push_back(each.name);
    }
    // Sorted so that the order in which the database lists folders does not matter. The names are
    // single levels, hence "2025" and not "Projekte/2025".
    std::sort(folderNames.begin(), folderNames.end());
    EXPECT_EQ(folderNames, (std::vector<std::string>{"2025", "Leer", "Privat", "Projekte"}));

    // Tags from the front matter and from a first line.
    const KbdDocument& plan = documents["Der Plan"];
    // A slash in a tag separates levels: "Projekte/Neubau" becomes one tag with two parts, not two
    // tags.
    EXPECT_EQ(plan.tags, (std::vector<std::vector<std::string>>{{"Arbeit"}, {"Projekte", "Neubau"}}));
    EXPECT_EQ(documents["januar"].tags, std::vector<std::vector<std::string>>{{"Besprechung"}});

    // The title heading leaves the body; the rest keeps its formatting.
    const std::vector<RtBlock>& body = plan.body.blocks;
    // Paragraph, heading, list, code, separator, image and a last paragraph make seven. This has
    // to be an ASSERT, since the lines below use the indices 0 to 6.
    ASSERT_EQ(body.size(), 7u);
    EXPECT_EQ(body[0].type, RtBlock::kParagraph);
    const RtRun* bold = FindRun(body, "fetter");
    const RtRun* italic = FindRun(body, "kursiver");
    const RtRun* code = FindRun(body, "code");
    const RtRun* link = FindRun(body, "Verweis");
    ASSERT_TRUE(bold && italic && code && link);
    EXPECT_TRUE(bold->bold && !bold->italic);
    EXPECT_TRUE(italic->italic && !italic->bold);
    EXPECT_TRUE(code->code);
    EXPECT_EQ(link->type, RtRun::kLink);
    EXPECT_EQ(link->url, "https://example.org/plan");
    const auto hasLineBreak = std::any_of(body[0].runs.begin(), body[0].runs.end(),
                                          [](const RtRun& run) { return run.type == RtRun::kLineBreak; });
    // The two spaces at the end of "Zweite Zeile" ask for a line break in Markdown. The check
    // wants at least one break in the paragraph and does not say where.
    EXPECT_TRUE(hasLineBreak);
    EXPECT_EQ(body[1].type, RtBlock::kHeading);
    EXPECT_EQ(body[1].level, 2);
    ASSERT_EQ(body[2].type, RtBlock::kList);
    EXPECT_FALSE(body[2].ordered);
    ASSERT_EQ(body[2].items.size(), 2u);
    const std::vector<RtBlock>& second = body[2].items[1].blocks;
    // The second item holds its own text and the indented numbered list, so two blocks; the nested
    // list belongs to the item and does not follow it in the body.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].type, RtBlock::kList);
    EXPECT_TRUE(second[1].ordered);
    EXPECT_EQ(second[1].items.size(), 2u);
    EXPECT_TRUE(FindRun(second, "Kran")->bold);
    EXPECT_EQ(body[3].type, RtBlock::kCode);
    // The line feed before the closing fence is not part of the code, and "sh" after the opening
    // fence becomes the language.
    EXPECT_EQ(body[3].text, "make bau");
    EXPECT_EQ(body[3].language, std::optional<std::string>("sh"));
    EXPECT_EQ(body[4].type, RtBlock::kSeparator);

    // The image, carried along, and the link to another note as a link between documents.
    ASSERT_EQ(body[5].type, RtBlock::kImage);
    // A blob's name is "sha256:" plus the hash of its bytes, so this fails if the image was
    // changed on its way into the database.
    EXPECT_EQ(body[5].blob, "sha256:" + Sha256Hex(png));
    EXPECT_EQ(body[5].filename, "grundriss.png");
    EXPECT_EQ(body[5].mime_type, "image/png");
    EXPECT_EQ(body[5].alt, std::optional<std::string>("Grundriss EG"));
    EXPECT_TRUE(kb->hasBlob(body[5].blob));
    const RtRun* toNote = FindRun(body, "das Protokoll");
    ASSERT_TRUE(toNote);
    // The note linked to "2025/januar.txt", relative to its own folder. Since that file is itself
    // imported, the link must become a document link to its UUID, whereas the PDF beside it
    // becomes an attachment.
    EXPECT_EQ(toNote->type, RtRun::kDocumentLink);
    EXPECT_EQ(toNote->database, kb->databaseUuid());
    EXPECT_EQ(toNote->document, uuids["januar"]);
    const auto attachment = std::find_if(body[6].runs.begin(), body[6].runs.end(),
                                         [](const RtRun& run) { return run.type == RtRun::kAttachment; });
    ASSERT_NE(attachment, body[6].runs.end());
    EXPECT_EQ(attachment->filename, "angebot.pdf");
    EXPECT_EQ(attachment->mime_type, "application/pdf");
    // "%PDF-1.4" is 8 bytes, the space 1 and "Angebot" 7, which makes 16.
    EXPECT_EQ(attachment->size, 16);
    EXPECT_TRUE(kb->hasBlob(attachment->blob));

    // Plain text keeps its lines.
    const std::vector<RtBlock>& january = documents["januar"].body.blocks;
    ASSERT_EQ(january.size(), 2u);
    // A single line feed turns into a line break between two text runs, hence three runs; the
    // empty line starts the second block. The "Tags:" line is gone, as the first run is already
    // "Erste Zeile".
    ASSERT_EQ(january[0].runs.size(), 3u);
    EXPECT_EQ(january[0].runs[0].text, "Erste Zeile");
    EXPECT_EQ(january[0].runs[1].type, RtRun::kLineBreak);
    EXPECT_EQ(january[1].runs[0].text, "Neuer Absatz");
}

// Notes as converters of manual pages and laws leave them: images and links by reference, an HTML
// comment before a heading, a grid table's border as the first "heading". Everything is carried over
// or said to stay text; no title is made of markup.
TEST_F(ImportFolderScript, ReferenceLinksCommentsAndMarkupTitles)
{
    folder.write("notizen/skizze.png", "\x89PNG\r\n\x1a\n-Skizze");
    folder.write("notizen/gesetz.md",
                 "<!-- Erzeugt aus der Vorlage,\n"
                 "     bitte nicht von Hand ändern -->\n"
                 "Gesetz über die Prüfung\n"
                 "=======================\n"
                 "\n"
                 "Mit ![Skizze][bild], ![skizze] und [der Quelle][Q] sowie [Q][] und [fehlt][nirgends].\n"
                 "\n"
                 "[bild]: skizze.png\n"
                 "[skizze]: <skizze.png> \"Eine Skizze\"\n"
                 "[q]:  https://example.org/quelle  'Quelle'\n");
    // The row of equals signs would make the table border above it a heading, and the next heading
    // contains HTML. Neither may become the title, which is why the document is expected under its
    // file name.
    folder.write("notizen/tabelle.md", "+=========+=========+\n"
                                       "=====================\n"
                                       "\n"
                                       "# <b>Fett</b> gesetzt\n");

    ASSERT_EQ(runScript({"notizen", "-o", "manifest.json", "--name", "Notizen"}), 0) << scriptErrors;
    // An undefined reference is only reported on standard error: the script still ends with 0 and
    // writes the manifest.
    EXPECT_NE(scriptErrors.find("Verweis [nirgends] ohne Definition bleibt Text (in gesetz.md)"), std::string::npos)
        << scriptErrors;
    ASSERT_EQ(runLogged({"--import", "manifest.json", "notizen.kb"}), 0) << describe();
    std::string error;
    const std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(folder.path("notizen.kb"), owner, error);
    ASSERT_TRUE(kb) << error;
    std::map<std::string, KbdDocument> documents = documentsByTitle(*kb);
    ASSERT_EQ(documents.count("Gesetz über die Prüfung"), 1u);
    ASSERT_EQ(documents.count("tabelle"), 1u) << "a border of punctuation is no title: the file name is";

    const std::vector<RtBlock>& blocks = documents["Gesetz über die Prüfung"].body.blocks;
    ASSERT_EQ(blocks.size(), 1u) << "the comment and the definitions are gone";
    int images = 0;
    std::vector<std::string> urls;
    std::string text;
    for (const RtRun& run : blocks[0].runs) {
        // The comparison counts as 0 or 1, so this adds one per matching image. Two are expected:
        // "![Skizze][bild]" by its label and "![skizze]" by its own text.
        images += run.type == RtRun::kImage && run.filename == "skizze.png";
        if (run.type == RtRun::kLink) {
            urls.push_back(run.url);
        }
        // Text is joined over all runs, so the search below finds "[fehlt][nirgends]" even if it
        // was split into several runs.
        text += run.text;
    }
    EXPECT_EQ(images, 2);
    // "[der Quelle][Q]" and "[Q][]" both lead to the definition written as "[q]:", so labels are
    // matched without regard to case.
    EXPECT_EQ(urls, (std::vector<std::string>{"https://example.org/quelle", "https://example.org/quelle"}));
    EXPECT_NE(text.find("[fehlt][nirgends]"), std::string::npos) << text;
    EXPECT_EQ(text.find("Vorlage"), std::string::npos) << text;
    EXPECT_EQ(text.find("skizze.png"), std::string::npos) << text;
}

TEST_F(ImportFolderScript, BadCallsAndNotesEndWithTheirMessage)
{
    // "Größe" in a one-byte encoding, where F6 and DF are not valid UTF-8. The final "e" is added
    // separately because it is a hex digit and would be read as part of the escape "\xDF".
    folder.write("notizen/alt.txt", std::string("Gr\xF6\xDF", 4) + "e\n");
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string errorPart;
    };
    // Exit code 2 stands for arguments the script cannot accept, 1 for a folder or note it cannot
    // use. The case with "notizen/Leer" is not disturbed by alt.txt, which lies one level higher.
    const std::vector<Case> cases = {
        {"no folder", {}, 2, "ordner"},
        {"folder missing", {"fehlt"}, 1, "Fehler: Ordner nicht gefunden: fehlt"},
        {"no notes", {"notizen/Leer"}, 1, "Fehler: Keine Notizen (.txt, .md) in notizen/Leer"},
        {"not UTF-8", {"notizen"}, 1, "Fehler: alt.txt ist kein Text in utf-8"},
        {"unknown encoding", {"notizen", "--zeichensatz", "klingonisch"}, 2, "unbekannter Zeichensatz: klingonisch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(c.arguments), c.exitCode);
        EXPECT_NE(scriptErrors.find(c.errorPart), std::string::npos) << scriptErrors;
        // A failed call must leave no manifest behind. The cases share one folder, so a file left
        // by one of them would make the later ones fail as well.
        EXPECT_FALSE(std::filesystem::exists(folder.path("manifest.json")));
    }
    EXPECT_EQ(runScript({"--help"}), 0);
    EXPECT_NE(scriptOutput.find("tovix --import"), std::string::npos) << scriptOutput;

    // Another encoding, when asked for.
    ASSERT_EQ(runScript({"notizen", "--zeichensatz", "cp1252"}), 0) << scriptErrors;
    // The script was called without -o, so this also shows that its output is named manifest.json
    // by default.
    ASSERT_EQ(runLogged({"--import", "manifest.json", "alt.kb"}), 0) << describe();
    std::string error;
    const std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(folder.path("alt.kb"), owner, error);
    ASSERT_TRUE(kb) << error;
    // Read as cp1252, F6 is "ö" and DF is "ß". Were the title missing, operator[] would supply an
    // empty document and the comparison would fail without a crash.
    EXPECT_EQ(documentsByTitle(*kb)["alt"].plainText(), "Größe\n");
}

} // namespace
