// The window speaks German whatever the system's language: the toolkit's buttons in the program's
// questions, and the characters of the program's own texts that the interface font lacks (the arrow
// of "Extras → ID") drawn from its fallback instead of as a box.
#include "MainWindowFixture.h"

#include "gui/FontFallback.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiWindow.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <cstdlib>
#include <cstring>

namespace tovix::test {

using namespace zumbra;

class GermanTextsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // A system set up in English.
        setenv("LANGUAGE", "en_US", 1);
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        unsetenv("LANGUAGE");
    }
};

TEST_F(GermanTextsTest, QuestionsOfferGermanButtonsOnAnEnglishSystem)
{
    startInFolder();
    openNewBase("fragen.kb", "Fragen");
    MainWindow::OpenDocument* opened = openNewDocument("Notiz");
    ASSERT_NE(opened, nullptr);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = opened->window->id;
    std::strcpy(typed.text.text, "neu");
    inject(typed);
    pump();
    closeByWindowManager(opened->window);
    AppWindow* question = dialogWindow();
    ASSERT_NE(question, nullptr);
    struct Case
    {
        const char* name;
        const char* label;
    };
    for (const Case& c : {Case{"yes", "Ja"}, Case{"no", "Nein"}, Case{"cancel", "Abbrechen"}}) {
        SCOPED_TRACE(c.name);
        auto* button = dynamic_cast<GuiButton*>(named(c.name, question));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->label, c.label);
    }
    clickNamed("cancel", question);
}

TEST_F(GermanTextsTest, TheArrowOfTheProgramsTextsComesFromTheFallbackFont)
{
    TTF_Font* font = GuiEngine::uiFont;
    ASSERT_NE(font, nullptr);
    ASSERT_NE(GuiEngine::uiFallbackFont, nullptr);
    const std::string text = "Nur lesbar: zum Kopieren die ID entsperren (Extras → ID ...)";
    ASSERT_FALSE(TTF_GlyphIsProvided32(font, 0x2192)) << "the interface font would draw the arrow itself";
    const std::vector<FontRun> runs = SplitByFont(font, text);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].font, GuiEngine::uiFallbackFont);
    EXPECT_EQ(runs[1].text, "→");
    int arrowWidth = 0;
    int height = 0;
    ASSERT_EQ(TTF_SizeUTF8(GuiEngine::uiFallbackFont, "→", &arrowWidth, &height), 0);
    EXPECT_EQ(TextWidth(font, "a→b"), TextWidth(font, "a") + arrowWidth + TextWidth(font, "b"));
    // German letters the interface font has stay in it.
    EXPECT_EQ(SplitByFont(font, "Größe ändern").size(), 1u);
}

} // namespace tovix::test
