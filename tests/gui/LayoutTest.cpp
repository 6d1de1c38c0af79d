// Box sizers, panels and splitters.
#include "gui/GuiTestFixture.h"

#include "gui/GuiBoxSizer.h"
#include "gui/GuiPanel.h"
#include "gui/GuiSplitterWindow.h"

#include <memory>

namespace zumbra::test {
namespace {

// Checks, in whole pixels, where box sizers, panels and splitters put the objects inside them. The
// sizer tests need no window: they add probe objects of known size, call applySizes with an area
// and compare the resulting rectangles. The panel and splitter tests hang widgets below the root
// window and drive them with geometry calls or mouse input, then read positions, focus and
// received events. A child's position is given relative to its panel or pane, but once it has been
// added its x and y count from the window's corner.
struct Placed
{
    int x;
    int y;
    int w;
    int h;
};

void ExpectPlaced(const GuiObject& object, const Placed& placed)
{
    EXPECT_EQ(object.x, placed.x);
    EXPECT_EQ(object.y, placed.y);
    EXPECT_EQ(object.width, placed.w);
    EXPECT_EQ(object.height, placed.h);
}

TEST(BoxSizer, SharesFreeSpaceByProportion)
{
    struct Item
    {
        int w;
        int h;
        int proportion;
        int flags;
        int border;
    };
    struct Case
    {
        const char* name;
        int orientation;
        int gap;
        std::vector<Item> items;
        SDL_Rect area;
        // Holds one entry for each item in the same order, because the checking loop indexes it by
        // item.
        std::vector<Placed> expected;
    };
    const int expand = GuiBoxSizer::kExpand;
    const int all = GuiBoxSizer::kBorderAll;
    // In the first case 300 - 2 * 5 - 3 * 50 leaves 140 pixels to share 1:2. The second item gets
    // 140 / 3 = 46 on top of its 50, and the last takes the remaining 94, so rounding leaves no
    // gap. In the column, two borders of 4 leave 92 across, so the unexpanded 80 is centred at 4 +
    // 6 = 10. When the minimum sizes exceed the area, nothing shrinks: the second item starts at
    // 150 and runs past the 200.
    for (const Case& c : {
             Case{"remainder on the last",
                  0,
                  5,
                  {{50, 20, 0, 0, 0}, {50, 20, 1, 0, 0}, {50, 20, 2, 0, 0}},
                  SDL_Rect{0, 0, 300, 40},
                  {{0, 10, 50, 20}, {55, 10, 96, 20}, {156, 10, 144, 20}}},
             Case{"expand across",
                  0,
                  0,
                  {{50, 20, 0, expand, 0}, {50, 20, 0, 0, 0}},
                  SDL_Rect{10, 10, 200, 40},
                  {{10, 10, 50, 40}, {60, 20, 50, 20}}},
             Case{"column with borders",
                  1,
                  2,
                  {{80, 20, 0, all, 4}, {80, 20, 1, expand | all, 4}},
                  SDL_Rect{0, 0, 100, 100},
                  {{10, 4, 80, 20}, {4, 34, 92, 62}}},
             Case{"no room left",
                  0,
                  0,
                  {{150, 20, 1, 0, 0}, {150, 20, 0, 0, 0}},
                  SDL_Rect{0, 0, 200, 20},
                  {{0, 0, 150, 20}, {150, 0, 150, 20}}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ProbeObject>> objects;
        GuiBoxSizer sizer(c.orientation, c.gap);
        for (const Item& item : c.items) {
            objects.push_back(std::make_unique<ProbeObject>(-1, 0, 0, item.w, item.h));
            sizer.add(objects.back().get(), item.proportion, item.flags, item.border);
        }
        sizer.applySizes(c.area.x, c.area.y, c.area.w, c.area.h);
        for (size_t i = 0; i < objects.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectPlaced(*objects[i], c.expected[i]);
        }
    }
}

TEST(BoxSizer, NestedSizerReportsItsMinimumAndTakesItsCell)
{
    ProbeObject label(-1, 0, 0, 60, 20);
    ProbeObject field(-1, 0, 0, 100, 24);
    ProbeObject button(-1, 0, 0, 80, 25);
    GuiBoxSizer column(1, 6);
    auto* row = new GuiBoxSizer(0, 8);
    row->add(&label, 0, 0, 0);
    row->add(&field, 1, 0, 0);
    column.addSizer(row, 0, GuiBoxSizer::kExpand, 0);
    column.add(&button, 0, GuiBoxSizer::kBorderTop, 10);
    int w = 0;
    int h = 0;
    // Along the row widths and gap add up, 60 + 8 + 100 = 168, while the column takes the wider of
    // its two cells, 168 against 80.
    column.minSize(&w, &h);
    EXPECT_EQ(w, 168);
    EXPECT_EQ(h, 24 + 6 + 25 + 10);
    // The row expands to 300, so the field gets 300 - 60 - 8 = 232. The button starts below row,
    // gap and its top border: 24 + 6 + 10 = 40.
    column.applySizes(0, 0, 300, 200);
    ExpectPlaced(label, {0, 2, 60, 20});
    ExpectPlaced(field, {68, 0, 232, 24});
    ExpectPlaced(button, {110, 40, 80, 25});
}

using LayoutTest = GuiTest;

TEST_F(LayoutTest, PanelMovesItsChildrenAndLaysThemOutBelowItsTitle)
{
    auto* panel =
        new GuiPanel(nullptr, 1, 20, 30, 200, 100, SDL_Color{200, 200, 200, 255}, "Gruppe", GuiEngine::uiFont);
    add(panel);
    auto* child = new ProbeObject(2, 5, 5, 50, 20);
    panel->add(child);
    EXPECT_EQ(child->x, 25);
    EXPECT_EQ(child->window, root());
    // The child keeps its offset of 5, 5 from the panel's corner when the panel moves.
    panel->setGeometry(40, 60, 200, 100);
    EXPECT_EQ(child->x, 45);
    EXPECT_EQ(child->y, 65);
    auto* sizer = new GuiBoxSizer(1, 0);
    sizer->add(child, 1, GuiBoxSizer::kExpand, 0);
    // Setting the sizer lays the child out at once; no resize is needed before the check.
    panel->setSizer(sizer);
    ExpectPlaced(*child, {40, panel->contentTop(), 200, 60 + 100 - panel->contentTop()});
    EXPECT_GT(panel->contentTop(), 60);
}

TEST_F(LayoutTest, PressOnAnEmptyPanelAreaChangesNothing)
{
    auto* focused = new ProbeObject(1, 400, 10, 50, 50);
    add(focused);
    root()->setFocus(focused);
    auto* panel = new GuiPanel(nullptr, 2, 10, 10, 200, 200, SDL_Color{200, 200, 200, 255}, "", nullptr);
    add(panel);
    auto* child = new ProbeObject(3, 10, 10, 50, 50);
    panel->add(child);
    // The window gives a press on the panel to the panel; with no child there, the panel keeps quiet.
    press(150, 150);
    EXPECT_EQ(root()->focus, focused);
    EXPECT_EQ(panel->captured, nullptr);
    EXPECT_TRUE(child->types().empty());
    release(150, 150);
    click(30, 30);
    EXPECT_EQ(root()->focus, child);
    EXPECT_EQ(child->types(), (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
    // The child's left edge is at 10 + 10 = 20 in the window, so a click at 30 arrives as 10.
    EXPECT_EQ(child->received[0].localX, 10);
}

class SplitterTest : public GuiTest
{
protected:
    GuiSplitterWindow* addSplitter(int w, int orientation = GuiSplitterWindow::kSideBySide)
    {
        auto* splitter = new GuiSplitterWindow(nullptr, 4, 0, 0, w, 200, SDL_Color{220, 220, 220, 255}, orientation);
        add(splitter);
        return splitter;
    }
    void drag(GuiSplitterWindow* splitter, int to)
    {
        SDL_Rect sash = splitter->sashRect();
        // Grabs the sash 2 pixels inside its left edge. Only x changes during the drag, so this
        // helper suits side-by-side splitters.
        press(sash.x + 2, 100);
        move(to, 100);
        release(to, 100);
    }
};

TEST_F(SplitterTest, SashStartsInTheMiddleAndStaysInItsLimits)
{
    GuiSplitterWindow* splitter = addSplitter(400);
    EXPECT_EQ(splitter->sashPos, 200);
    EXPECT_EQ(splitter->second->x, 206);
    EXPECT_EQ(splitter->second->width, 194);
    drag(splitter, 0);
    EXPECT_EQ(splitter->sashPos, 20);
    EXPECT_EQ(splitter->first->width, 20);
    // 639 lies outside the 400 pixel splitter, so the drag must go on after the pointer has left
    // it. The sash stops where 20 pixels remain beside its own 6.
    drag(splitter, 639);
    EXPECT_EQ(splitter->sashPos, 400 - 26);
    EXPECT_EQ(splitter->second->width, 20);
    EXPECT_FALSE(splitter->dragging);
}

TEST_F(SplitterTest, NarrowSplitterKeepsTheFirstPaneAndOnePixelBehind)
{
    GuiSplitterWindow* splitter = addSplitter(40);
    EXPECT_EQ(splitter->sashPos, 20);
    EXPECT_EQ(splitter->second->width, 14);
    // At 24 pixels the second pane would get 24 - 20 - 6 = -2. The first pane's minimum wins and
    // the second is held at 1.
    splitter->setSize(mainWindow->renderer.get(), 24, 200);
    EXPECT_EQ(splitter->sashPos, 20);
    EXPECT_EQ(splitter->second->width, 1);
}

TEST_F(SplitterTest, ValueTextIsTheSashPosition)
{
    GuiSplitterWindow* splitter = addSplitter(400, GuiSplitterWindow::kStacked);
    EXPECT_EQ(splitter->sashPos, 100);
    struct Case
    {
        const char* text;
        bool accepted;
        int sash;
    };
    // The cases build on each other, since a rejected text leaves the sash where the case before
    // put it. Fractions are rounded, and a number out of range is accepted but limited to 20 or
    // 174.
    for (const Case& c :
         {Case{"150.5", true, 151}, Case{"120", true, 120}, Case{"12x", false, 120}, Case{" 90", false, 120},
          Case{"5", true, 20}, Case{"1e9", true, 200 - 26}, Case{"", false, 200 - 26}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitter->setValueText(c.text), c.accepted);
        EXPECT_EQ(splitter->sashPos, c.sash);
        std::string value;
        ASSERT_TRUE(splitter->getValueText(value));
        EXPECT_EQ(value, std::to_string(c.sash));
    }
    EXPECT_EQ(splitter->second->y, splitter->sashPos + 6);
}

TEST_F(SplitterTest, PanesReceiveTheMouseAndAreSearchedByName)
{
    GuiSplitterWindow* splitter = addSplitter(400);
    auto* left = new ProbeObject(10, 10, 10, 50, 50);
    auto* right = new ProbeObject(11, 10, 10, 50, 50);
    splitter->first->add(left);
    splitter->second->add(right);
    right->name = "rechts";
    EXPECT_EQ(root()->findByName("rechts"), right);
    EXPECT_EQ(root()->hitTest(220, 20), right);
    // The sash covers x 200 to 205 and belongs to neither pane, so the splitter itself is hit.
    EXPECT_EQ(root()->hitTest(202, 20), splitter);
    click(220, 20);
    EXPECT_EQ(right->types(), (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
    EXPECT_EQ(root()->focus, right);
    move(20, 20);
    EXPECT_EQ(left->enteredCount, 1);
    move(220, 20);
    EXPECT_EQ(left->leftCount, 1);
    // A click alone does not count as entering; otherwise going left and coming back would make
    // this 2.
    EXPECT_EQ(right->enteredCount, 1);
}

} // namespace
} // namespace zumbra::test
