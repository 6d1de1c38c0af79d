// Texts of a size no person types, from outside: documents of megabytes shown in the preview and in
// their window, and a title of 50 MB and damaged tag rows written into the file with SQL. The window
// lays out what is in view first and answers meanwhile, keeps the textures of a few screens only, cuts
// a long title to one line and lists every document whose rows it can read.
#include "MainWindowFixture.h"

#include "../model/TestDocuments.h"
#include "core/Utf8.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "model/KbdTitleLimit.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace tovix::test {
namespace {

using namespace zumbra;

constexpr std::size_t kBigBytes = 4'000'000;

// German-looking words up to the given size, without a line break.
std::string Words(std::size_t bytes)
{
    static const char* const kWords[] = {"Vorgang", "Bericht",  "über", "die",       "Prüfung", "der",   "Anlage",
                                         "mit",     "Ergebnis", "und",  "Maßnahmen", "für",     "Halle", "Süd"};
    std::string text;
    text.reserve(bytes + 16);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text.append(kWords[(i * 7 + i / 13) % std::size(kWords)]).append(" ");
    }
    return text;
}

std::map<std::string, std::string> gIds;

std::filesystem::path BigTextsFolder()
{
    return MainWindowTest::SuiteFolder("big-texts-fixture");
}

class BigTextsTest : public MainWindowTest
{
public:
    // The base is made once: writing megabytes signs and indexes them.
    static void SetUpTestSuite()
    {
        Identity me;
        auto kb = CreateFixtureBase(BigTextsFolder(), "Gross.kb", "Gross", me);
        ASSERT_NE(kb, nullptr);
        std::string error;
        std::string id;
        ASSERT_TRUE(kb->createDocument(TextDocument("Klein", "Kurz und gut"), id, error)) << error;
        gIds["Klein"] = id;
        // One paragraph of megabytes, and as much in paragraphs of a hundred bytes.
        ASSERT_TRUE(kb->createDocument(TextDocument("Ein Absatz", Words(kBigBytes)), id, error)) << error;
        gIds["Ein Absatz"] = id;
        KbdDocument many;
        many.title = "Viele Absätze";
        const std::string words = Words(kBigBytes);
        for (std::size_t at = 0; at < words.size(); at += 100) {
            RtBlock paragraph;
            RtRun run;
            run.text = words.substr(at, 100);
            paragraph.runs.push_back(run);
            many.body.blocks.push_back(paragraph);
        }
        ASSERT_TRUE(kb->createDocument(many, id, error)) << error;
        gIds["Viele Absätze"] = id;
    }

protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_FALSE(gIds.empty());
        for (const char* file : {"default.id", "Gross.kb"}) {
            std::filesystem::copy_file(BigTextsFolder() / file, folder(file),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    GuiTreeListCtrl* list() const { return static_cast<GuiTreeListCtrl*>(named("documents")); }
    RichTextEditor* preview() const { return dynamic_cast<RichTextEditor*>(named("preview")); }

    int rowOf(const std::string& title) const
    {
        for (int i = 0; i < list()->itemCount(); ++i) {
            if (list()->item(i)->texts[0].rfind(title, 0) == 0) {
                return i;
            }
        }
        return -1;
    }

    // Lines of the editor that hold a rendered texture.
    static std::size_t TexturedLines(const RichTextEditor& editor)
    {
        std::size_t count = 0;
        for (const RtLayoutBlock& block : editor.blocks) {
            for (const RtLayoutLine& line : block.lines) {
                count += std::any_of(line.items.begin(), line.items.end(),
                                     [](const RtLayoutItem& item) { return item.texture != nullptr; });
            }
        }
        return count;
    }

    // Scrolls the editor down a screen a frame until it has gone `pixels` further.
    void scrollBy(RichTextEditor& editor, int pixels)
    {
        const int target = editor.scrollY + pixels;
        while (editor.scrollY < target && editor.scrollY + editor.height < editor.contentHeight) {
            editor.scrollY = std::min(editor.scrollY + editor.height, editor.contentHeight - editor.height);
            editor.invalidate();
            pump(0);
        }
    }
};

TEST_F(BigTextsTest, BigDocumentsInThePreviewAnswerAtOnceAndHoldAFewScreens)
{
    openLastDatabase("Gross.kb");
    for (const std::string title : {"Ein Absatz", "Viele Absätze"}) {
        SCOPED_TRACE(title);
        const int row = rowOf(title);
        ASSERT_GE(row, 0);
        list()->select(row, true);
        pump(1);
        // Read and converted off the frame, then shown.
        ASSERT_TRUE(pumpUntil([this] { return !window->previewPreparing() && preview(); }));
        RichTextEditor* editor = preview();
        std::string body;
        editor->getValueText(body);
        EXPECT_GE(body.size(), kBigBytes);
        // The view is drawn: its lines have their textures, and no more than a few screens of them.
        const int linesInView = editor->height / 16 + 1;
        EXPECT_GT(TexturedLines(*editor), 0u);
        EXPECT_LE(TexturedLines(*editor), std::size_t(3 * linesInView));

        // Scrolling far down keeps what it passed no longer: the textures stay a few screens.
        scrollBy(*editor, 200 * editor->height);
        EXPECT_GE(editor->scrollY, 200 * editor->height);
        EXPECT_GT(TexturedLines(*editor), 0u);
        EXPECT_LE(TexturedLines(*editor), std::size_t(4 * linesInView));
    }
    // The many paragraphs were laid out in slices over the frames; the window took clicks meanwhile.
    list()->select(rowOf("Klein"), true);
    pump(1);
    std::string body;
    ASSERT_NE(preview(), nullptr);
    preview()->getValueText(body);
    EXPECT_EQ(body, "Kurz und gut");
}

TEST_F(BigTextsTest, BigDocumentInItsWindowReachesItsEnd)
{
    openLastDatabase("Gross.kb");
    for (const std::string title : {"Ein Absatz", "Viele Absätze"}) {
        SCOPED_TRACE(title);
        window->openDocument(gIds[title]);
        pump(2);
        ASSERT_EQ(window->openDocuments().size(), 1u);
        RichTextEditor* editor = window->openDocuments().front()->editor;
        ASSERT_NE(editor, nullptr);
        // Ctrl+End lays out what it needs and shows the end; typing there changes the last paragraph.
        editor->handleKey(SDL_Keysym{SDL_SCANCODE_END, SDLK_END, KMOD_CTRL, 0});
        pump(1);
        EXPECT_EQ(editor->caret, editor->document.endPosition());
        SDL_Rect caret;
        ASSERT_TRUE(editor->caretRect(editor->caret, caret));
        EXPECT_GE(caret.y, editor->scrollY);
        EXPECT_LE(caret.y + caret.h, editor->scrollY + editor->height);
        editor->insertTyped("Ende.");
        pump(1);
        const RtParagraph& last = editor->document.paragraph(editor->document.paragraphCount() - 1);
        EXPECT_EQ(last.text().substr(last.text().size() - 5), "Ende.");
        const std::size_t textured = TexturedLines(*editor);
        EXPECT_GT(textured, 0u);
        EXPECT_LE(textured, std::size_t(3 * (editor->height / 16 + 1)));
        window->closeDocument(*window->openDocuments().front(), false);
        pump(2);
    }
}

TEST_F(BigTextsTest, HugeTitleAndDamagedTagRowsWrittenWithSqlCostOnlyThemselves)
{
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(folder("Gross.kb").c_str(), &raw), SQLITE_OK);
        const std::string sql =
            "UPDATE documents SET title = 'Riesig ' || printf('%.*c', 50000000, 'x') WHERE document_uuid = '" +
            gIds["Ein Absatz"] + "'; INSERT INTO document_tags VALUES ('" + gIds["Klein"] + "', 'kein json'), ('" +
            gIds["Klein"] + "', '[\"Gut\"]');";
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    openLastDatabase("Gross.kb");
    ASSERT_EQ(list()->itemCount(), 3);
    const int huge = rowOf("Riesig xxx");
    ASSERT_GE(huge, 0);
    EXPECT_LE(list()->item(huge)->texts[0].size(), kShownLineBytes + 3);
    const int small = rowOf("Klein");
    ASSERT_GE(small, 0);
    EXPECT_EQ(list()->item(small)->texts[1], "Gut");
    EXPECT_EQ(
        std::count_if(logLines.begin(), logLines.end(),
                      [](const std::string& line) { return line == "Beschädigte Tag-Zeile übergangen: kein json"; }),
        1);

    list()->select(huge, true);
    pump(2);
    ASSERT_TRUE(pumpUntil([this] { return !window->previewPreparing() && named("preview_title"); }));
    std::string title;
    ASSERT_TRUE(named("preview_title")->getValueText(title));
    EXPECT_EQ(title.rfind("Riesig xxx", 0), 0u);
    EXPECT_LE(title.size(), kShownLineBytes + 3);
    // Another list of the same rows tells of the damaged row no more.
    list()->select(small, true);
    pump(2);
    window->refreshList();
    pump(2);
    EXPECT_EQ(list()->itemCount(), 3);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& line) { return line.rfind("Beschädigte Tag-Zeile", 0) == 0; }),
              1);
}

TEST_F(BigTextsTest, TitleFieldHoldsWhatTheBaseCanStore)
{
    openLastDatabase("Gross.kb");
    window->openDocument(gIds["Klein"]);
    pump(2);
    ASSERT_EQ(window->openDocuments().size(), 1u);
    MainWindow::OpenDocument& document = *window->openDocuments().front();
    ASSERT_NE(document.titleField, nullptr);
    // Megabytes set as a screenplay or a paste would: the field keeps whole characters up to the limit.
    ASSERT_TRUE(document.titleField->setValueText("Ü" + Words(3'000'000)));
    EXPECT_EQ(Utf8Length(document.titleField->text), kMaxKbdTitleLength);
    EXPECT_EQ(document.titleField->text.rfind("ÜVorgang mit", 0), 0u);
    // The save keeps it as shown, without the blank the cut left at its end.
    const std::string kept = document.titleField->text.substr(0, document.titleField->text.find_last_not_of(' ') + 1);
    ASSERT_TRUE(window->saveDocument(document));
    std::string error;
    KbdDocument stored;
    KbDocumentInfo info;
    ASSERT_TRUE(window->database()->loadDocument(gIds["Klein"], stored, info, error)) << error;
    EXPECT_EQ(stored.title, kept);
}

} // namespace
} // namespace tovix::test
