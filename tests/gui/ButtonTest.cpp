// Push, toggle and auto-repeat buttons, check boxes, radio groups and labels.
#include "gui/GuiTestFixture.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"

namespace zumbra::test {
namespace {

// Buttons from addButton cover x 100 to 179 and y 100 to 129; the click positions in the tests
// depend on this rectangle.
class ButtonTest : public GuiTest
{
protected:
    GuiButton* addButton(int flags, int id = 5)
    {
        auto* button = new GuiButton(nullptr, id, 100, 100, 80, 30, SDL_Color{192, 192, 192, 255}, "Knopf",
                                     GuiEngine::uiFont, flags);
        add(button);
        return button;
    }
};

TEST_F(ButtonTest, PushButtonPostsOnlyWhenReleasedStrictlyInside)
{
    GuiButton* button = addButton(0);
    std::vector<bool> states;
    button->callbacks.push_back([&states](GuiButton*, bool state) { states.push_back(state); });
    struct Case
    {
        int releaseX;
        int releaseY;
        bool posts;
    };
    // All presses hit the middle and only the release point varies. The left column (100) and the
    // top row (100) do not count as inside, while the last pixel (179, 129) does and 180 is
    // already outside.
    for (const Case& c : {Case{140, 115, true}, Case{100, 115, false}, Case{140, 100, false}, Case{179, 129, true},
                          Case{180, 115, false}, Case{300, 300, false}}) {
        SCOPED_TRACE(testing::Message() << c.releaseX << "," << c.releaseY);
        // Commands pile up in the engine, so they are cleared for each case to let the count below
        // speak for this one release.
        engine->commands.clear();
        press(140, 115);
        EXPECT_TRUE(button->state);
        release(c.releaseX, c.releaseY);
        // The button springs back wherever the mouse is released, even when no command is posted.
        EXPECT_FALSE(button->state);
        auto posted = engine->commandsOf(kCommandButton);
        ASSERT_EQ(posted.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(posted[0].controlId, 5);
            EXPECT_EQ(posted[0].value, 0);
            EXPECT_EQ(posted[0].source, button);
        }
    }
    // The callbacks run on every press only, with the pressed state.
    EXPECT_EQ(states, std::vector<bool>(6, true));
    std::string value;
    // A plain push button holds no value, so both reading and setting one are refused.
    EXPECT_FALSE(button->getValueText(value));
    EXPECT_FALSE(button->setValueText("1"));
}

TEST_F(ButtonTest, AutoRepeatPostsWhileHeldAndNothingOnRelease)
{
    GuiButton* button = addButton(GuiButton::kAutoRepeat);
    press(140, 115);
    // Times are counted from the recorded press and handed to tick(), so the test simulates a
    // second without waiting for it.
    Uint32 start = button->pressTime;
    for (Uint32 now = start; now <= start + 1000; now += 16) {
        button->tick(now);
    }
    size_t repeats = engine->commandsOf(kCommandButton).size();
    // From 400 ms on, every fourth 16-ms frame (64 ms): about ten in the remaining 600 ms.
    EXPECT_GE(repeats, 9u);
    EXPECT_LE(repeats, 10u);
    // This release lies inside the button and would post for a plain push button; with auto-repeat
    // the count must stay as it was.
    release(140, 115);
    EXPECT_EQ(engine->commandsOf(kCommandButton).size(), repeats);
}

TEST_F(ButtonTest, ToggleButtonAndCheckBoxNeverPostAndReportThroughCallbacks)
{
    GuiButton* toggle = addButton(GuiButton::kToggle);
    auto* box = new GuiCheckBox(nullptr, 6, 100, 200, 150, 20, SDL_Color{200, 200, 200, 255}, "Ungelesene fett",
                                GuiEngine::uiFont, 0);
    add(box);
    std::vector<bool> states;
    // The cast gives both list elements the same type, without which the braced list in the loop
    // would not compile. Both buttons write into one vector, so it also records the order of their
    // changes.
    for (GuiButton* button : {toggle, static_cast<GuiButton*>(box)}) {
        button->callbacks.push_back([&states](GuiButton*, bool state) { states.push_back(state); });
    }
    // Two clicks switch the toggle on and off again, the third lands on the check box at (100,
    // 200) and switches it on: true, false, true.
    click(140, 115);
    click(140, 115);
    click(105, 205);
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(engine->commandsOf(kCommandButton).empty());
    std::string value;
    ASSERT_TRUE(box->getValueText(value));
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(toggle->getValueText(value));
    EXPECT_EQ(value, "0");
}

TEST_F(ButtonTest, CheckBoxValueText)
{
    auto* box =
        new GuiCheckBox(nullptr, 6, 10, 10, 150, 20, SDL_Color{200, 200, 200, 255}, "Option", GuiEngine::uiFont, 0);
    add(box);
    int calls = 0;
    box->callbacks.push_back([&calls](GuiButton*, bool) { ++calls; });
    struct Case
    {
        const char* text;
        bool accepted;
        bool state;
        int calls;
    };
    // The cases build on each other: state and call count carry over from one row to the next, so
    // their order matters. Setting "true" after "1" is accepted but changes nothing, so the count
    // stays 1. Matching is case-sensitive, and a refused text such as "TRUE" leaves the state
    // alone.
    for (const Case& c : {Case{"1", true, true, 1}, Case{"true", true, true, 1}, Case{"yes", false, true, 1},
                          Case{"TRUE", false, true, 1}, Case{"0", true, false, 2}, Case{"", false, false, 2},
                          Case{"false", true, false, 2}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(box->setValueText(c.text), c.accepted);
        EXPECT_EQ(box->state, c.state);
        EXPECT_EQ(calls, c.calls);
    }
    EXPECT_STREQ(box->className(), "GuiCheckBox");
}

TEST_F(ButtonTest, GroupReleasesEveryOtherButton)
{
    GuiButtonGroup group;
    std::vector<GuiButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        // The buttons start at x 10, 100 and 190 and are 80 wide, so a click at x 20 hits the
        // first and one at x 200 the third.
        auto* button = new GuiButton(nullptr, 10 + i, 10 + 90 * i, 10, 80, 30, SDL_Color{192, 192, 192, 255}, "Ansicht",
                                     GuiEngine::uiFont, GuiButton::kToggle);
        add(button);
        group.add(button);
        buttons.push_back(button);
    }
    click(20, 20);
    EXPECT_EQ(group.checkedButton(), buttons[0]);
    click(200, 20);
    EXPECT_FALSE(buttons[0]->state);
    EXPECT_EQ(group.checkedButton(), buttons[2]);
    // Setting the state directly bypasses the click handling and leaves two buttons pressed at
    // once, which clicks alone would not produce in a group.
    buttons[1]->state = true;
    // Turning the pressed toggle off still clears the others.
    click(200, 20);
    EXPECT_EQ(group.checkedButton(), nullptr);
}

// One pixel per byte, so that widths read as lengths.
bool ByteWidth(const std::string& text, int& width)
{
    // The return value tells the eliding functions whether the text could be measured; false is
    // the failure case tested further down.
    width = int(text.size());
    return true;
}

TEST(ElideFront, KeepsTheTailAndCutsAtSeparators)
{
    // The ellipsis is one character but three bytes in UTF-8, so it takes up 3 of the available
    // width under ByteWidth.
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case
    {
        std::string text;
        int width;
        std::string shown;
    };
    // For the first path, 20 - 3 leaves 17: "/dokumente/bericht.kb" needs 21, so the cut moves to
    // the last separator that fits, "/bericht.kb". A separator at the very end is no use as a cut,
    // hence "defgh/" and not just "/". The literals holding \x9F are split because a following "e"
    // would be read as part of the hex escape.
    for (const Case& c : {
             Case{"kurz", 10, "kurz"},
             Case{"abcdefghij", 6, ellipsis + "hij"},
             Case{"/home/anna/dokumente/bericht.kb", 20, ellipsis + "/bericht.kb"},
             Case{"C:\\Daten\\Archiv\\alt.kb", 16, ellipsis + "\\alt.kb"},
             Case{"ab/cdefgh/", 9, ellipsis + "defgh/"},
             Case{"abcdef", 2, ellipsis},
             Case{"gr\xC3\xBC\xC3\x9F"
                  "e",
                  6,
                  ellipsis + "\xC3\x9F"
                             "e"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ElideFront(c.text, c.width, ByteWidth), c.shown);
    }
    // When measuring fails, only the ellipsis is shown, even though "abc" would fit into 100 many
    // times over.
    auto unmeasurable = [](const std::string&, int&) { return false; };
    EXPECT_EQ(ElideFront("abc", 100, unmeasurable), ellipsis);
}

TEST(ElideEnd, KeepsTheHeadOfWholeCharactersBeforeTheEllipsis)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case
    {
        std::string text;
        int width;
        std::string shown;
    };
    // "Geändert" at width 6 has 3 bytes left beside the ellipsis, but "Ge" plus the first byte of
    // "ä" would split a character, so only "Ge" stays. A text that fits exactly, such as "Titel"
    // at 5, is untouched, and the ellipsis appears even where it is wider than the space, as with
    // "Autor" at 2.
    for (const Case& c : {Case{"Titel", 5, "Titel"}, Case{"Geändert", 6, "Ge" + ellipsis},
                          Case{"Gr\xC3\xB6\xC3\x9F"
                               "e",
                               6, "Gr" + ellipsis},
                          Case{"Autor", 2, ellipsis}, Case{"", 0, ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ElideEnd(c.text, c.width, ByteWidth), c.shown);
    }
}

TEST_F(ButtonTest, LabelShortensWithItsFontAndKeepsItsValue)
{
    auto* label = new GuiLabel(nullptr, 3, 10, 10, 130, 20, SDL_Color{0, 0, 0, 0}, "/home/anna/dokumente/bericht.kb",
                               GuiEngine::uiFont, GuiLabel::kLeftAligned | GuiLabel::kElideFront);
    add(label);
    const std::string& shown = label->shownText();
    // rfind with position 0 can match only at the start, so this checks that the shown text begins
    // with the ellipsis.
    EXPECT_EQ(shown.rfind("\xE2\x80\xA6", 0), 0u);
    EXPECT_NE(shown.find("bericht.kb"), std::string::npos);
    EXPECT_LE(TextWidth(GuiEngine::uiFont, shown), 130);
    EXPECT_TRUE(label->setValueText("neu"));
    std::string value;
    ASSERT_TRUE(label->getValueText(value));
    EXPECT_EQ(value, "neu");
    // The new text fits into 130 pixels, so the shown text must be worked out afresh and carry no
    // ellipsis from the old one.
    EXPECT_EQ(label->shownText(), "neu");
}

} // namespace
} // namespace zumbra::test
