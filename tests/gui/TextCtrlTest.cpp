// The text entry control driven through injected SDL events: typing (UTF-8 text input), the key
// table, the clipboard keys, undo merging, read-only and password fields, mouse selection, layout
// with word wrap, and scrolling.
#include "gui/GuiTextCtrl.h"
#include "gui/WidgetTestSupport.h"

#include <functional>

namespace zumbra::test {
namespace {

// Drives one text field at a time with injected mouse, key and text events and compares its text,
// caret, selection, glyphs and scroll offsets with expected values. makeField has to come first:
// it creates the field, clicks into it so that keys reach it, and stores it in the shared pointer
// that glyphPoint and the tests read. A second call redirects that pointer to the new field. Caret
// and selection offsets count characters, not bytes, and -1 in anchor and end means that nothing
// is selected.
class TextCtrlTest : public WidgetTest
{
protected:
    GuiTextCtrl* makeField(unsigned flags, int w = 300, int h = 24)
    {
        field = add(new GuiTextCtrl(nullptr, 7, 20, 40, w, h, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, flags));
        // The counter belongs to the fixture, so changes in every field made by one test add up in
        // it.
        field->onChange = [this] { ++changes; };
        click(field->x + 2, field->y + 2);
        return field;
    }
    // Centre of character i's glyph (its left half when leftHalf).
    SDL_Point glyphPoint(size_t i, bool leftHalf = false) const
    {
        // at() throws for an index past the layout instead of reading stray memory. The point
        // holds only until the next layout or scroll, so take it just before the click.
        const GuiTextCtrl::Glyph& glyph = field->glyphs.at(i);
        return SDL_Point{glyph.x + (leftHalf ? 1 : glyph.width / 2), glyph.y - 4};
    }

    GuiTextCtrl* field = nullptr;
    int changes = 0;
};

TEST_F(TextCtrlTest, TypesUmlautsAndFollowsTheKeyTable)
{
    makeField(0);
    for (const char* piece : {"G", "r", "\xC3\xBC", "\xC3\x9F", "e"}) {
        typeText(piece);
    }
    // The literal is split because a hex escape takes in every hex digit that follows: \x9F
    // directly before an e would be read as \x9Fe.
    EXPECT_EQ(field->text, "Gr\xC3\xBC\xC3\x9F"
                           "e");
    // Seven bytes but five characters, as the two umlaut letters take two bytes each.
    EXPECT_EQ(field->cursor, 5);
    EXPECT_EQ(changes, 5);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::string text;
        int cursor;
        // The anchor is where the selection began and end is the side that moves, so anchor may be
        // the larger one: Shift+Left from 4 gives anchor 4 and end 3.
        int anchor;
        int end;
    };
    // The steps build on each other: each starts from the text and caret the one before it left.
    // Inserting or reordering one changes the expected values of those after it.
    std::vector<Step> steps = {
        {"Home", [&] { key(SDLK_HOME); },
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         0, -1, -1},
        {"Shift+Right twice",
         [&] {
             key(SDLK_RIGHT, KMOD_LSHIFT);
             key(SDLK_RIGHT, KMOD_LSHIFT);
         },
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         2, 0, 2},
        {"typing replaces the selection", [&] { typeText("B"); },
         "B\xC3\xBC\xC3\x9F"
         "e",
         1, -1, -1},
        {"End", [&] { key(SDLK_END); },
         "B\xC3\xBC\xC3\x9F"
         "e",
         4, -1, -1},
        {"Shift+Left", [&] { key(SDLK_LEFT, KMOD_LSHIFT); },
         "B\xC3\xBC\xC3\x9F"
         "e",
         3, 4, 3},
        {"Backspace deletes the selection", [&] { key(SDLK_BACKSPACE); }, "B\xC3\xBC\xC3\x9F", 3, -1, -1},
        {"Left then Delete",
         [&] {
             key(SDLK_LEFT);
             // Left takes the caret from 3 to 2, so Delete removes the sharp s behind it and the
             // caret stays at 2.
             key(SDLK_DELETE);
         },
         "B\xC3\xBC", 2, -1, -1},
        {"Delete at the end", [&] { key(SDLK_DELETE); }, "B\xC3\xBC", 2, -1, -1},
        {"Backspace", [&] { key(SDLK_BACKSPACE); }, "B", 1, -1, -1},
        {"Tab leaves a one-line field's text alone", [&] { key(SDLK_TAB); }, "B", 1, -1, -1},
        {"Return in one line", [&] { key(SDLK_RETURN); }, "B", 1, -1, -1},
        {"Ctrl+A", [&] { key(SDLK_a, KMOD_LCTRL); }, "B", 1, 0, 1},
        {"Right clears the selection", [&] { key(SDLK_RIGHT); }, "B", 1, -1, -1},
        {"Left at 1, Left at 0, Left",
         [&] {
             key(SDLK_LEFT);
             key(SDLK_LEFT);
             // The third Left finds the caret at 0 already and must leave it there.
             key(SDLK_LEFT);
         },
         "B", 0, -1, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(field->text, step.text);
        EXPECT_EQ(field->cursor, step.cursor);
        EXPECT_EQ(field->anchor, step.anchor);
        EXPECT_EQ(field->end, step.end);
        // One glyph per character holds here because the text never ends in a line break; that
        // would add one more glyph.
        EXPECT_EQ(field->glyphs.size(), size_t(field->characterCount()));
    }
}

TEST_F(TextCtrlTest, ClipboardKeysAndPastingIntoOneLine)
{
    makeField(0);
    field->setText("eins zwei");
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(clipboardText(), "eins zwei");
    // End drops the selection left by Ctrl+A; otherwise the paste would replace the text instead
    // of following it.
    key(SDLK_END);
    SDL_SetClipboardText("drei\r\nvier");
    key(SDLK_v, KMOD_LCTRL);
    // Carriage return and line feed each become a blank, hence two blanks between the words.
    EXPECT_EQ(field->text, "eins zweidrei  vier");
    EXPECT_EQ(field->cursor, field->characterCount());
    // The whole paste is undone in one step, and Ctrl+Shift+Z brings it back.
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(field->text, "eins zwei");
    key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(field->text, "eins zweidrei  vier");
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(field->text, "");
    EXPECT_EQ(clipboardText(), "eins zweidrei  vier");
}

// OneLineText is a plain function, so this test needs no window and does without the fixture.
TEST(OneLineText, KeepsNoControlCharacter)
{
    struct Case
    {
        std::string text;
        std::string kept;
    };
    // Tab, carriage return and line feed turn into one blank each, while other control characters
    // vanish, including the two-byte ones from U+0080 to U+009F. U+00A0, the first character after
    // that range, must survive. The length of 10 keeps the zero byte in the string.
    for (const Case& c : {Case{"Titel", "Titel"}, Case{"Titel\tTags", "Titel Tags"}, Case{"a\r\nb", "a  b"},
                          Case{std::string("a\0b\x01\x1b[31m\x7f", 10), "ab[31m"}, Case{"x\xC2\x85y\xC2\x9Fz", "xyz"},
                          Case{"\xC2\xA0gr\xC3\xBC\xC3\x9F", "\xC2\xA0gr\xC3\xBC\xC3\x9F"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OneLineText(c.text), c.kept);
    }
}

TEST_F(TextCtrlTest, OneLineFieldsTakeNoControlCharactersFromTypingOrPasting)
{
    makeField(0);
    typeText("a\tb\x01");
    SDL_SetClipboardText("\tc\x1b\x7f");
    key(SDLK_v, KMOD_LCTRL);
    // Typing leaves "a b" and the paste adds " c": both ways in go through the same filtering.
    EXPECT_EQ(field->text, "a b c");

    // makeField is about to overwrite the pointer, and the first field is checked once more at the
    // end.
    GuiTextCtrl* oneLine = field;
    makeField(GuiTextCtrl::kMultiLine, 300, 80);
    key(SDLK_TAB);
    typeText("x\ty");
    EXPECT_EQ(field->text, "\tx\ty") << "a multi-line field keeps Tab as text";
    EXPECT_EQ(oneLine->text, "a b c");
}

TEST_F(TextCtrlTest, TypingMergesIntoOneUndoStepUntilItIsInterrupted)
{
    makeField(0);
    for (const char* letter : {"a", "b", "c"}) {
        typeText(letter);
    }
    // Three letters typed without a pause share a single entry, so one Ctrl+Z empties the field.
    EXPECT_EQ(field->undoStack.size(), 1u);
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(field->text, "");
    key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(field->text, "abc");

    // A pause, a caret move and a change of kind each start a new step.
    field->lastEditTime = SDL_GetTicks() - 2000;
    typeText("d");
    key(SDLK_LEFT);
    typeText("x");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text, "abcd");
    // Undone from the last step back: the Backspace, then the x typed after the caret moved, then
    // the d typed after the pause.
    for (const char* expected : {"abcxd", "abcd", "abc"}) {
        key(SDLK_z, KMOD_LCTRL);
        EXPECT_EQ(field->text, expected);
    }

    field->setText("");
    // Setting the text from code also clears the history, so undo cannot bring back what stood
    // there before.
    EXPECT_TRUE(field->undoStack.empty());
    // Each Tab is a step of its own; a multi-line field takes Tab as text.
    makeField(GuiTextCtrl::kMultiLine, 300, 80);
    // One Tab more than the history holds: with 200 steps kept, the oldest is dropped, and undoing
    // all the rest leaves the first Tab in place.
    for (int i = 0; i < 201; ++i) {
        key(SDLK_TAB);
    }
    while (field->undo()) {
    }
    EXPECT_EQ(field->text, "\t");
}

TEST_F(TextCtrlTest, ReadOnlyAndPasswordFieldsProtectTheirText)
{
    makeField(GuiTextCtrl::kReadOnly);
    // Read-only blocks the user's input only; the program can still set the text.
    field->setText("fest");
    SDL_SetClipboardText("anders");
    // With everything selected, any input that got through would replace the whole text and show
    // at once.
    key(SDLK_a, KMOD_LCTRL);
    typeText("x");
    for (SDL_Keycode code : {SDLK_BACKSPACE, SDLK_DELETE, SDLK_TAB, SDLK_RETURN}) {
        key(code);
    }
    for (SDL_Keycode code : {SDLK_v, SDLK_x, SDLK_z, SDLK_y}) {
        key(code, KMOD_LCTRL);
    }
    EXPECT_EQ(field->text, "fest");
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(clipboardText(), "fest");

    makeField(GuiTextCtrl::kPassword | GuiTextCtrl::kMultiLine);
    // The password flag wins over the multi-line flag.
    EXPECT_FALSE(field->multiLine);
    typeText("geheim");
    for (const GuiTextCtrl::Glyph& glyph : field->glyphs) {
        // Only the glyphs are bullets; the text itself keeps the real characters, as checked
        // further down.
        EXPECT_EQ(glyph.codepoint, 0x2022);
    }
    // A known value on the clipboard shows that neither copy nor cut wrote to it; an empty
    // clipboard could not tell that apart from a cleared one.
    SDL_SetClipboardText("vorher");
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_c, KMOD_LCTRL);
    key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(clipboardText(), "vorher");
    EXPECT_EQ(field->text, "geheim");
    EXPECT_EQ(field->selectedText(), "");
    // A selected password is replaced by what is typed over it.
    typeText("neu");
    EXPECT_EQ(field->text, "neu");
}

TEST_F(TextCtrlTest, MouseSelectsWordsAndDraggedRanges)
{
    makeField(0, 360);
    field->setText("Hallo Welt, wie geht's");

    // Offset 7 is the e in Welt, which covers offsets 6 to 9; the comma at 10 must stay out of the
    // selection.
    SDL_Point inWelt = glyphPoint(7);
    doubleClick(inWelt.x, inWelt.y);
    EXPECT_EQ(field->selectedText(), "Welt");

    // The left half of the blank after a word selects the word before it.
    SDL_Point blank = glyphPoint(5, true);
    doubleClick(blank.x, blank.y);
    EXPECT_EQ(field->selectedText(), "Hallo");

    // Dragged from right to left, the caret ends at the right end.
    SDL_Point right = {field->glyphs[10].x, glyphPoint(10).y};
    // Both points lie on a glyph's left edge, which stands for the offset before that character,
    // so the drag covers exactly 6 to 10.
    SDL_Point left = {field->glyphs[6].x, right.y};
    press(right.x, right.y);
    drag(left.x, left.y);
    release(left.x, left.y);
    EXPECT_EQ(field->selectedText(), "Welt");
    EXPECT_EQ(field->cursor, 10);
    // The drag began at 10, yet the anchor is 6: after the release the range is kept in ascending
    // order.
    EXPECT_EQ(field->anchor, 6);
}

TEST_F(TextCtrlTest, MultiLineCaretMovesBetweenLinesAndOntoTheEmptyLastLine)
{
    makeField(GuiTextCtrl::kMultiLine, 300, 120);
    field->setText("eins\nzwei\n");
    // Ten characters but eleven glyphs: after a final line break the layout adds a blank, which
    // gives the caret a place on the empty last line.
    ASSERT_EQ(field->glyphs.size(), 11u);
    EXPECT_EQ(field->glyphs.back().codepoint, 32);
    ASSERT_EQ(field->cursor, 0);
    key(SDLK_END);
    // End stops before the line break at offset 4, not behind it, which would already be the next
    // line.
    EXPECT_EQ(field->cursor, 4);
    key(SDLK_HOME);
    EXPECT_EQ(field->cursor, 0);
    key(SDLK_DOWN);
    EXPECT_EQ(field->cursor, 5);
    key(SDLK_DOWN);
    // The second line starts at 5 and holds four letters and a break, so the empty last line is
    // offset 10, the end of the text.
    EXPECT_EQ(field->cursor, 10);
    key(SDLK_UP);
    EXPECT_EQ(field->cursor, 5);
    key(SDLK_RETURN);
    EXPECT_EQ(field->text, "eins\n\nzwei\n");
    key(SDLK_RIGHT, KMOD_LSHIFT);
    EXPECT_EQ(field->anchor, 6) << "a selection after Return starts at the caret";
    EXPECT_EQ(field->end, 7);
}

TEST_F(TextCtrlTest, WordWrapBreaksAtBlanksAndInsideLongWords)
{
    makeField(GuiTextCtrl::kMultiLine | GuiTextCtrl::kWordWrap, 100, 200);
    int left = field->x + 5;
    // For a field 100 wide the text may run 78 pixels from its left edge.
    int limit = left + field->width - 22;

    field->setText("ab cd ef gh ij kl mn");
    int lines = 1;
    for (size_t i = 1; i < field->glyphs.size(); ++i) {
        if (field->glyphs[i].y != field->glyphs[i - 1].y) {
            ++lines;
            // Indexing the text by glyph number works only because this text is ASCII, one byte to
            // a character.
            EXPECT_EQ(field->text[i - 1], ' ') << "line break before glyph " << i;
            EXPECT_LE(field->glyphs[i].x, left + 1);
        }
    }
    EXPECT_GT(lines, 1);

    // A word without blanks has to break between its letters, or it would run past the limit.
    field->setText(std::string(40, 'w'));
    lines = 1;
    for (size_t i = 1; i < field->glyphs.size(); ++i) {
        lines += field->glyphs[i].y != field->glyphs[i - 1].y ? 1 : 0;
        // A character only passes the limit by its bitmap's overhang.
        EXPECT_LE(field->glyphs[i].x + field->glyphs[i].width, limit + 2);
    }
    EXPECT_GT(lines, 2);
    EXPECT_FALSE(field->hScroll.visible);
}

TEST_F(TextCtrlTest, WheelAndControlKeysScrollWithoutMovingTheCaret)
{
    makeField(GuiTextCtrl::kMultiLine, 200, 80);
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "Zeile " + std::to_string(i) + " mit einem recht langen Text darin\n";
    }
    field->setText(text);
    ASSERT_TRUE(field->vScroll.visible);
    ASSERT_TRUE(field->hScroll.visible);
    // FreeType gives the height in 64ths of a pixel, so the shift turns it into whole pixels.
    int line = int(GuiEngine::uiFace->size->metrics.height >> 6);
    // Set directly, because moving the caret with keys could scroll the view as well.
    field->cursor = 3;
    inject(wheel(field->x + 20, field->y + 20, -2));
    pump();
    EXPECT_EQ(field->scrollY, 2 * line);
    EXPECT_EQ(field->scrollX, 0);

    // The modifier is set as global state around the wheel event and must be cleared again, or the
    // key press below could be affected by it. With Shift held, the view moves 40 sideways as well
    // as one more line down.
    SDL_SetModState(KMOD_LSHIFT);
    inject(wheel(field->x + 20, field->y + 20, -1));
    pump();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(field->scrollY, 3 * line);
    EXPECT_EQ(field->scrollX, 40);

    key(SDLK_END, KMOD_LCTRL);
    EXPECT_EQ(field->scrollX, 0);
    EXPECT_EQ(field->scrollY, 0);
    // Ctrl+End has reset both offsets, but the caret is still where it was set before the
    // scrolling.
    EXPECT_EQ(field->cursor, 3);
}

TEST_F(TextCtrlTest, ShowsTheCaretOnceTheFocusHasSettled)
{
    makeField(0);
    // The cast compares the pointers as the interface type the engine stores.
    EXPECT_EQ(engine->focusedEditable, static_cast<IEditable*>(field));
    SDL_Event gained{};
    gained.type = SDL_WINDOWEVENT;
    gained.window.windowID = mainWindow->id;
    gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    inject(gained);
    // Events are pumped for a while before each check of focusShown, so that the display has time
    // to follow the focus.
    pumpFor(80);
    EXPECT_TRUE(field->focusShown);
    root()->setFocus(nullptr);
    pumpFor(80);
    EXPECT_FALSE(field->focusShown);
}

} // namespace
} // namespace zumbra::test
