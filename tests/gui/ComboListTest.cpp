// The flat list (scroll-bar layout, selection by mouse and by text, the wheel) and the combo box that
// opens it as its drop-down: choosing by mouse and by key and the commands 1003 that result.
#include "gui/GuiComboBox.h"
#include "gui/GuiDraw.h"
#include "gui/WidgetTestSupport.h"

#include <algorithm>
#include <functional>

namespace zumbra::test {
namespace {

// Exercises the list and the combo box with injected mouse, wheel and key input and checks the
// public state that results. ListTest builds lists of its own and covers scroll bars, selection
// and row changes. ComboTest opens the combo's drop-down, itself a GuiListCtrl held in the root's
// popups, and follows a choice from the highlight in that list to the combo's selection and the
// posted command. The drop-down exists only while it is open, so anything that reads it must open
// it first.
class ListTest : public WidgetTest
{
protected:
    // Row i gets the id 100 + i and the given text followed by i, so a test can tell an id from an
    // index. A null font gives rows of a fixed height, which lets the mouse tests use plain pixel
    // offsets.
    GuiListCtrl* makeList(int rows, TTF_Font* font, int w = 100, int h = 100, const std::string& text = "Zeile")
    {
        auto* list = add(new GuiListCtrl(nullptr, 3, 20, 40, w, h, SDL_Color{255, 255, 255, 255}, font));
        for (int i = 0; i < rows; ++i) {
            list->addItem(100 + i, text + " " + std::to_string(i));
        }
        list->updateScrollBars();
        return list;
    }
};

// Five rows of 20 pixels fill a height of 100 exactly and need no bar; the sixth makes 120 and
// brings the vertical one. The rows without a font have no width, so they can never cause a
// horizontal bar.
TEST_F(ListTest, ScrollBarsAppearOnlyWhenTheRowsDoNotFit)
{
    struct Case
    {
        int rows;
        bool withFont;
        int width;
        int height;
        bool vertical;
        bool horizontal;
    };
    // Without a font a row is 20 pixels high and has no width.
    for (const Case& c : {Case{0, false, 100, 100, false, false}, Case{5, false, 100, 100, false, false},
                          Case{6, false, 100, 100, true, false}, Case{1, true, 40, 100, false, true},
                          Case{4, true, 40, 96, true, true}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        GuiListCtrl* list = makeList(c.rows, c.withFont ? GuiEngine::uiFont : nullptr, c.width, c.height);
        if (!c.withFont) {
            EXPECT_EQ(list->rowHeight, 20);
        }
        EXPECT_EQ(list->vScroll.visible, c.vertical);
        EXPECT_EQ(list->hScroll.visible, c.horizontal);
    }
}

TEST_F(ListTest, MouseAndTextSelectRows)
{
    GuiListCtrl* list = makeList(3, nullptr);
    std::string value = "x";
    EXPECT_TRUE(list->getValueText(value));
    EXPECT_EQ(value, "");
    // With rows of 20 pixels, 25 falls into row 1 (20 to 39), whose id is 101. The press at 90
    // further down lies past the end of the three rows at 60.
    click(list->x + 10, list->y + 25);
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(list->selectedId(), 101);
    click(list->x + 10, list->y + 90);
    EXPECT_EQ(list->selected, 1) << "a press below the last row keeps the selection";
    EXPECT_EQ(list->rowAt(list->x + 10, list->y + 90), -1);

    // This makes a second row with the same text at index 3, so that finding index 0 shows that
    // the search stops at the first match.
    list->addItem(200, "Zeile 0");
    EXPECT_TRUE(list->setValueText("Zeile 0"));
    EXPECT_EQ(list->selected, 0) << "the first row with the text";
    EXPECT_FALSE(list->setValueText("fehlt"));
    EXPECT_EQ(list->selected, 0);
    EXPECT_TRUE(list->setValueText(""));
    EXPECT_EQ(list->selected, -1);
    // The list now has four rows, so index 4 is one past the last and must not become the
    // selection.
    list->select(4);
    EXPECT_EQ(list->selected, -1);
    EXPECT_TRUE(engine->commands.empty()) << "the list posts nothing";
}

TEST_F(ListTest, WheelScrollsByRowsAndShiftAlsoSideways)
{
    GuiListCtrl* list = makeList(30, GuiEngine::uiFont, 80, 100, "eine recht lange Zeile");
    ASSERT_TRUE(list->vScroll.visible);
    ASSERT_TRUE(list->hScroll.visible);
    inject(wheel(list->x + 10, list->y + 10, -2));
    pump();
    EXPECT_EQ(list->scrollY, 2 * list->rowHeight);
    // SDL's wheel event carries no modifiers, so Shift has to be set as global state and stay set
    // until pump() has dispatched the event. It is reset afterwards so that later input does not
    // count as shifted.
    SDL_SetModState(KMOD_LSHIFT);
    inject(wheel(list->x + 10, list->y + 10, -1));
    pump();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(list->scrollY, 3 * list->rowHeight);
    EXPECT_EQ(list->scrollX, 40);

    // Jumping to the last row must place its lower edge at the bottom of the visible area. That
    // area ends above the horizontal bar, hence the bar's thickness is taken off the height.
    list->select(29);
    EXPECT_EQ(list->scrollY + list->height - GuiListCtrl::kBarThickness, 30 * list->rowHeight)
        << "the selected last row is scrolled into view";
}

TEST_F(ListTest, HorizontalExtentFollowsTheWidestRowAsRowsChange)
{
    GuiListCtrl* list = makeList(0, GuiEngine::uiFont, 200, 100);
    const std::string wide = "eine sehr viel breitere Zeile als alle anderen";
    const std::string wider = "die allerbreiteste Zeile der ganzen Liste, weit rechts";
    // Each step acts on the rows left by the steps before it.
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    // Numbers passed to removeItem and setItemText are row indices, not ids. The two wide rows sit
    // at 3 and 4; removing 3 moves the other one up to 3, which is why a later step removes 3
    // again. The order of the steps therefore matters.
    const std::vector<Step> steps = {
        {"rows added",
         [&] {
             for (const char* text : {"kurz", "mittellange Zeile", "x"}) {
                 list->addItem(1, text);
             }
         }},
        {"a wide row added", [&] { list->addItem(2, wide); }},
        {"a second row as wide", [&] { list->addItem(3, wide); }},
        {"one of the two widest removed", [&] { list->removeItem(3); }},
        {"a short row made the widest", [&] { list->setItemText(0, wider); }},
        {"the widest made short again", [&] { list->setItemText(0, "kurz"); }},
        {"the widest removed", [&] { list->removeItem(3); }},
        {"a narrow row removed", [&] { list->removeItem(2); }},
        {"all rows made narrow", [&] { list->setItemText(1, "ab"); }},
        {"cleared", [&] { list->clear(); }},
        {"added after clearing", [&] { list->addItem(4, wide); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The width is worked out anew from all rows after each step, so a maximum that the list
        // failed to raise or lower when a row changed shows up as a difference.
        int widest = 0;
        for (const GuiListCtrl::Item& row : list->items()) {
            widest = std::max(widest, TextWidth(GuiEngine::uiFont, row.text));
        }
        // The furthest scroll to the right shows how wide the list takes its rows to be.
        list->scrollX = 1 << 20;
        list->updateScrollBars();
        int viewWidth = list->width - (list->vScroll.visible ? GuiListCtrl::kBarThickness : 0);
        int contentHeight = int(list->items().size()) * list->rowHeight;
        // The bars depend on each other: a vertical bar narrows the view, so a row that fits the
        // full width can still need the horizontal bar once the rows are too high for the list.
        EXPECT_EQ(list->hScroll.visible, widest > list->width || (contentHeight > list->height &&
                                                                  widest > list->width - GuiListCtrl::kBarThickness));
        // The huge offset set above is cut back to the part of the widest row that does not fit,
        // or to 0 when everything fits.
        EXPECT_EQ(list->scrollX, std::max(0, widest - viewWidth));
    }
}

// The selection is an index that has to follow its row: row 102 moves from index 2 to 1 when row 0
// goes. Removing index 1 then takes the selected row itself. Two rows remain, so index 2 is out of
// range and the last calls change nothing.
TEST_F(ListTest, RemovingARowKeepsTheSelectionOnItsRow)
{
    GuiListCtrl* list = makeList(4, nullptr);
    list->select(2);
    EXPECT_TRUE(list->removeItem(0));
    EXPECT_EQ(list->selectedId(), 102);
    EXPECT_TRUE(list->removeItem(1));
    EXPECT_EQ(list->selected, -1) << "the selected row went";
    EXPECT_FALSE(list->removeItem(2));
    EXPECT_FALSE(list->setItemText(-1, "x"));
    EXPECT_EQ(list->items().size(), 2u);
}

class ComboTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        combo = add(new GuiComboBox(nullptr, 9, 20, 40, 160, 24, SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255},
                                    GuiEngine::uiFont, 150));
        for (const char* text : {"Text", "Zahl", "Datum", "Namen"}) {
            // The size is read before the row is added, so the ids run 10, 11, 12, 13. These ids
            // are the values the change commands carry, for example 12 for \"Datum\".
            combo->addItem(10 + int(combo->items.size()), text);
        }
    }
    // Returns the values of all changes recorded since the test began, oldest first, so
    // expectations grow along the test instead of starting afresh after each step.
    std::vector<int64_t> changes() const
    {
        std::vector<int64_t> values;
        for (const RecordedCommand& command : engine->commandsOf(kCommandComboBoxChanged)) {
            EXPECT_EQ(command.controlId, 9);
            values.push_back(command.value);
        }
        return values;
    }
    // Gives the middle of a row in the open drop-down. The list must be open, since the pointer is
    // null otherwise, and not scrolled, since scrollY is left out of the sum.
    SDL_Point rowPoint(int row) const
    {
        GuiListCtrl* list = combo->dropDown;
        return SDL_Point{list->x + 10, list->y + row * list->rowHeight + list->rowHeight / 2};
    }

    GuiComboBox* combo = nullptr;
};

TEST_F(ComboTest, ChoosingFromTheOpenListPostsTheEntry)
{
    EXPECT_EQ(combo->selected, 0) << "the first entry is selected without a command";
    EXPECT_TRUE(changes().empty());

    click(combo->x + 20, combo->y + 10);
    ASSERT_NE(combo->dropDown, nullptr);
    EXPECT_EQ(root()->popups.back(), combo->dropDown);
    EXPECT_EQ(combo->dropDown->y, combo->y + combo->height);
    EXPECT_EQ(combo->dropDown->selected, 0);
    EXPECT_TRUE(writeScreenshot(mainWindow, "combo_open"));

    // Row 0 is already the selected one. Clicking it posts nothing, as the single 12 expected
    // further down shows.
    SDL_Point same = rowPoint(0);
    click(same.x, same.y);
    EXPECT_TRUE(combo->dropDownOpen) << "the already selected row keeps the list open";
    SDL_Point date = rowPoint(2);
    click(date.x, date.y);
    EXPECT_FALSE(combo->dropDownOpen);
    EXPECT_EQ(combo->dropDown, nullptr);
    EXPECT_TRUE(root()->popups.empty());
    EXPECT_EQ(combo->selectedText(), "Datum");
    EXPECT_EQ(changes(), std::vector<int64_t>{12});
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE) << "text input runs again once the list is gone";

    // A press on the box while the list is open closes it; the next one opens it again.
    click(combo->x + 20, combo->y + 10);
    // The list was closed by the choice above, so the first of these presses opens it and this one
    // closes it.
    click(combo->x + 20, combo->y + 10);
    EXPECT_FALSE(combo->dropDownOpen);
    click(combo->x + 20, combo->y + 10);
    EXPECT_TRUE(combo->dropDownOpen);
    click(400, 400);
    EXPECT_FALSE(combo->dropDownOpen);
    click(combo->x + 20, combo->y + 10);
    EXPECT_TRUE(combo->dropDownOpen) << "after a click beside the list one press opens it again";
}

TEST_F(ComboTest, KeysOpenChooseAndStepBack)
{
    root()->setFocus(combo);
    key(SDLK_UP);
    EXPECT_EQ(combo->selected, 0) << "Up on the first entry does nothing";
    // Passing false selects without a command, so the 11 that follows comes from the Up key alone.
    combo->select(2, false);
    key(SDLK_UP);
    EXPECT_EQ(combo->selected, 1);
    EXPECT_EQ(changes(), std::vector<int64_t>{11});

    key(SDLK_DOWN);
    ASSERT_TRUE(combo->dropDownOpen) << "Down opens the list instead of moving";
    EXPECT_EQ(combo->selected, 1);
    // Return takes the highlighted row even if it is the current one, unlike a click on that row,
    // which leaves the list open.
    key(SDLK_RETURN);
    EXPECT_FALSE(combo->dropDownOpen);
    EXPECT_EQ(changes(), (std::vector<int64_t>{11, 11})) << "Return posts the unchanged entry again";

    key(SDLK_SPACE);
    ASSERT_TRUE(combo->dropDownOpen);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(combo->dropDownOpen);
    EXPECT_EQ(changes().size(), 2u);

    // In the open list the arrows and a first letter move the highlight, and Return takes it.
    key(SDLK_DOWN);
    ASSERT_TRUE(combo->dropDownOpen);
    key(SDLK_DOWN);
    EXPECT_EQ(combo->dropDown->selected, 2);
    key(SDLK_END);
    EXPECT_EQ(combo->dropDown->selected, 3);
    key(SDLK_HOME);
    EXPECT_EQ(combo->dropDown->selected, 0);
    // The key is a lower-case z and the entry is \"Zahl\", so the letter matches without regard to
    // case.
    key(SDLK_z);
    EXPECT_EQ(combo->dropDown->selected, 1);
    key(SDLK_n);
    EXPECT_EQ(combo->dropDown->selected, 3);
    EXPECT_EQ(combo->selected, 1) << "nothing is chosen before Return";
    key(SDLK_RETURN);
    EXPECT_FALSE(combo->dropDownOpen);
    EXPECT_EQ(combo->selectedText(), "Namen");
    EXPECT_EQ(changes(), (std::vector<int64_t>{11, 11, 13}));
}

// Unlike the letter keys, setting a value compares case: \"datum\" does not find \"Datum\" and
// leaves the selection alone. A successful match posts the change command just as a choice by hand
// does.
TEST_F(ComboTest, ValueTextSelectsByExactText)
{
    EXPECT_FALSE(combo->setValueText("datum"));
    EXPECT_EQ(combo->selected, 0);
    EXPECT_TRUE(combo->setValueText("Namen"));
    EXPECT_EQ(combo->selectedId(), 13);
    EXPECT_EQ(changes(), std::vector<int64_t>{13});
    std::string value;
    EXPECT_TRUE(combo->getValueText(value));
    EXPECT_EQ(value, "Namen");
    EXPECT_TRUE(combo->setValueText(""));
    EXPECT_EQ(combo->selected, -1);
    EXPECT_EQ(combo->selectedText(), "");
    combo->select(7, true);
    EXPECT_EQ(changes().size(), 1u) << "out of range clears without a command";
}

} // namespace
} // namespace zumbra::test
