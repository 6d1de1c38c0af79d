// The defaults of the widget contract.
#include "gui/GuiTestFixture.h"

namespace zumbra::test {
namespace {

// Pins down what a plain widget answers to name lookup, hit testing, value access and wheel
// queries. The first test uses a bare ProbeObject without engine or window; the second needs the
// fixture, as it asks a window's root and a widget added to it.
TEST(GuiObject, DefaultsDescribeAPlainRectangle)
{
    ProbeObject object(3, 10, 20, 30, 40);
    object.name = "kasten";
    EXPECT_EQ(object.findByName("kasten"), &object);
    EXPECT_EQ(object.findByName(""), nullptr);
    ProbeObject unnamed(4, 0, 0, 1, 1);
    EXPECT_EQ(unnamed.findByName(""), nullptr);
    struct Case
    {
        int x;
        int y;
        bool hit;
    };
    // The right and bottom edges lie outside: x 10 to 39 and y 20 to 59 hit, while 40 = 10 + 30
    // and 60 = 20 + 40 miss.
    for (const Case& c :
         {Case{10, 20, true}, Case{39, 59, true}, Case{40, 30, false}, Case{20, 60, false}, Case{9, 30, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(object.hitTest(c.x, c.y), c.hit ? &object : nullptr);
    }
    std::string value = "unverändert";
    EXPECT_FALSE(object.getValueText(value));
    EXPECT_FALSE(object.setValueText("1"));
    EXPECT_FALSE(object.getItemValue("a", value));
    EXPECT_FALSE(object.setItemValue("a", "1"));
    EXPECT_EQ(value, "unverändert");
    SDL_Rect rect{0, 0, 0, 0};
    GuiObject* holder = nullptr;
    EXPECT_FALSE(object.findDemoTarget("x", &holder, &rect));
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(object.tooltipSource(), &object);
    EXPECT_EQ(object.wheelTargetAt(15, 25), nullptr);
    object.takesWheel = true;
    // (0, 0) is outside the object, so the answer rests on takesWheel and not on the place.
    EXPECT_EQ(object.wheelTargetAt(0, 0), &object);
    // The qualified call skips virtual dispatch and asks the base class itself.
    EXPECT_STREQ(object.GuiObject::className(), "GuiObject");
    EXPECT_FALSE(object.usesRenderCache());
    EXPECT_EQ(object.renderer(), nullptr);
}

using GuiObjectInWindowTest = GuiTest;

TEST_F(GuiObjectInWindowTest, WindowRootAnswersForItself)
{
    EXPECT_STREQ(root()->className(), "GuiWindow");
    root()->name = "haupt";
    EXPECT_EQ(root()->findByName("haupt"), root());
    auto* probe = new ProbeObject(1, 0, 0, 10, 10);
    add(probe);
    EXPECT_EQ(probe->renderer(), mainWindow->renderer.get());
    probe->dirty = false;
    probe->invalidate();
    EXPECT_TRUE(probe->dirty);
    EXPECT_TRUE(GuiEngine::redrawThisFrame);
}

} // namespace
} // namespace zumbra::test
