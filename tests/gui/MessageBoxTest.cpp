// The message box and the input dialog: wrapping and sizes, every result through command 9999 by key
// and by button, the text of the input dialog, and screenshots of both.
#include "gui/GuiDraw.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "gui/WidgetTestSupport.h"

#include <algorithm>
#include <functional>

namespace zumbra::test {
namespace {

// Checks the text layout of the standard dialogs as plain functions first, then opens real dialogs
// and answers them by key or click. Wrapping refills text by bytes, fitting breaks what is still
// too wide by measured width, and the size follows from lines, flags and buttons. An answer closes
// the dialog and adds one entry to dialogResults(), which grows through a test, so loops compare
// its length before and after. A dialog's window has to be fetched before the answer, and the
// dialog must not be used after it. The input dialog's text is picked up by a hook at the moment
// the result arrives.
class StandardDialogTest : public WidgetTest
{
protected:
    // Clicks the named widget of the dialog's window.
    void clickNamed(GuiWindow* dialog, const std::string& name)
    {
        GuiObject* target = dialog->findByName(name);
        ASSERT_NE(target, nullptr) << name;
        // The coordinates count from the corner of the dialog's own window, so the click has to
        // name that window.
        click(target->x + target->width / 2, target->y + target->height / 2, SDL_BUTTON_LEFT, windowOf(dialog));
    }
    std::vector<std::string> buttonNames(GuiWindow* dialog) const
    {
        std::vector<std::string> names;
        for (const auto& child : dialog->children) {
            // Labels and other children are skipped; the names come in the order of the child
            // list, which the expected lists have to match.
            if (dynamic_cast<GuiButton*>(child.get())) {
                names.push_back(child->name);
            }
        }
        return names;
    }
};

TEST(WrapMessageLines, RefillsAtFortyBytes)
{
    std::string thirtyLetters;
    for (int i = 0; i < 30; ++i) {
        thirtyLetters += i ? " a" : "a";
    }
    // Twenty letters with 19 blanks make 39 bytes. One more blank and letter would make 41, over
    // the limit of 40, so the last ten letters go to a second line.
    std::string twenty = "a a a a a a a a a a a a a a a a a a a a";
    std::string ten = "a a a a a a a a a a";
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    // Line breaks in the text are kept, including an empty line between two others, but a first
    // line made only of blanks disappears. Runs of blanks shrink to one. A word longer than 40
    // bytes gets a line of its own and is not cut here; that is left to FitMessageLines.
    for (const Case& c : {Case{"", {""}}, Case{"   \t", {""}}, Case{"a\n\nb", {"a", "", "b"}}, Case{" \nb", {"b"}},
                          Case{std::string(41, 'x'), {std::string(41, 'x')}}, Case{thirtyLetters, {twenty, ten}},
                          Case{"kurz " + std::string(45, 'y'), {"kurz", std::string(45, 'y')}},
                          Case{"zwei   Leerzeichen", {"zwei Leerzeichen"}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapMessageLines(c.text), c.lines);
    }
}

TEST(FitMessageLines, BreaksWhatIsWiderThanTheLabel)
{
    // One pixel per byte keeps the cases readable; the box measures with its font.
    TextMeasure bytes = [](const std::string& text, int& width) {
        width = int(text.size());
        return true;
    };
    struct Case
    {
        std::vector<std::string> lines;
        int width;
        std::vector<std::string> fitted;
    };
    // Lines break at blanks first, then after a path separator, and inside a word only when the
    // piece is too wide by itself. "/home/anna/" has 11 bytes and fits into 12, while the 22 bytes
    // of "Protokolle_des_Vereins" have to be cut. The rest of a cut word shares its line with the
    // words that follow, as in "kl xy z". A character is never split: two ä take 4 of 5 bytes and
    // a third would need 6.
    for (const Case& c : {
             Case{{"", "kurz"}, 10, {"", "kurz"}},
             Case{{"aaaa bbbb cccc"}, 10, {"aaaa bbbb", "cccc"}},
             Case{{"/home/anna/Dokumente/x.kb"}, 12, {"/home/anna/", "Dokumente/", "x.kb"}},
             Case{{"/a/Protokolle_des_Vereins"}, 12, {"/a/Protokoll", "e_des_Verein", "s"}},
             Case{{"abcdefghijklmnopqrstuvwxy"}, 10, {"abcdefghij", "klmnopqrst", "uvwxy"}},
             Case{{"abcdefghijkl xy z"}, 10, {"abcdefghij", "kl xy z"}},
             Case{{"Datei: C:\\Daten\\Ablage.kb fehlt"}, 12, {"Datei:", "C:\\Daten\\", "Ablage.kb", "fehlt"}},
             Case{{"äääää"}, 5, {"ää", "ää", "ä"}},
         }) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(FitMessageLines(c.lines, c.width, bytes), c.fitted);
    }
    // A measure that returns false reports no width, and the 80 byte line then comes back
    // unbroken.
    TextMeasure none = [](const std::string&, int&) { return false; };
    EXPECT_EQ(FitMessageLines({std::string(80, 'x')}, 10, none), std::vector<std::string>{std::string(80, 'x')})
        << "without a measure nothing is broken";
}

TEST(MessageBoxSize, GrowsWithTextIconAndButtons)
{
    struct Case
    {
        std::vector<std::string> lines;
        int flags;
        int buttons;
        int width;
        int height;
    };
    // The box is never smaller than 320 by 130 in these cases. Five lines need 5 * 20 + 75 = 175
    // pixels of height, whereas a single line would need only 95 and gets the minimum.
    for (const Case& c :
         {Case{{""}, 0x1000, 1, 320, 130}, Case{{""}, 0x800, 2, 320, 130}, Case{{"x"}, 0x180E, 3, 356, 130},
          Case{{std::string(60, 'x')}, 0x200, 1, 496, 130}, Case{{"a", "b", "c", "d", "e"}, 0, 1, 320, 175}}) {
        SDL_Point size = MessageBoxSize(c.lines, c.flags, c.buttons);
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, c.height);
    }
}

TEST_F(StandardDialogTest, MessageBoxReturnsEachResultByKeyAndButton)
{
    struct Case
    {
        int flags;
        std::vector<std::string> buttons;
        const char* action;
        int result;
    };
    // Escape gives the cancelling answer where there is one, else No, and OK when that is the only
    // button. Adding 0x20000 to the flags makes the second button Enter's answer, and adding
    // 0x40000 makes it the third; without them Enter takes the first.
    std::vector<Case> cases = {
        {0x1000, {"ok"}, "Return", kResultOk},
        {0x1000, {"ok"}, "Escape", kResultOk},
        {0x1000, {"ok"}, "ok", kResultOk},
        {0x180C, {"yes", "no"}, "Return", kResultYes},
        {0x180C, {"yes", "no"}, "Escape", kResultNo},
        {0x180C, {"yes", "no"}, "yes", kResultYes},
        {0x180C, {"yes", "no"}, "no", kResultNo},
        {0x180E, {"yes", "no", "cancel"}, "Escape", kResultCancel},
        {0x180E, {"yes", "no", "cancel"}, "cancel", kResultCancel},
        {0x2180C, {"yes", "no"}, "Return", kResultNo},
        {0x4180E, {"yes", "no", "cancel"}, "Return", kResultCancel},
        {0x120C, {"yes", "no"}, "Escape", kResultNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.action);
        size_t before = dialogResults().size();
        GuiMessageBoxDialog* dialog = ShowMessageBox("Wirklich?", "Frage", c.flags, -1, -1);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(buttonNames(dialog), c.buttons);
        // Fetched now because the answer closes this window.
        AppWindow* window = windowOf(dialog);
        std::string action = c.action;
        // An action other than these two key names is the name of a button to click.
        if (action == "Return") {
            key(SDLK_RETURN, KMOD_NONE, window);
        } else if (action == "Escape") {
            key(SDLK_ESCAPE, KMOD_NONE, window);
        } else {
            clickNamed(dialog, action);
        }
        // Exactly one result may arrive for each answer, so a dialog that reports twice fails
        // here.
        ASSERT_EQ(dialogResults().size(), before + 1);
        EXPECT_EQ(dialogResults().back(), c.result);
        EXPECT_EQ(engine->modalDialog, nullptr);
        // Only the main window is left.
        EXPECT_EQ(GuiEngine::windows.size(), 1u) << "the dialog's window is closed";
    }
}

TEST_F(StandardDialogTest, EveryAnswerCanBeGivenByKeyboard)
{
    struct Case
    {
        int flags;
        std::vector<SDL_Keycode> keys;
        const char* focused;
        int result;
    };
    // Tab, Right and Down move the focus forward, Left and Up move it back, and it wraps at both
    // ends: three Tabs over three buttons return to "yes", and Left from "yes" reaches "cancel".
    // With a single button Tab leaves the focus where it is. Space and Enter both press the
    // focused button.
    const std::vector<Case> cases = {
        {0x180E, {SDLK_TAB, SDLK_RETURN}, "no", kResultNo},
        {0x180E, {SDLK_RIGHT, SDLK_SPACE}, "no", kResultNo},
        {0x180E, {SDLK_LEFT, SDLK_RETURN}, "cancel", kResultCancel},
        {0x180E, {SDLK_TAB, SDLK_TAB, SDLK_TAB, SDLK_RETURN}, "yes", kResultYes},
        {0x180C, {SDLK_DOWN, SDLK_UP, SDLK_SPACE}, "yes", kResultYes},
        // The stranger's request keeps "Nein" as the answer Enter gives until the focus is moved.
        {0x2180C, {SDLK_RETURN}, "no", kResultNo},
        {0x2180C, {SDLK_LEFT, SDLK_RETURN}, "yes", kResultYes},
        {0x1000, {SDLK_TAB, SDLK_SPACE}, "ok", kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.focused);
        const size_t before = dialogResults().size();
        GuiMessageBoxDialog* dialog = ShowMessageBox("Änderungen speichern?", "Frage", c.flags, -1, -1);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->focus, dialog->defaultButton) << "the default button has the focus at first";
        AppWindow* window = windowOf(dialog);
        // Sends all keys but the last, because the last one answers the dialog and the focus can
        // only be read before that. Each case therefore needs at least one key.
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) {
            key(c.keys[i], KMOD_NONE, window);
        }
        ASSERT_NE(dialog->focus, nullptr);
        EXPECT_EQ(dialog->focus->name, c.focused);
        key(c.keys.back(), KMOD_NONE, window);
        ASSERT_EQ(dialogResults().size(), before + 1);
        EXPECT_EQ(dialogResults().back(), c.result);
        pump();
    }

    // The frame that marks Enter's button goes with the focus.
    GuiMessageBoxDialog* dialog = ShowMessageBox("Änderungen speichern?", "Frage", 0x180E, -1, -1);
    ASSERT_NE(dialog, nullptr);
    key(SDLK_TAB, KMOD_NONE, windowOf(dialog));
    pump();
    EXPECT_TRUE(writeScreenshot(windowOf(dialog), "message_box_focus_on_no"));
    SDL_Renderer* renderer = windowOf(dialog)->renderer.get();
    // Draws the dialog again before reading, as SDL does not keep the contents of the back buffer
    // once a frame has been presented.
    dialog->draw(renderer);
    GuiObject* no = dialog->findByName("no");
    GuiObject* yes = dialog->findByName("yes");
    auto frameAt = [renderer](const GuiObject* button) {
        Uint32 pixel = 0;
        // Reads a single pixel 2 above the middle of the button's top edge, where the frame runs.
        // One pixel of 4 bytes makes the row length 4, and the mask drops the alpha so that only
        // the colour is compared.
        SDL_Rect one{button->x + button->width / 2, button->y - 2, 1, 1};
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        return pixel & 0xffffff;
    };
    EXPECT_EQ(frameAt(no), 0x2060d0u);
    EXPECT_NE(frameAt(yes), 0x2060d0u);
    // Answers the dialog so that it does not stay open at the end of the test.
    key(SDLK_ESCAPE, KMOD_NONE, windowOf(dialog));
}

TEST_F(StandardDialogTest, MessageBoxLooksLikeAQuestion)
{
    GuiMessageBoxDialog* dialog = ShowMessageBox("Änderungen an \"Protokoll der Sitzung vom 3. März\" speichern?",
                                                 "Dokument schließen", 0x180E, -1, -1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->className(), "GuiMessageBoxDialog");
    EXPECT_EQ(dialog->findByName("yes")->width, 100);
    auto* yes = dynamic_cast<GuiButton*>(dialog->findByName("yes"));
    ASSERT_NE(yes, nullptr);
    // The name "yes" is fixed for lookups, while the label is the German text on the button.
    EXPECT_EQ(yes->label, "Ja");
    EXPECT_EQ(dialog->defaultButton, yes);
    pump();
    EXPECT_TRUE(writeScreenshot(windowOf(dialog), "message_box"));

    GuiMessageBoxDialog* warning = nullptr;
    // The first box must be answered before the second is opened; its pointer is not used after
    // this.
    key(SDLK_ESCAPE, KMOD_NONE, windowOf(dialog));
    warning = ShowMessageBox("Die Datei ist beschädigt.", "Fehler", 0x1400, -1, -1);
    ASSERT_NE(warning, nullptr);
    pump();
    EXPECT_TRUE(writeScreenshot(windowOf(warning), "message_box_error"));
}

TEST_F(StandardDialogTest, ALongPathStaysInsideTheBoxBesideTheIcon)
{
    const std::string path = "/home/anna/Dokumente/Vereinsarchiv/Protokolle der Mitgliederversammlungen/"
                             "2024_Jahreshauptversammlung_mit_Kassenbericht_und_Entlastung_des_Vorstands.kb";
    const std::string text = "Die Datenbank " + path + " kann nicht geöffnet werden.";
    // One round with an icon and one without: 0x1400 has a bit of the icon mask set, and 0x1000 is
    // expected to have none.
    for (int flags : {0x1400, 0x1000}) {
        SCOPED_TRACE(flags);
        GuiMessageBoxDialog* dialog = ShowMessageBox(text, "Fehler", flags, -1, -1);
        ASSERT_NE(dialog, nullptr);
        AppWindow* window = windowOf(dialog);
        // With an icon the text must start to the right of 16 + 32 = 48 pixels, without one merely
        // inside the window.
        int textLeft = (flags & GuiMessageBoxDialog::kIconMask) ? 16 + 32 : 0;
        GuiObject* ok = dialog->findByName("ok");
        ASSERT_NE(ok, nullptr);
        std::string shown;
        int lineCount = 0;
        for (const auto& child : dialog->children) {
            auto* line = dynamic_cast<GuiLabel*>(child.get());
            if (!line) {
                continue;
            }
            SCOPED_TRACE(line->text);
            ++lineCount;
            int width = TextWidth(GuiEngine::uiFont, line->text);
            // The label centres its text, so the visible left edge is worked out from the measured
            // width. A text wider than its label would start left of the label's x, which a check
            // of the label's rectangle alone would miss.
            int left = line->x + (line->width - width) / 2;
            EXPECT_GT(left, textLeft) << "right of the icon";
            EXPECT_LE(left + width, window->width - 16) << "inside the box";
            EXPECT_LE(line->y + line->height, ok->y) << "above the buttons";
            shown += line->text;
        }
        EXPECT_GT(lineCount, 3);
        // The same rule as in the size test, 20 pixels a line plus 75. It applies from three lines
        // on, where it exceeds the minimum height of 130.
        EXPECT_EQ(window->height, 20 * lineCount + 75) << "the box grows by the lines";
        // Blanks at the line breaks are dropped when the text is wrapped, so both sides are
        // compared without any. This also requires the labels to be in reading order.
        auto withoutBlanks = [](std::string value) {
            value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
            return value;
        };
        EXPECT_EQ(withoutBlanks(shown), withoutBlanks(text)) << "nothing of the path is lost";
        pump();
        if (flags == 0x1400) {
            EXPECT_TRUE(writeScreenshot(window, "message_box_long_path"));
        }
        key(SDLK_ESCAPE, KMOD_NONE, window);
    }
}

class InputDialogTest : public StandardDialogTest
{
protected:
    void SetUp() override
    {
        StandardDialogTest::SetUp();
        // The text is read when the result arrives, before the application closes the window.
        engine->intercept = [this](AppWindow*, GuiEvent* event) {
            if (event->kind == kEventCommand && event->command == kCommandModalClosed) {
                if (auto* dialog = dynamic_cast<GuiInputDialog*>(event->source)) {
                    texts.push_back(dialog->text());
                }
            }
            return false;
        };
    }

    // Gets one entry for each input dialog that closes, including cancelled ones.
    std::vector<std::string> texts;
};

TEST_F(InputDialogTest, OneLineDialogGivesTheTypedTextOnOk)
{
    GuiInputDialog* dialog = ShowInputDialog("Neuer Titel:", "Umbenennen", "Bericht", 0);
    ASSERT_NE(dialog, nullptr);
    AppWindow* window = windowOf(dialog);
    EXPECT_EQ(window->width, 420);
    EXPECT_EQ(window->height, 117);
    // The field has the focus from the start, so typing works without a click.
    EXPECT_EQ(dialog->focus, dialog->textField);
    EXPECT_EQ(dialog->findByName("input"), dialog->textField);
    // The typed text lands behind "Bericht", which means the caret starts at the end of the preset
    // text.
    typeText(" für März", window);
    key(SDLK_RETURN, KMOD_NONE, window);
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    // Compared before the loop below, whose cancelled dialogs add entries of their own.
    EXPECT_EQ(texts, std::vector<std::string>{"Bericht für März"});

    for (const char* how : {"Escape", "cancel"}) {
        SCOPED_TRACE(how);
        dialog = ShowInputDialog("Name:", "Neu", "", 0);
        ASSERT_NE(dialog, nullptr);
        if (std::string(how) == "Escape") {
            key(SDLK_ESCAPE, KMOD_NONE, windowOf(dialog));
        } else {
            clickNamed(dialog, how);
        }
        EXPECT_EQ(dialogResults().back(), kResultCancel);
        // The old pointer is only compared here, not followed, since the dialog has been closed.
        EXPECT_FALSE(dialog == engine->modalDialog);
    }
}

TEST_F(InputDialogTest, EnterInAMultiLineFieldMakesALineBreak)
{
    GuiInputDialog* dialog = ShowInputDialog("Werte, einer je Zeile:", "Auswahl", "rot", GuiInputDialog::kMultiLine);
    ASSERT_NE(dialog, nullptr);
    AppWindow* window = windowOf(dialog);
    EXPECT_EQ(window->height, 213);
    // Return goes into the text and gives no result, so a multi-line dialog has to be confirmed
    // with its button.
    key(SDLK_RETURN, KMOD_NONE, window);
    typeText("grün", window);
    EXPECT_TRUE(dialogResults().empty());
    EXPECT_EQ(dialog->text(), "rot\ngrün");
    clickNamed(dialog, "ok");
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    EXPECT_EQ(texts, std::vector<std::string>{"rot\ngrün"});
}

TEST_F(InputDialogTest, TheDialogGrowsWithItsPromptAndCutsNothing)
{
    for (const std::string& prompt :
         {std::string("Name der neuen ID (alle Datenbanken werden gleich umgestellt):"),
          std::string("Name der neuen Datenbank (eine unabhängige Kopie von \"Vereinsarchiv der "
                      "Ortsgruppe Nord mit allen Protokollen seit 1990\" mit allen Fassungen):")}) {
        SCOPED_TRACE(prompt);
        GuiInputDialog* dialog = ShowInputDialog(prompt, "Frage", "", 0);
        ASSERT_NE(dialog, nullptr);
        AppWindow* window = windowOf(dialog);
        std::string shown;
        int lines = 0;
        for (const auto& child : dialog->children) {
            auto* line = dynamic_cast<GuiLabel*>(child.get());
            if (!line) {
                continue;
            }
            ++lines;
            // The width is measured with the font that the label uses, so no line of the prompt
            // may be wider than its label.
            EXPECT_LE(TextWidth(GuiEngine::uiFont, line->text), line->width) << line->text;
            EXPECT_LT(line->y + line->height, dialog->textField->y) << "above the field";
            // Joins the lines with one blank each. The prompts contain only single blanks, so the
            // result equals the prompt only if lines were broken at blanks; a break inside a word
            // would add a blank and fail.
            shown += (shown.empty() ? "" : " ") + line->text;
        }
        EXPECT_EQ(shown, prompt) << "nothing of the prompt is lost";
        EXPECT_LE(window->width, 640);
        // The height has to follow the number of lines really shown, with 0 for the flags of a
        // one-line field.
        EXPECT_EQ(window->height, GuiInputDialog::heightFor(0, lines));
        // At least 25 pixels must remain between the top of the OK button and the bottom of the
        // window.
        EXPECT_LE(dialog->findByName("ok")->y, window->height - 25);
        key(SDLK_ESCAPE, KMOD_NONE, window);
        pump();
    }
}

TEST_F(InputDialogTest, LooksTidyWithTextAndCaret)
{
    GuiInputDialog* dialog = ShowInputDialog("Neuer Name der Datenbank:", "Datenbank umbenennen", "Projekte 2024", 0);
    ASSERT_NE(dialog, nullptr);
    AppWindow* window = windowOf(dialog);
    // The test reports the focus itself, so the caret does not depend on whether the display gives
    // this window the keyboard.
    SDL_Event gained{};
    gained.type = SDL_WINDOWEVENT;
    gained.window.windowID = window->id;
    gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    inject(gained);
    typeText(" – Übersicht", window);
    pumpFor(80);
    EXPECT_TRUE(dialog->textField->focusShown);
    EXPECT_TRUE(writeScreenshot(window, "input_dialog"));
}

} // namespace
} // namespace zumbra::test
