// Status bar fields and tool bar tools: layout, clicks and the commands they post.
#include "gui/GuiTestFixture.h"

#include "gui/GuiDraw.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiToolBar.h"

namespace zumbra::test {
namespace {

// Every case gives the requested widths, the bar width and the widths expected after layout, where
// -1 asks for a share of what the fixed fields leave over.
TEST(StatusFields, FixedWidthsFirstThenEvenShares)
{
    struct Case
    {
        std::vector<int> widths;
        int barWidth;
        std::vector<int> expected;
    };
    // In a bar of 301, the fixed 100 leaves 201, so the two shares are 100 and 101 and the odd
    // pixel goes to the last field. Fixed widths are not shrunk when they overflow (200 and 200
    // stay in a bar of 300), and a share with no room left becomes 0 instead of negative (300 and
    // -1 in 200).
    for (const Case& c :
         {Case{{100, -1, -1}, 301, {100, 100, 101}}, Case{{-1}, 50, {50}}, Case{{200, 200}, 300, {200, 200}},
          Case{{300, -1}, 200, {300, 0}}, Case{{-1, 40, -1, -1}, 100, {20, 40, 20, 20}}}) {
        SCOPED_TRACE(c.barWidth);
        std::vector<GuiStatusBar::Field> fields;
        for (int width : c.widths) {
            GuiStatusBar::Field field;
            field.width = width;
            fields.push_back(field);
        }
        LayoutStatusFields(fields, c.barWidth);
        // The running offset checks that the fields lie edge to edge, each starting where the one
        // before it ends.
        int offset = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].w, c.expected[i]);
            EXPECT_EQ(fields[i].x, offset);
            offset += fields[i].w;
        }
    }
}

using BarsTest = GuiTest;

TEST_F(BarsTest, StatusBarFollowsTheWindowsBottomEdge)
{
    auto* bar = new GuiStatusBar(nullptr, 9, SDL_Color{192, 192, 192, 255}, GuiEngine::uiFont);
    add(bar);
    bar->setFieldWidths({100, -1});
    // Only the root is resized here; the bar must follow by itself, 22 pixels high at the lower
    // edge, with its second field taking 500 - 100 = 400.
    root()->setSize(mainWindow->renderer.get(), 500, 300);
    EXPECT_EQ(bar->y, 300 - 22);
    EXPECT_EQ(bar->width, 500);
    EXPECT_EQ(bar->fields[1].w, 400);
    EXPECT_EQ(bar->setText("Keine Datenbank geöffnet", 0), 0u);
    EXPECT_EQ(bar->text(0), "Keine Datenbank geöffnet");
    // With two fields the valid indexes are 0 and 1, so index 2 is out of range and the text is
    // not stored.
    EXPECT_EQ(bar->setText("weg", 2), 2u);
    EXPECT_EQ(bar->text(2), "");
    // Growing the bar to three fields must keep the texts already set, and it makes index 2 usable
    // for the next setText.
    bar->setFieldCount(3);
    EXPECT_EQ(bar->fields.size(), 3u);
    EXPECT_EQ(bar->text(0), "Keine Datenbank geöffnet");

    // A screenplay reads the first field as the value.
    bar->setText("12 Dokumente", 2);
    std::string value;
    ASSERT_TRUE(bar->getValueText(value));
    EXPECT_EQ(value, "Keine Datenbank geöffnet");
}

// Gives each test a 640 x 30 tool bar with id 7 at the window's origin, still without tools.
class ToolBarTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        bar = new GuiToolBar(nullptr, 7, 0, 0, 640, 30, SDL_Color{230, 230, 230, 255}, GuiEngine::uiFont);
        add(bar);
    }

    // The centre of a tool in window coordinates.
    SDL_Point centre(int index) const
    {
        // The index is the position in the tools list, where separators count too, not the command
        // id. Tool positions are relative to the bar, hence the added bar->x.
        const GuiToolBar::Tool& tool = bar->tools[size_t(index)];
        return SDL_Point{bar->x + tool.x + tool.width / 2, bar->y + bar->height / 2};
    }

    GuiToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, LayoutWidths)
{
    bar->addTool(1, "", "icon.png", "Neu", "new");
    bar->addSeparator();
    bar->addTool(2, "Speichern", "", "Speichern", "save");
    bar->addTool(3, "", "", "", "empty");
    bar->addTool(4, "Ab", "", "", "short");
    EXPECT_EQ(bar->tools[0].x, 4);
    EXPECT_EQ(bar->tools[0].width, 28);
    EXPECT_EQ(bar->tools[1].width, 9);
    // The first tool starts at 4 and is 28 wide, the separator is 9 wide, and a gap of 2 follows
    // each: 4 + (28 + 2) + (9 + 2) = 45.
    EXPECT_EQ(bar->tools[2].x, 4 + 30 + 11);
    EXPECT_EQ(bar->tools[2].width, TextWidth(GuiEngine::uiFont, "Speichern") + 8);
    EXPECT_EQ(bar->tools[3].width, 22);
    // Text width plus 8 applies only above the minimum of 22, so a short label still leaves a tool
    // that can be hit.
    EXPECT_EQ(bar->tools[4].width, std::max(22, TextWidth(GuiEngine::uiFont, "Ab") + 8));
    bar->setShowText(true);
    EXPECT_EQ(bar->tools[0].width, 28);
    // Writing the label directly does not lay out the bar. The repeated setShowText(true) must
    // therefore recompute the widths although the flag does not change; icon and text then stand
    // side by side, 4 pixels apart.
    bar->tools[0].label = "Neu";
    bar->setShowText(true);
    EXPECT_EQ(bar->tools[0].width, 28 + 4 + TextWidth(GuiEngine::uiFont, "Neu"));
}

TEST_F(ToolBarTest, ClicksPostTheToolOnlyWhenPressedAndReleasedOnIt)
{
    bar->addTool(11, "Eins", "", "", "one");
    bar->addTool(12, "Zwei", "", "", "two");
    bar->addTool(13, "Drei", "", "", "three");
    bar->setEnabled(13, false);
    bar->setToggle(12, true);
    SDL_Point one = centre(0);
    SDL_Point two = centre(1);
    SDL_Point three = centre(2);
    // Neither a press on one tool with the release on another nor a full click on a disabled tool
    // may post anything.
    press(one.x, one.y);
    release(two.x, two.y);
    click(three.x, three.y);
    EXPECT_TRUE(engine->commandsOf(kCommandMenu).empty());
    // Two clicks on the toggle tool post its new state each time, 1 and then 0, so it ends
    // unchecked.
    click(two.x, two.y);
    click(two.x, two.y);
    click(one.x, one.y);
    auto posted = engine->commandsOf(kCommandMenu);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].controlId, 12);
    EXPECT_EQ(posted[0].value, 1);
    EXPECT_EQ(posted[1].value, 0);
    EXPECT_EQ(posted[2].controlId, 11);
    EXPECT_EQ(posted[2].source, bar);
    EXPECT_FALSE(bar->isChecked(12));
    EXPECT_FALSE(bar->isEnabled(13));
    // No tool has the id 0, and an unknown id counts as not enabled.
    EXPECT_FALSE(bar->isEnabled(0));
    // The top and bottom rows of the bar are no tool.
    EXPECT_EQ(bar->toolAt(one.x, 1), -1);
    EXPECT_EQ(bar->toolAt(one.x, 28), -1);
}

TEST_F(ToolBarTest, HoverShowsTheToolsTooltipAndNamedToolsAreFound)
{
    bar->addTool(11, "Eins", "", "Erster Knopf", "one");
    bar->addTool(12, "Zwei", "", "Zweiter Knopf", "two");
    SDL_Point two = centre(1);
    move(two.x, two.y);
    EXPECT_EQ(bar->hoverIndex, 1);
    EXPECT_EQ(bar->tooltip, "Zweiter Knopf");
    // At y 200 the pointer is below the 30-pixel bar, which must clear both the hover index and
    // the tooltip.
    move(two.x, 200);
    EXPECT_EQ(bar->hoverIndex, -1);
    EXPECT_EQ(bar->tooltip, "");
    SDL_Rect rect{0, 0, 0, 0};
    GuiObject* holder = nullptr;
    // Tools are not GUI objects of their own, so the search from the root returns the bar as
    // holder and the tool's area as a rectangle: 22 high, starting 4 below the top.
    ASSERT_TRUE(root()->findDemoTarget("two", &holder, &rect));
    EXPECT_EQ(holder, bar);
    EXPECT_EQ(rect.x, bar->tools[1].x);
    EXPECT_EQ(rect.y, 4);
    EXPECT_EQ(rect.h, 22);
    EXPECT_FALSE(bar->findDemoItem("", &rect));
}

} // namespace
} // namespace zumbra::test
