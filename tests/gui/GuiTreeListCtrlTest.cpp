// The tree list in a real window: sorting and insertion order, the tree's visible rows, selection by
// mouse and keys, column resizing and header sorting, dragging, scrolling and the screenplay access.
#include "gui/GuiTestFixture.h"

#include "gui/GuiDraw.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/WidgetTestSupport.h"

#include <algorithm>
#include <map>

namespace zumbra::test {
namespace {

// Exercises a tree list through direct calls and through injected mouse and key events, then
// compares what it shows, selects and reports. The fixture's list starts empty and without
// columns, so a test adds its columns and items before acting on them. Two numberings run side by
// side: addItem returns an index, which calls such as select and setItemTexts take, while
// selectedIds and the recorded commands speak of the caller's ids. Command recordings pile up over
// a test, so an expected list covers it from its start. A second, smaller fixture with four fixed
// titles covers finding rows by typed letters.
class TreeListTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls just the override, so the base fixture's set-up has to be called by
        // hand, here before the list is built with GuiEngine::uiFont.
        GuiTest::SetUp();
        list = add(new GuiTreeListCtrl(nullptr, 7, 10, 10, 300, 200, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFont));
    }
    void TearDown() override
    {
        // SDL's modifier state belongs to the process, not to the window. Without this reset a
        // test that ends with Shift or Ctrl set would turn the next test's plain clicks into range
        // or toggle clicks.
        SDL_SetModState(KMOD_NONE);
        GuiTest::TearDown();
    }

    // Window point in the middle of the first column of a visible row.
    int rowY(int row) const { return list->y + list->headerHeight() + row * list->rowHeightPixels() + 2; }
    // 60 pixels in lies right of the expander mark, which the tests click at 6, and inside a first
    // column of 200. rowY counts from the top of the view, so in a scrolled list row 0 is whatever
    // shows there.
    int rowX() const { return list->x + 60; }
    void clickRow(int row, Uint8 button = SDL_BUTTON_LEFT) { click(rowX(), rowY(row), button); }

    // First-column texts of the visible rows, top to bottom.
    std::vector<std::string> visibleTitles() const
    {
        // Goes by visible rows rather than item indices, so the result reflects the sort order and
        // leaves out the children of collapsed items.
        std::vector<std::string> titles;
        for (int row = 0; row < list->visibleRowCount(); ++row) {
            titles.push_back(list->cellText(list->itemAtRow(row), 0));
        }
        return titles;
    }
    // Values come back in the order the commands were recorded, which lets one comparison check
    // both their number and their sequence.
    std::vector<int> commandValues(int command) const
    {
        std::vector<int> values;
        for (const RecordedCommand& recorded : engine->commandsOf(command)) {
            values.push_back(int(recorded.value));
        }
        return values;
    }
    // Items 0..count-1 at the top level with ids 100 + index and titles "Zeile <index>".
    void addRows(int count)
    {
        // On an empty list the returned indices run from 0 too, so index i and id 100 + i name the
        // same item; tests that pass 2 or 50 straight to the list rely on this.
        for (int i = 0; i < count; ++i) {
            list->addItem(-1, 100 + i, {"Zeile " + std::to_string(i)});
        }
    }

    GuiTreeListCtrl* list = nullptr;
};

using Titles = std::vector<std::string>;

TEST_F(TreeListTest, SortingKeepsInsertionOrderForTies)
{
    list->addColumn("Titel", 120);
    list->addColumn("Autor", 80);
    list->addColumn("Datum", 80);
    list->addItem(-1, 1, {"b", "x", "2024"});
    list->addItem(-1, 2, {"a"});
    list->addItem(-1, 3, {"c", "y", "2023"});
    list->addItem(-1, 4, {"A"});
    // Ids 2 and 4 have no date and lead in the order they were added; 2023 ("c") then comes before
    // 2024 ("b").
    EXPECT_EQ(list->sortBy(2, true), 2);
    // Items without a third text sort as empty, between themselves by insertion.
    EXPECT_EQ(visibleTitles(), (Titles{"a", "A", "c", "b"}));
    // Descending turns the comparison round, not the finished list: "a" still precedes "A",
    // because equal items keep their insertion order in both directions.
    list->sortBy(2, false);
    EXPECT_EQ(visibleTitles(), (Titles{"b", "c", "a", "A"}));
    // Case does not count here: "a" and "A" tie, so "A" stands before "b" although it was added
    // last.
    list->sortBy(0, true);
    EXPECT_EQ(visibleTitles(), (Titles{"a", "A", "b", "c"}));
    // Added while sorted: after the equal ones.
    list->addItem(-1, 5, {"a"});
    EXPECT_EQ(visibleTitles(), (Titles{"a", "A", "a", "b", "c"}));
    // Two rows now read "a", so the id is what proves that row 2 is the new item and not id 2.
    EXPECT_EQ(list->item(list->itemAtRow(2))->id, 5);
    // A column that does not exist changes nothing.
    EXPECT_EQ(list->sortBy(3, true), 3);
    EXPECT_EQ(list->sortedColumn(), 0);
    // A negative column switches sorting off and is stored as -1, whatever its value. The rows
    // return to the order of their ids, 1 to 5.
    list->sortBy(-5, true);
    EXPECT_EQ(list->sortedColumn(), -1);
    EXPECT_EQ(visibleTitles(), (Titles{"b", "a", "c", "A", "a"}));
    list->sortBy(2, true);
    // The list is sorted by column 2 when a single column replaces the three. The sort is dropped
    // with it and insertion order comes back.
    list->setColumns({{"Titel", 120}});
    EXPECT_EQ(list->sortedColumn(), -1);
    EXPECT_EQ(visibleTitles(), (Titles{"b", "a", "c", "A", "a"}));
}

TEST_F(TreeListTest, SortFunctionAppliesToEveryChildList)
{
    list->addColumn("Titel", 200);
    int top = list->addItem(-1, 1, {"Oben"});
    list->addItem(top, 2, {"Teil 10"});
    list->addItem(top, 3, {"Teil 9"});
    list->addItem(-1, 4, {"Anfang"});
    list->sortBy(0, true);
    // Digits inside a text compare as numbers: "Teil 9" precedes "Teil 10", where a comparison
    // letter by letter would put the "1" first. The children are sorted among themselves and stay
    // below "Oben".
    EXPECT_EQ(visibleTitles(), (Titles{"Anfang", "Oben", "Teil 9", "Teil 10"}));
    // The comparator goes by id; descending reverses it in every list.
    list->setSortFunction([](const GuiTreeListCtrl::Item& a, const GuiTreeListCtrl::Item& b, int) {
        // The result's sign decides, as with strcmp: negative puts a first, 0 is a tie. The
        // unnamed third argument is not needed, since ids do not depend on a column.
        return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
    });
    // No sortBy is needed after setting the function; the list is reordered at once. Ids ascend
    // per list: 1 and 4 at the top, 2 and 3 under "Oben".
    EXPECT_EQ(visibleTitles(), (Titles{"Oben", "Teil 10", "Teil 9", "Anfang"}));
    list->sortBy(0, false);
    EXPECT_EQ(visibleTitles(), (Titles{"Anfang", "Oben", "Teil 9", "Teil 10"}));
    // Sorting by code sends no command. The header clicks in HeaderClicksSortAndEdgesResize do, so
    // an owner reacting to the command is not called back by its own sortBy.
    EXPECT_TRUE(engine->commandsOf(kCommandTreeListSorted).empty());
}

// New texts move an item among its siblings in a sorted list alone; its index, the selection and its
// parent stay, bold cells go, and an unsorted list keeps the insertion order.
TEST_F(TreeListTest, NewTextsTakeTheItemsPlaceAmongItsSiblings)
{
    list->addColumn("Titel", 200);
    const int a = list->addItem(-1, 1, {"a"});
    const int c = list->addItem(-1, 2, {"c"});
    const int top = list->addItem(-1, 3, {"Oben"});
    const int b = list->addItem(top, 4, {"b"});
    list->addItem(top, 5, {"d"});
    list->addItem(-1, 6, {"e"});
    list->sortBy(0, true);
    list->select(c, false);
    list->setBoldCells(c, 1);

    // Sorted, the top level reads a, c, e, Oben. As "z" the item leaves second place and lands
    // behind "Oben" and its two children, since a parent's subtree moves and counts as one block.
    list->setItemTexts(c, {"z"});
    EXPECT_EQ(visibleTitles(), (Titles{"a", "e", "Oben", "b", "d", "z"}));
    // An index names an item, not its place, so the value taken from addItem still fits after the
    // move.
    EXPECT_EQ(list->currentIndex(), c);
    EXPECT_EQ(list->selectedIds(), std::vector<int>{2});
    EXPECT_TRUE(list->cellPieces(c, 0).empty()) << "the bold cell went with the old text";
    // "f" would fit between "e" and "Oben" at the top level, but the item is compared with its
    // sibling "d" alone and stays under its parent.
    list->setItemTexts(b, {"f"});
    EXPECT_EQ(visibleTitles(), (Titles{"a", "e", "Oben", "d", "f", "z"}));
    EXPECT_EQ(list->item(b)->parent, top);
    list->sortBy(0, false);
    // The direction holds for moves as well: descending, "y" goes right behind "z", from the end
    // of the list to its second row.
    list->setItemTexts(a, {"y"});
    EXPECT_EQ(visibleTitles(), (Titles{"z", "y", "Oben", "f", "d", "e"}));

    // With sorting off, the insertion order returns with the new texts in it: a and c now read "x"
    // and "z". The next change of a text then moves nothing.
    list->sortBy(-1, true);
    list->setItemTexts(a, {"x"});
    EXPECT_EQ(visibleTitles(), (Titles{"x", "z", "Oben", "f", "d", "e"}));
}

// Drawn in place, a row given the texts it shows stays as drawn; any other text, or a bold row whose
// bold goes, draws that row again.
TEST_F(TreeListTest, TextsEqualToThoseShownLeaveTheRowAsDrawn)
{
    list->addColumn("Titel", 200);
    addRows(4);
    list->setBoldCells(3, 1);
    root()->damageAll();
    // A full frame is drawn first, so that the rows count as shown and later damage stems from the
    // text changes alone.
    ASSERT_TRUE(root()->drawFrame(mainWindow->renderer.get(), SDL_Color{0, 0, 0, 255}));
    // Held in a named variable so that it lives until the end of the test; an unnamed temporary
    // would be gone after its own statement.
    const GuiEngine::RedrawInPlace inPlace;
    struct Case
    {
        const char* name;
        int index;
        std::string text;
        bool drawn;
    };
    // The cases build on each other and must stay in this order: the last one expects no drawing
    // because the second has already given item 2 the text "Zeile 2a".
    for (const Case& c :
         {Case{"same text", 1, "Zeile 1", false}, Case{"another text", 2, "Zeile 2a", true},
          Case{"same text, bold row", 3, "Zeile 3", true}, Case{"same text again", 2, "Zeile 2a", false}}) {
        SCOPED_TRACE(c.name);
        // Cleared per case, or the damage of an earlier one would pass for this one's.
        root()->damage.clear();
        list->setItemTexts(c.index, {c.text});
        EXPECT_EQ(!root()->damage.empty(), c.drawn);
        EXPECT_EQ(list->cellText(c.index, 0), c.text);
        EXPECT_TRUE(list->cellPieces(c.index, 0).empty());
    }
}

TEST_F(TreeListTest, CollapsedCurrentItemStaysSelected)
{
    list->addColumn("Titel", 200);
    list->setMultiSelect(true);
    int top = list->addItem(-1, 1, {"Oben"});
    int child = list->addItem(top, 2, {"Kind"});
    list->addItem(-1, 3, {"Unten"});
    list->select(child, true);
    // The last argument asks for the command: passed as true it records id 1 below, while other
    // tests pass false and find none from this call.
    list->setExpanded(top, false, true);
    EXPECT_EQ(visibleTitles(), (Titles{"Oben", "Unten"}));
    // The child has no visible row any more, yet it stays both current and selected; collapsing
    // does not hand the selection to the parent.
    EXPECT_EQ(list->selectedId(), 2);
    EXPECT_TRUE(list->isSelected(child));
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{2}));
    EXPECT_EQ(commandValues(kCommandTreeListExpanded), (std::vector<int>{1}));
    root()->setFocus(list);
    // From a current item without a row, Down has no row to count from. It lands on "Oben", here
    // both the first row and the hidden item's parent, and replaces the selection.
    key(SDLK_DOWN);
    EXPECT_EQ(list->selectedId(), 1);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{1}));
}

TEST_F(TreeListTest, SelectedIdsFollowTheTreeOrderWhateverTheirCount)
{
    // Inserted in another order than the sorted tree shows: "a" (id 4) { "a1" (5) { "a1x" (6) } }, "b" (1)
    // { "b1" (3), "b2" (2) }, with "a" collapsed.
    list->addColumn("Titel", 200);
    list->setMultiSelect(true);
    const int b = list->addItem(-1, 1, {"b"});
    const int b2 = list->addItem(b, 2, {"b2"});
    const int b1 = list->addItem(b, 3, {"b1"});
    const int a = list->addItem(-1, 4, {"a"});
    const int a1 = list->addItem(a, 5, {"a1"});
    const int a1x = list->addItem(a1, 6, {"a1x"});
    list->sortBy(0, true);
    list->setExpanded(a, false, false);
    struct Case
    {
        const char* name;
        std::vector<int> indices;
        std::vector<int> ids;
    };
    // Walking the sorted tree parent before children gives ids 4, 5, 6, 1, 3, 2, and an expected
    // list is that sequence reduced to the selected items. For {b1, a1x, b} this leaves 6, 1, 3.
    // Item 6 counts although its ancestor "a" is collapsed.
    for (const Case& c :
         {Case{"keine", {}, {}}, Case{"eine unter einer zugeklappten", {a1x}, {6}},
          Case{"zwei gegen die Einfügereihenfolge", {b2, b1}, {3, 2}}, Case{"über Ebenen", {b1, a1x, b}, {6, 1, 3}},
          Case{"alle", {b, b2, b1, a, a1, a1x}, {4, 5, 6, 1, 3, 2}}}) {
        SCOPED_TRACE(c.name);
        // Replaces the selection of the case before, so these cases do not depend on their order.
        list->selectIndices(c.indices, false);
        EXPECT_EQ(list->selectedIds(), c.ids);
    }
    std::vector<int> withChildren = list->itemsWithChildren();
    // Sorted here so that the test does not depend on the order in which itemsWithChildren
    // reports; b, a, a1 is ascending by index, as they were added in that order.
    std::sort(withChildren.begin(), withChildren.end());
    EXPECT_EQ(withChildren, (std::vector<int>{b, a, a1}));
    list->clear();
    EXPECT_TRUE(list->itemsWithChildren().empty());
    EXPECT_TRUE(list->selectedIds().empty());
}

TEST_F(TreeListTest, KeysMoveTheSelectionAndShiftExtendsItInMultiSelection)
{
    list->addColumn("Titel", 200);
    addRows(5);
    root()->setFocus(list);
    // A single selection moves by keyboard too; Shift does not make it several.
    key(SDLK_DOWN);
    // With no current item, Down starts at the first row.
    EXPECT_EQ(list->selectedId(), 100);
    key(SDLK_DOWN, KMOD_LSHIFT);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{101}));
    key(SDLK_END);
    EXPECT_EQ(list->selectedId(), 104);
    key(SDLK_UP);
    key(SDLK_HOME);
    EXPECT_EQ(list->selectedId(), 100);
    // Leaves no current item, which lets the next Up show the opposite start: it enters from the
    // bottom, at 104.
    list->select(-1, false);
    list->setMultiSelect(true);
    key(SDLK_UP);
    EXPECT_EQ(list->selectedId(), 104);
    key(SDLK_HOME);
    EXPECT_EQ(list->selectedId(), 100);
    // Home has left 100 as the fixed end of the range. Two steps with Shift move the current row
    // to 102 and select what lies between.
    key(SDLK_DOWN, KMOD_LSHIFT);
    key(SDLK_DOWN, KMOD_LSHIFT);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(list->selectedId(), 102);
    // The fixed end stays at 100, so going back to 101 shrinks the range and 102 drops out of the
    // selection.
    key(SDLK_UP, KMOD_LSHIFT);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{100, 101}));
    key(SDLK_END);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{104}));
    // Ctrl+A selects all five rows but leaves the current row at 104.
    key(SDLK_a, KMOD_LCTRL);
    EXPECT_EQ(list->selectedCount(), 5);
    EXPECT_EQ(list->selectedId(), 104);
    // Down together with Alt is not taken as a movement: selection and current row stay and no
    // command follows.
    key(SDLK_DOWN, KMOD_LALT);
    EXPECT_EQ(list->selectedCount(), 5);
    // Movements report the new current id. The last two values are End and Ctrl+A, which reports
    // 104 again as the current row did not change; select(-1, false) and Alt+Down add nothing.
    EXPECT_EQ(commandValues(kCommandTreeListSelected),
              (std::vector<int>{100, 101, 104, 103, 100, 104, 100, 101, 102, 101, 104, 104}));
}

TEST_F(TreeListTest, ModifierClicksBuildAMultiSelection)
{
    list->addColumn("Titel", 200);
    list->setMultiSelect(true);
    addRows(5);
    clickRow(1);
    // SDL's mouse events carry no modifiers, unlike its key events, so the state is set globally
    // for the clicks that follow.
    SDL_SetModState(KMOD_LCTRL);
    clickRow(3);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{101, 103}));
    EXPECT_EQ(list->selectedId(), 103);
    // Unselecting the current row makes the last selected one current.
    clickRow(3);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{101}));
    EXPECT_EQ(list->selectedId(), 101);
    SDL_SetModState(KMOD_LSHIFT);
    // The range starts at row 3, clicked last, although that click unselected it and made 101
    // current. Shift alone replaces the selection, so 101 drops out.
    clickRow(4);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{103, 104}));
    SDL_SetModState(SDL_Keymod(KMOD_LSHIFT | KMOD_LCTRL));
    // Ctrl together with Shift adds the range to what is selected: 103 and 104 stay, and rows 0 to
    // 2 join them.
    clickRow(0);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{100, 101, 102, 103, 104}));
    SDL_SetModState(KMOD_NONE);
    // A right click on a selected row only moves the current row.
    clickRow(2, SDL_BUTTON_RIGHT);
    EXPECT_EQ(list->selectedCount(), 5);
    EXPECT_EQ(list->selectedId(), 102);
    // Back in single selection just the current row survives, here 102 from the right click.
    list->setMultiSelect(false);
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{102}));
}

TEST_F(TreeListTest, PressOnASelectedRowKeepsTheSelectionForADrag)
{
    list->addColumn("Titel", 200);
    list->setMultiSelect(true);
    list->dragEnabled = true;
    addRows(4);
    list->selectIndices({0, 1, 2}, false);
    // A press cannot yet tell a click from a drag. It moves the current row to 101 but leaves the
    // three rows selected until the button's release shows which one it was.
    press(rowX(), rowY(1));
    EXPECT_EQ(list->selectedCount(), 3);
    EXPECT_EQ(list->selectedId(), 101);
    // Released without a drag, the press was a plain click, and the selection shrinks to the
    // clicked row.
    release(rowX(), rowY(1));
    EXPECT_EQ(list->selectedIds(), (std::vector<int>{101}));

    list->selectIndices({0, 1, 2}, false);
    press(rowX(), rowY(1));
    // A shift of 3 pixels each way still counts as an unsteady click; the 9 pixels down in the
    // next move start the drag.
    move(rowX() + 3, rowY(1) + 3);
    EXPECT_FALSE(root()->dragging);
    move(rowX() + 3, rowY(1) + 9);
    ASSERT_TRUE(root()->dragging);
    // The drag carries the first column's text and the id of the pressed row, not those of the
    // other selected rows.
    EXPECT_EQ(root()->dragPayload, "Zeile 1");
    EXPECT_EQ(root()->dragValue, 101u);
    // Ends over row 3, yet the three rows stay selected: a release that ends a drag is not treated
    // as a click.
    release(rowX() + 3, rowY(3));
    EXPECT_EQ(list->selectedCount(), 3);
    ASSERT_EQ(engine->commandsOf(kCommandDragEnded).size(), 1u);
    EXPECT_EQ(engine->commandsOf(kCommandDragEnded)[0].value, 101);
    EXPECT_EQ(engine->commandsOf(kCommandDragEnded)[0].source, list);
}

TEST_F(TreeListTest, ExpanderMarkTogglesOnlyWithColumns)
{
    int top = list->addItem(-1, 1, {"Oben"});
    list->addItem(top, 2, {"Kind"});
    // Without columns the mark is drawn but a click on it selects the row.
    click(list->x + 6, rowY(0));
    // Nothing has expanded "Oben" in this test: an item starts out expanded.
    EXPECT_TRUE(list->isExpanded(top));
    EXPECT_EQ(list->selectedId(), 1);
    list->addColumn("Titel", 200);
    // The same point as before now hits the mark. It collapses the item, leaving one visible row,
    // and reports its id.
    click(list->x + 6, rowY(0));
    EXPECT_FALSE(list->isExpanded(top));
    EXPECT_EQ(list->visibleRowCount(), 1);
    EXPECT_EQ(commandValues(kCommandTreeListExpanded), (std::vector<int>{1}));
}

TEST_F(TreeListTest, HeaderClicksSortAndEdgesResize)
{
    list->addColumn("Titel", 100);
    list->addColumn("Nummer", 80);
    list->sortOnHeaderClick = true;
    list->addItem(-1, 1, {"b", "10"});
    list->addItem(-1, 2, {"a", "9"});
    int headerY = list->y + 3;
    // Column 1 spans 100 to 180, so 150 is well away from the edges, where a press would resize
    // instead.
    click(list->x + 150, headerY);
    click(list->x + 150, headerY);
    // The first click sorts ascending and reports the column, 1. The second turns the direction
    // and reports -2, that is -(1 + 1).
    EXPECT_EQ(commandValues(kCommandTreeListSorted), (std::vector<int>{1, -2}));
    // "10" ranks above "9" when descending, as the digits compare by value; as plain text "9"
    // would lead.
    EXPECT_EQ(visibleTitles(), (Titles{"b", "a"}));
    click(list->x + 30, headerY);
    EXPECT_EQ(commandValues(kCommandTreeListSorted), (std::vector<int>{1, -2, 0}));
    EXPECT_EQ(visibleTitles(), (Titles{"a", "b"}));

    // Dragging the right edge of column 0; the width never drops below 24.
    press(list->x + 101, headerY);
    move(list->x + 141, headerY);
    EXPECT_EQ(list->column(0)->width, 140);
    // The width follows the mouse at once, but the command waits for the release, so a long drag
    // sends one command instead of one per movement.
    EXPECT_TRUE(engine->commandsOf(kCommandTreeListColumnResized).empty());
    // Far left of the list itself: the drag goes on outside the widget, and the width stops at its
    // lower limit.
    move(list->x - 200, headerY);
    EXPECT_EQ(list->column(0)->width, 24);
    release(list->x - 200, headerY);
    EXPECT_EQ(commandValues(kCommandTreeListColumnResized), (std::vector<int>{0}));

    // A double click on an edge sets the width the content needs, 1020 once per click.
    int edgeX = list->columnX(2);
    inject(mouseButton(SDL_MOUSEBUTTONDOWN, edgeX, headerY));
    inject(mouseButton(SDL_MOUSEBUTTONUP, edgeX, headerY));
    SDL_Event second = mouseButton(SDL_MOUSEBUTTONDOWN, edgeX, headerY);
    // SDL marks a double click by this count in the second press, so the event has to be built by
    // hand.
    second.button.clicks = 2;
    inject(second);
    inject(mouseButton(SDL_MOUSEBUTTONUP, edgeX, headerY));
    pump();
    EXPECT_EQ(commandValues(kCommandTreeListColumnResized), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(list->column(1)->width, list->optimalColumnWidth(1));
    EXPECT_GE(list->column(1)->width, GuiTreeListCtrl::kMinColumnWidth);
    // Smaller than the 80 it began with: the column was fitted to its header and two short
    // numbers, not merely left alone.
    EXPECT_LT(list->column(1)->width, 80);
}

TEST_F(TreeListTest, OptimalWidthStaysWithinBounds)
{
    list->addColumn("T", 50);
    list->addColumn("Lang", 50);
    list->addItem(-1, 1, {"", std::string(400, 'W')});
    // Column numbers outside 0 and 1 get the minimum width rather than an error.
    EXPECT_EQ(list->optimalColumnWidth(-1), 24);
    EXPECT_EQ(list->optimalColumnWidth(2), 24);
    // A one-letter header above an empty cell needs less than the minimum, so the lower bound
    // applies. The 400 letters of the other column meet the upper bound, 2000.
    EXPECT_EQ(list->optimalColumnWidth(0), 24);
    EXPECT_EQ(list->optimalColumnWidth(1), 2000);
}

TEST_F(TreeListTest, PathsNameItemsForScreenplays)
{
    list->addColumn("Titel", 200);
    int top = list->addItem(-1, 1, {"Ablage"});
    list->addItem(top, 2, {"Alt"});
    // The title holds both special characters, a slash that would separate levels and a backslash
    // that escapes. A path has to write them as \/ and \\.
    int inner = list->addItem(top, 3, {"a/b\\c"});
    // Collapsed without a command, so that the expansion checked below can come from setValueText
    // alone.
    list->setExpanded(top, false, false);
    // Filled beforehand to show that the text is really emptied: having no selection is a valid,
    // empty value and not a failure.
    std::string value = "x";
    EXPECT_TRUE(list->getValueText(value));
    EXPECT_EQ(value, "");
    // Setting a path opens the collapsed parent, selects the item and sends both commands, as a
    // user's actions would.
    EXPECT_TRUE(list->setValueText("Ablage/a\\/b\\\\c"));
    EXPECT_TRUE(list->isExpanded(top));
    EXPECT_EQ(list->currentIndex(), inner);
    ASSERT_TRUE(list->getValueText(value));
    EXPECT_EQ(value, "Ablage/a\\/b\\\\c");
    EXPECT_EQ(commandValues(kCommandTreeListExpanded), (std::vector<int>{1}));
    EXPECT_EQ(commandValues(kCommandTreeListSelected), (std::vector<int>{3}));
    // Unescaped, the slash splits the title into two levels that do not exist. The call fails and
    // leaves the current item alone.
    EXPECT_FALSE(list->setValueText("Ablage/a/b\\c"));
    EXPECT_EQ(list->currentIndex(), inner);
    // The empty path clears the selection and succeeds, but sends no command: the count below is
    // still 1 from the item selected before.
    EXPECT_TRUE(list->setValueText(""));
    EXPECT_EQ(list->selectedCount(), 0);
    EXPECT_EQ(list->selectedId(), -1);
    EXPECT_EQ(engine->commandsOf(kCommandTreeListSelected).size(), 1u);
}

TEST_F(TreeListTest, HeaderNamesGiveRectangles)
{
    list->addColumn("Titel", 100);
    list->addColumn("Nummer", 80);
    int header = list->headerHeight();
    struct Case
    {
        const char* name;
        bool found;
        SDL_Rect rect;
    };
    // The edge of column 1 lies at 100 + 80 = 180; its rectangle begins 2 pixels before, at 178,
    // and is 4 wide. The refused names cover a missing or non-numeric column, one out of range, a
    // misspelt ending, a number too large for an int and a wrong prefix.
    const Case cases[] = {
        {"header.0", true, SDL_Rect{list->x, list->y, 100, header}},
        {"header.1", true, SDL_Rect{list->x + 100, list->y, 80, header}},
        {"header.1.edge", true, SDL_Rect{list->x + 178, list->y, 4, header}},
        {"header.", false, {}},
        {"header.a", false, {}},
        {"header.5", false, {}},
        {"header..edge", false, {}},
        {"header.1.edg", false, {}},
        {"header.99999999999999", false, {}},
        {"kopf.0", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Rect rect{-1, -1, -1, -1};
        ASSERT_EQ(list->findDemoItem(c.name, &rect), c.found);
        if (c.found) {
            EXPECT_EQ(rect.x, c.rect.x);
            EXPECT_EQ(rect.y, c.rect.y);
            EXPECT_EQ(rect.w, c.rect.w);
            EXPECT_EQ(rect.h, c.rect.h);
        }
    }
    GuiObject* holder = nullptr;
    SDL_Rect rect{};
    // Asked from the root, the same name also yields the widget that knows it, which is how a
    // caller learns where the rectangle belongs.
    EXPECT_TRUE(root()->findDemoTarget("header.1.edge", &holder, &rect));
    EXPECT_EQ(holder, list);
}

TEST_F(TreeListTest, ScrollingFollowsTheCurrentRowAndClamps)
{
    list->addColumn("Titel", 200);
    list->setMultiSelect(true);
    addRows(100);
    int rowHeight = list->rowHeightPixels();
    // The header does not scroll, so the rows have just the height below it.
    int viewHeight = list->height - list->headerHeight();
    EXPECT_EQ(list->scrollOffsetY(), 0);
    list->select(50, false);
    // Scrolls no further than needed: row 50 ends at 51 row heights, and that end is brought to
    // the lower border of the view.
    EXPECT_EQ(list->scrollOffsetY(), 51 * rowHeight - viewHeight);
    // Far more steps than there are rows; the offset stops where the last row touches the lower
    // border.
    inject(wheel(rowX(), rowY(1), -1000));
    pump();
    EXPECT_EQ(list->scrollOffsetY(), 100 * rowHeight - viewHeight);
    // One wheel step is one row, so three steps up from the end leave 97 row heights instead of
    // 100.
    inject(wheel(rowX(), rowY(1), 3));
    pump();
    EXPECT_EQ(list->scrollOffsetY(), 97 * rowHeight - viewHeight);
    list->scrollToTop();
    EXPECT_EQ(list->scrollOffsetY(), 0);
    // A click on the track below the thumb pages down.
    click(list->x + list->width - 5, list->y + list->height - 5);
    // A page is one row less than the view, which keeps the former last row in sight as the new
    // first one.
    EXPECT_EQ(list->scrollOffsetY(), viewHeight - rowHeight);
    // Rows under the view are found at their scrolled place.
    EXPECT_EQ(list->itemAt(rowX(), rowY(0)), (list->scrollOffsetY() + 2) / rowHeight);
    // Emptying the list has to reset the offset too, or it would point past the end of an empty
    // list.
    list->clear();
    EXPECT_EQ(list->scrollOffsetY(), 0);
    EXPECT_EQ(list->itemAt(rowX(), rowY(0)), -1);
}

TEST_F(TreeListTest, CellPiecesReplaceThePlainText)
{
    list->addColumn("Titel", 200);
    list->addColumn("Stand", 100);
    int index = list->addItem(-1, 1, {"Plan", "offen"});
    // With two columns, column 3 is out of range and the call stores nothing.
    list->setCellPieces(index, 3, {});
    EXPECT_TRUE(list->item(index)->pieces.empty());
    list->setCellPieces(index, 1, {{"neu", SDL_Color{200, 0, 0, 255}, true}, {" seit heute", {}, false}});
    // A cell with pieces reads as their texts joined, in place of the "offen" it was given.
    // Unknown columns and items read as empty.
    EXPECT_EQ(list->cellText(index, 1), "neu seit heute");
    EXPECT_EQ(list->cellText(index, 0), "Plan");
    EXPECT_EQ(list->cellText(index, 5), "");
    EXPECT_EQ(list->cellText(9, 0), "");
    EXPECT_TRUE(list->cellPieces(9, 0).empty());
    // Drawing pieces must leave the shared font's style as it was.
    int style = TTF_GetFontStyle(GuiEngine::uiFont);
    pump(2);
    EXPECT_EQ(TTF_GetFontStyle(GuiEngine::uiFont), style);
}

TEST_F(TreeListTest, BoldCellsShowTheirTextsAsOneBoldPieceEach)
{
    list->addColumn("Titel", 200);
    list->addColumn("Stand", 100);
    list->addColumn("Autor", 100);
    const int index = list->addItem(-1, 1, {"Plan", "offen", "Ute"});
    list->setCellPieces(index, 1, {{"neu", SDL_Color{200, 0, 0, 255}, false}, {" seit heute", {}, false}});
    // The 2 is a number of columns from the left, not a column: 0 and 1 turn bold and 2 stays
    // plain.
    list->setBoldCells(index, 2);
    pump();
    struct Case
    {
        int column;
        const char* bold;
    };
    for (const Case& c : {Case{0, "Plan"}, Case{1, "neu seit heute"}}) {
        SCOPED_TRACE(c.column);
        // The two pieces of column 1 are merged into one, and the red of "neu" goes with them, as
        // the alpha of 0 shows.
        const std::vector<GuiTreeListCtrl::Piece>& pieces = list->cellPieces(index, c.column);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].text, c.bold);
        EXPECT_TRUE(pieces[0].bold);
        EXPECT_EQ(pieces[0].colour.a, 0);
    }
    EXPECT_TRUE(list->cellPieces(index, 2).empty());
    EXPECT_EQ(list->cellText(index, 2), "Ute");
    // Pieces set later replace the bold one of their cell alone.
    const int other = list->addItem(-1, 2, {"Bericht", "fertig"});
    list->setBoldCells(other, 2);
    list->setCellPieces(other, 0, {{"Bericht *", {}, false}});
    EXPECT_FALSE(list->cellPieces(other, 0).at(0).bold);
    EXPECT_TRUE(list->cellPieces(other, 1).at(0).bold);
    // Pieces lie over the texts without altering them: column 0 shows "Bericht *" while the stored
    // text is still "Bericht".
    EXPECT_EQ(list->item(other)->texts, (std::vector<std::string>{"Bericht", "fertig"}));
}

// The texts after the first of a long list's rows are made when a row is drawn, measured, sorted or
// asked for, once each, and then read as if they had been given with the item.
TEST_F(TreeListTest, LaterTextsAreMadeOnceWhenFirstNeeded)
{
    list->addColumn("Titel", 120);
    list->addColumn("Stand", 120);
    std::map<int, int> made;
    // The function receives the texts known so far and appends the rest. The counter per id is
    // what shows when, and how often, it was called.
    list->setLaterTexts([&](int id, std::vector<std::string>& texts) {
        ++made[id];
        // Empty when the item was added without a first text; that one must then be supplied
        // before the others, or they would slip into column 0.
        if (texts.empty()) {
            texts.push_back("ganz " + std::to_string(id));
        }
        texts.push_back("Stand " + std::to_string(id % 7) + std::string(3000, 'x'));
    });
    for (int i = 0; i < 60; ++i) {
        // Items 0 to 29 are at the top and 30 to 59 hang one each below them, so 45 has parent 15.
        // Indices equal ids, as the list starts empty.
        list->addItemWithLaterTexts(i < 30 ? -1 : i - 30, i, "Zeile " + std::to_string(i));
    }
    EXPECT_EQ(list->itemId(45), 45);
    EXPECT_EQ(list->itemParent(45), 15);
    EXPECT_EQ(list->cellText(45, 0), "Zeile 45");
    EXPECT_TRUE(made.empty()) << "ids, parents and first texts make nothing";

    pump();
    ASSERT_GT(engine->drawnFrames, 0);
    EXPECT_FALSE(made.empty()) << "the rows in view are drawn with their texts";
    EXPECT_LT(made.size(), 20u) << "the rows out of view wait";

    // 59 % 7 is 3. Asking for the second cell makes the texts of an item far out of view, and the
    // stored text is the shown form, not the raw one.
    const std::string shown = list->cellText(59, 1);
    EXPECT_EQ(shown, ShownLine("Stand 3" + std::string(3000, 'x')));
    EXPECT_EQ(list->item(59)->texts, (std::vector<std::string>{"Zeile 59", shown}));
    list->setBoldCells(58, 2);
    EXPECT_EQ(list->cellPieces(58, 1).at(0).text, ShownLine("Stand 2" + std::string(3000, 'x')));

    // Sorting by the second column needs that text of all 60 items, so the waiting ones are made
    // now; those made earlier are not made again.
    list->sortBy(1, false);
    EXPECT_EQ(made.size(), 60u);
    EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](const auto& count) { return count.second == 1; }));
    // The highest remainder is 6, shared at the top level by ids 6, 13, 20 and 27. The tie keeps
    // insertion order, so 6 leads.
    EXPECT_EQ(visibleTitles().front(), "Zeile 6") << "the highest state first, the earliest of them";

    // In a sorted list an item takes its place by the texts it is still to make.
    list->clear();
    made.clear();
    list->addItemWithLaterTexts(-1, 5, "fünf");
    list->addItemWithLaterTexts(-1, 6, "sechs");
    list->addItemWithLaterTexts(-1, 1, "eins");
    // clear() empties the rows but keeps the descending sort by column 1. The states 6, 5 and 1
    // decide, though the items came as 5, 6, 1.
    EXPECT_EQ(visibleTitles(), (Titles{"sechs", "fünf", "eins"}));

    // An item added without any text makes its first one too, where it is first read.
    list->sortBy(-1, true);
    list->clear();
    made.clear();
    const int whole = list->addItemWithLaterTexts(-1, 9);
    EXPECT_TRUE(list->textsPending(whole));
    EXPECT_EQ(list->itemId(whole), 9);
    EXPECT_TRUE(made.empty());
    // Reading the first cell is what triggers the making here; the id before it did not. Both
    // texts arrive in one call.
    EXPECT_EQ(list->cellText(whole, 0), "ganz 9");
    EXPECT_FALSE(list->textsPending(whole));
    EXPECT_EQ(list->item(whole)->texts.size(), 2u);
    EXPECT_EQ(made[9], 1);
}

// Letters typed find a row as the lists sort names: an umlaut with its base letter, "ß" as "ss".
class TypeAheadTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // Needed before the list is made and focused, for the same reason as in the fixture above.
        WidgetTest::SetUp();
        list = add(new GuiTreeListCtrl(nullptr, 7, 10, 10, 300, 200, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFont));
        list->addColumn("Titel", 200);
        int id = 100;
        // "Ofen" shares its first letter with "Öztürk" once the umlaut is folded, so a test has to
        // type a second letter to tell them apart. The ids run from 100 to 103.
        for (const char* title : {"Ofen", "Öztürk", "Straße", "Weiß"}) {
            list->addItem(-1, id++, {title});
        }
        // Typed text goes to the focused widget; without this the letters would not reach the
        // list.
        root()->setFocus(list);
    }

    GuiTreeListCtrl* list = nullptr;
};

TEST_F(TypeAheadTest, AnUmlautIsFoundByItsBaseLetter)
{
    // After "o" both "Ofen" and "Öztürk" fit; the "z" rules out the first.
    typeText("oz");
    EXPECT_EQ(list->selectedId(), 101);
}

TEST_F(TypeAheadTest, SharpSIsFoundAsDoubleS)
{
    // Folded, "Straße" reads "strasse", so the six letters typed match its beginning and end with
    // the double s.
    typeText("strass");
    EXPECT_EQ(list->selectedId(), 102);
}

} // namespace
} // namespace zumbra::test
