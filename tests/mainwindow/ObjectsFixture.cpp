/*
 * Builds a knowledge base on disk once per suite, then gives every test its own copy opened in a
 * main window. SetUpTestSuite writes the documents under two identities and notes their ids and
 * attachment objects in static maps. SetUp copies the finished files, points the temporary folder
 * at the test's own and starts the window from a settings file written on the spot. The remaining
 * methods read or drive that window, so they need SetUp to have run, while objectOf needs only the
 * maps.
 */
#include "ObjectsFixture.h"

#include "core/Identity.h"
#include "gui/GuiLabel.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiTreeListCtrl.h"
#include "model/Attachments.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <filesystem>
#include <fstream>

namespace tovix::test {

using namespace zumbra;
namespace fs = std::filesystem;

// Document ids by title. Titles must stay unique, since a second document with the same title
// replaces the first entry. A derived fixture runs SetUpTestSuite again for its own suite, which
// overwrites the entries with the ids of the new base.
std::map<std::string, std::string> ObjectsTest::ids;
std::map<std::string, std::string> ObjectsTest::objects;

namespace {

fs::path FixtureFolder()
{
    return MainWindowTest::SuiteFolder("objects-fixture");
}

RtBlock Paragraph(const std::vector<RtRun>& runs)
{
    RtBlock block;
    block.type = RtBlock::kParagraph;
    block.runs = runs;
    return block;
}

RtRun TextRun(const std::string& text)
{
    RtRun run;
    run.text = text;
    return run;
}

RtRun LinkRun(const std::string& text, const std::string& url)
{
    RtRun run;
    run.type = RtRun::kLink;
    run.text = text;
    run.url = url;
    return run;
}

} // namespace

void ObjectsTest::SetUpTestSuite()
{
    const fs::path base = FixtureFolder();
    Identity me;
    auto kb = CreateFixtureBase(base, "Objekte.kb", "Objekte", me);
    ASSERT_NE(kb, nullptr);
    std::string error;
    // Uses EXPECT because ASSERT cannot return from a lambda that yields a value. It works through
    // kb, so blobs have to be stored before kb.reset() below.
    auto blob = [&](const std::string& data) {
        std::string id;
        EXPECT_TRUE(kb->putBlob(data, id, error)) << error;
        return id;
    };
    const RtBlock image = MakeImageBlock(blob(PictureBytes(240, 120, base.string())), "bild.png", "image/png");
    // The last argument is the byte count of the blob and has to follow its text: "%PDF-1.4 Plan"
    // is 8 + 1 + 4 = 13 bytes.
    const RtBlock plan = MakeAttachmentBlock(blob("%PDF-1.4 Plan"), "plan.pdf", "application/pdf", 13);
    const RtBlock hostile = MakeAttachmentBlock(blob("nur Text"), "../../-rf .bashrc", "application/octet-stream", 8);
    const RtBlock script = MakeAttachmentBlock(blob("#!/bin/sh\necho hallo\n"), "install.sh", "text/x-sh", 21);
    for (const RtBlock* block : {&image, &plan, &hostile, &script}) {
        objects[block->filename] = ObjectBlockText(*block);
    }
    auto add = [&](KnowledgeBase& into, KbdDocument document) {
        std::string id;
        EXPECT_TRUE(into.createDocument(document, id, error)) << document.title << ": " << error;
        ids[document.title] = id;
    };
    KbdDocument report;
    report.title = "Bericht";
    report.tags = {{"Projekt", "Halle"}, {"offen"}};
    report.body.blocks = {
        Paragraph({LinkRun("Zum Bericht im Netz, einfach hier klicken", "https://example.org/bericht")}),
        Paragraph({TextRun("Inhalt des Berichts")}),
        image,
        plan,
        hostile,
        script};
    add(*kb, report);
    KbdDocument answer;
    answer.title = "Antwort";
    // The report has to be added first, as its id exists only from then on; ids[] would otherwise
    // insert an empty one.
    answer.setField("$Ref", "text", {ids["Bericht"]});
    answer.body.blocks = {Paragraph({TextRun("Danke")})};
    add(*kb, answer);
    add(*kb, KbdDocument());
    KbdDocument secret;
    secret.title = "Geheim";
    secret.readers = {me.id};
    secret.body.blocks = {MakeAttachmentBlock(blob("vertraulich"), "geheim.txt", "text/plain", 11)};
    objects["geheim.txt"] = ObjectBlockText(secret.body.blocks.back());
    add(*kb, secret);
    KbdDocument form;
    form.title = "Aufgabe";
    form.setField("$Design", "text", {"form"});
    form.setField("$Definition", "text", {"{\"version\": 1, \"name\": \"Aufgabe\", \"fields\": []}"});
    add(*kb, form);
    KbdDocument old;
    old.title = "Alt";
    add(*kb, old);
    KbdDocument trashed;
    KbDocumentInfo info;
    // Trashing takes the revision's uuid, not the id that add() noted, so the document is loaded
    // first to fill info.
    ASSERT_TRUE(kb->loadDocument(ids["Alt"], trashed, info, error)) << error;
    ASSERT_TRUE(kb->moveToTrash(info.revision_uuid, error)) << error;
    // Lets go of the first identity's handle before the same file is opened under the second one.
    kb.reset();

    Identity other;
    ASSERT_TRUE(Identity::create("Anna", other, error)) << error;
    auto byOther = KnowledgeBase::open((base / "Objekte.kb").string(), other, error);
    ASSERT_NE(byOther, nullptr) << error;
    KbdDocument foreign;
    foreign.title = "Fremd";
    foreign.body.blocks = {Paragraph({LinkRun("Angebot von Anna, bitte hier klicken", "https://example.com/angebot")})};
    add(*byOther, foreign);
    KbdDocument note;
    note.title = "Notiz von Anna";
    add(*byOther, note);
}

void ObjectsTest::SetUp()
{
    MainWindowTest::SetUp();
    // A failed ASSERT in SetUpTestSuite only leaves that function, so a base that was never
    // created is caught here.
    ASSERT_FALSE(ids.empty());
    for (const char* file : {"default.id", "Objekte.kb"}) {
        // Overwriting gives each test the untouched fixture, whatever an earlier run left in the
        // folder.
        fs::copy_file(FixtureFolder() / file, fs::path(folder(file)), fs::copy_options::overwrite_existing);
    }
    temporaryFolder = folder("tmp");
    fs::create_directories(temporaryFolder);
    // The variable holds for the whole process, so each test sets it again to its own folder.
    setenv("TMPDIR", temporaryFolder.c_str(), 1);
    const std::string settings = folder("tovix.ini");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // loadSettings reads it. The extra lines come last and thus fall under [Documents].
    std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=Objekte.kb\n[Documents]\n" << documentSettings();
    window->useScreenplayFolder(folder());
    window->loadSettings(settings);
    window->loadIdentity(window->identityFilePath());
    window->openStartDatabase("", true);
    pump(3);
    ASSERT_NE(window->database(), nullptr);
}

GuiTreeListCtrl* ObjectsTest::list() const
{
    return static_cast<GuiTreeListCtrl*>(named("documents"));
}

void ObjectsTest::selectDocument(const std::string& title)
{
    const std::string shown = title.empty() ? "(ohne Titel)" : title;
    for (int i = 0; i < list()->itemCount(); ++i) {
        // Compares only the start of the row's first column, and the first match wins: "A" would
        // take whichever of "Antwort" and "Aufgabe" is listed first.
        if (list()->item(i)->texts[0].rfind(shown, 0) == 0) {
            list()->select(i, true);
            pump();
            return;
        }
    }
    ADD_FAILURE() << "no row " << shown;
}

std::string ObjectsTest::labelText(const std::string& name) const
{
    std::string text;
    // A name that finds no control gives an empty string, not a failure.
    GuiObject* found = named(name);
    if (found) {
        found->getValueText(text);
    }
    return text;
}

std::string ObjectsTest::status() const
{
    return static_cast<GuiStatusBar*>(named("statusbar"))->text(0);
}

bool ObjectsTest::loggedStartingWith(const std::string& start) const
{
    for (const std::string& line : logLines) {
        if (line.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string ObjectsTest::PictureBytes(int width, int height, const std::string& folder)
{
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(image, nullptr, SDL_MapRGBA(image->format, 30, 120, 200, 255));
    // The ground takes the rows the integer division leaves over, so both parts fill any height:
    // at 120 it starts at row 80 and is 40 high.
    const SDL_Rect ground{0, height * 2 / 3, width, height - height * 2 / 3};
    SDL_FillRect(image, &ground, SDL_MapRGBA(image->format, 60, 160, 70, 255));
    const std::string path =
        (fs::path(folder) / ("bild-" + std::to_string(width) + "x" + std::to_string(height) + ".png")).string();
    IMG_SavePNG(image, path.c_str());
    SDL_FreeSurface(image);
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string ObjectsTest::objectOf(const std::string& fileName)
{
    // at() throws for an unknown name, where [] would add an empty entry to the shared map. The
    // attachment of "Geheim" is found here too.
    return objects.at(fileName);
}

} // namespace tovix::test
