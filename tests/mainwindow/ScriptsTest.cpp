// Titles and text in Chinese, Arabic, Hebrew and with emoji, as a user types them: no character is
// drawn as the box of a font that lacks it, right-to-left runs come out in display order and shaped,
// and pictures of the list, the title field and the editor are written for a person to look at.
#include "MainWindowFixture.h"

#include "gui/FontFallback.h"
#include "gui/GuiDraw.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

namespace tovix::test {

using namespace zumbra;

namespace {

const char* const kTitles[] = {
    "Grüße aus Köln", "会议纪要：第三季度", "مرحبا بالعالم",
    "שלום עולם",      "Feier 🎉 am Freitag", "Cafe\xCC\x81 mit Akzent",
};

// Every code point of the text, in order.
std::vector<Uint32> CodePoints(const std::string& text)
{
    std::vector<Uint32> codes;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = DecodeUtf8(text, at);
        codes.push_back(step.codePoint);
        at += step.length;
    }
    return codes;
}

} // namespace

class ScriptsTest : public MainWindowTest
{
};

TEST_F(ScriptsTest, EveryCharacterComesFromAFontThatHasIt)
{
    TTF_Font* font = GuiEngine::uiFont;
    ASSERT_NE(font, nullptr);
    for (const char* title : kTitles) {
        SCOPED_TRACE(title);
        for (const FontRun& run : SplitByFont(font, title)) {
            for (Uint32 code : CodePoints(run.text)) {
                if (code == 0x200d || (code >= 0xfe00 && code <= 0xfe0f)) {
                    continue;
                }
                EXPECT_TRUE(TTF_GlyphIsProvided32(run.font, code)) << std::hex << code;
            }
        }
        int width = 0;
        int height = 0;
        ASSERT_TRUE(MeasureText(font, title, width, height));
        // An emoji is scaled to the line, not drawn at its bitmap's size.
        EXPECT_LE(height, 2 * TTF_FontHeight(font));
    }
    // A combining mark stays in its base letter's run, so the shaper puts it on the letter.
    for (const FontRun& run : SplitByFont(font, "Cafe\xCC\x81")) {
        EXPECT_NE(run.text, "\xCC\x81");
    }
}

TEST_F(ScriptsTest, RightToLeftRunsComeInDisplayOrder)
{
    TTF_Font* font = GuiEngine::uiFont;
    struct Case
    {
        const char* text;
        std::vector<std::pair<std::string, bool>> runs; // display order: text, right to left
    };
    const Case cases[] = {
        {"Bericht שלום עולם", {{"Bericht ", false}, {"שלום עולם", true}}},
        // A right-to-left paragraph: its first word stands rightmost, the number reads left to right.
        {"שלום 123 עולם", {{"עולם", true}, {" ", true}, {"123", false}, {"שלום ", true}}},
        {"مرحبا", {{"مرحبا", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::pair<std::string, bool>> runs;
        for (const FontRun& run : SplitByFont(font, c.text)) {
            runs.emplace_back(run.text, run.rightToLeft);
        }
        EXPECT_EQ(runs, c.runs);
    }
    // Shaped, the Arabic letters join: the word is drawn narrower than its letters side by side.
    const FontRun joined = SingleFontRun(GuiEngine::uiFallbackFont, "مرحبا");
    ASSERT_TRUE(joined.rightToLeft);
    int shapedWidth = 0;
    int height = 0;
    ASSERT_TRUE(MeasureRun(joined, shapedWidth, height));
    int isolatedWidth = 0;
    for (const char* letter : {"م", "ر", "ح", "ب", "ا"}) {
        isolatedWidth += TextWidth(GuiEngine::uiFallbackFont, letter);
    }
    EXPECT_LT(shapedWidth, isolatedWidth);
}

TEST_F(ScriptsTest, TitlesInEveryScriptInTheListTheFieldAndTheEditor)
{
    startInFolder();
    openNewBase("Schriften.kb", "Schriften");
    for (const char* title : kTitles) {
        KbdDocument document;
        document.title = title;
        std::string id;
        std::string error;
        ASSERT_TRUE(window->database()->createDocument(document, id, error)) << error;
    }
    window->openStartDatabase(folder("Schriften.kb"), false);
    pump();
    std::vector<std::string> listed;
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        listed.push_back(entry.info.title);
    }
    for (const char* title : kTitles) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), title), listed.end()) << title;
    }
    EXPECT_NE(saveScreenshot("scripts-list.png"), "");

    // Typed into the title field: a Chinese and a Hebrew word, each glyph from a face that has it,
    // the Hebrew letters placed right to left.
    MainWindow::OpenDocument* opened = openNewDocument("Neu");
    ASSERT_NE(opened, nullptr);
    auto* title = static_cast<GuiTextCtrl*>(named("doc_title", opened->window));
    ASSERT_NE(title, nullptr);
    opened->window->root->setFocus(title);
    title->setText("");
    typeText("会议 שלום", opened->window);
    EXPECT_EQ(title->text, "会议 שלום");
    ASSERT_EQ(title->glyphs.size(), 7u);
    EXPECT_NE(title->glyphs[0].fallback, nullptr);
    EXPECT_NE(title->glyphs[3].fallback, nullptr);
    for (std::size_t i = 3; i + 1 < 7; ++i) {
        EXPECT_GT(title->glyphs[i].x, title->glyphs[i + 1].x) << i;
    }
    // The editor: an Arabic and a Hebrew word and a Chinese one.
    opened->window->root->setFocus(opened->editor);
    typeText("مرحبا שלום 你好", opened->window);
    EXPECT_NE(saveScreenshot(opened->window, SDL_Color{200, 200, 200, 255}, "scripts-document.png"), "");
}

} // namespace tovix::test
