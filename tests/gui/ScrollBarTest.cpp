// Scroll-bar geometry: thumb size and place, dragging and paging.
#include "gui/GuiScrollBar.h"

#include <gtest/gtest.h>

namespace zumbra {
namespace {

// Checks the scroll bar's arithmetic without a window or renderer. update() must come first: it
// computes the thumb from track, content, visible part and offset, and dragging, paging and hit
// tests then work on that thumb. A maxOffset of -1 stands for total minus visible, but not less
// than 0.
TEST(ScrollBar, ThumbSizeAndPlace)
{
    struct Case
    {
        const char* name;
        int orientation;
        int total;
        int visible;
        int offset;
        int maxOffset;
        SDL_Rect thumb;
    };
    // Track (10, 20, 14, 200) vertical or (10, 20, 200, 14) horizontal.
    for (const Case& c : {
             // The thumb's length is track * visible / total, and its place is free track * offset
             // / maximum. In the last case 200 * 200 / 600 rounds to 67, leaving 133; half of
             // that, 66.5, rounds up to 67, and the track's start at 20 makes it 87.
             Case{"content fits", 0, 100, 200, 0, -1, {10, 20, 14, 200}},
             Case{"no content", 0, 0, 200, 0, -1, {10, 20, 14, 200}},
             Case{"half at the top", 0, 400, 200, 0, -1, {10, 20, 14, 100}},
             Case{"half at the end", 0, 400, 200, 200, -1, {10, 120, 14, 100}},
             Case{"half in the middle", 0, 400, 200, 100, -1, {10, 70, 14, 100}},
             Case{"long content keeps the minimum", 0, 100000, 200, 0, -1, {10, 20, 14, 20}},
             Case{"explicit maximum", 1, 400, 200, 50, 100, {60, 20, 100, 14}},
             Case{"rounding half away", 0, 600, 200, 1, 2, {10, 87, 14, 67}},
         }) {
        SCOPED_TRACE(c.name);
        GuiScrollBar bar;
        bar.orientation = c.orientation;
        if (c.orientation == GuiScrollBar::kVertical) {
            bar.update(10, 20, 14, 200, c.total, c.visible, c.offset, c.maxOffset);
        } else {
            bar.update(10, 20, 200, 14, c.total, c.visible, c.offset, c.maxOffset);
        }
        EXPECT_EQ(bar.thumb.x, c.thumb.x);
        EXPECT_EQ(bar.thumb.y, c.thumb.y);
        EXPECT_EQ(bar.thumb.w, c.thumb.w);
        EXPECT_EQ(bar.thumb.h, c.thumb.h);
    }
}

TEST(ScrollBar, DraggingPastEitherEndGivesTheExactLimits)
{
    GuiScrollBar bar;
    bar.update(0, 0, 14, 200, 1000, 200, 0, -1);
    ASSERT_EQ(bar.thumb.h, 40);
    // Grabs the thumb 10 pixels below its top, a distance kept while dragging. Pointer 90 puts the
    // top at 80, half of the 160 free pixels, hence 400 of 800.
    bar.beginDrag(10);
    EXPECT_TRUE(bar.dragging);
    struct Case
    {
        int pointer;
        int offset;
    };
    for (const Case& c : {Case{-500, 0}, Case{10, 0}, Case{90, 400}, Case{170, 800}, Case{5000, 800}}) {
        SCOPED_TRACE(c.pointer);
        EXPECT_EQ(bar.dragTo(c.pointer, 1000, 200, -1), c.offset);
    }
    // An explicit maximum, and none at all.
    EXPECT_EQ(bar.dragTo(5000, 1000, 200, 300), 300);
    EXPECT_EQ(bar.dragTo(5000, 100, 200, -1), 0);
}

TEST(ScrollBar, PagingAndHitTests)
{
    GuiScrollBar bar;
    // The thumb covers y 50 to 149.
    bar.update(0, 0, 14, 200, 400, 200, 100, -1);
    ASSERT_EQ(bar.thumb.y, 50);
    // Arguments are pointer, offset and page; the result is the new offset, here limited to 0.
    EXPECT_EQ(bar.pageStep(10, 10, 50), 0);
    EXPECT_EQ(bar.pageStep(10, 120, 50), 70);
    EXPECT_EQ(bar.pageStep(170, 100, 50), 150);
    // 149 is the thumb's last pixel and changes nothing, while 150 already pages forward.
    EXPECT_EQ(bar.pageStep(149, 100, 50), 100);
    EXPECT_EQ(bar.pageStep(150, 100, 50), 150);
    EXPECT_TRUE(bar.thumbContains(0, 50));
    EXPECT_FALSE(bar.thumbContains(14, 60));
    EXPECT_FALSE(bar.thumbContains(5, 150));
    EXPECT_TRUE(bar.trackContains(13, 199));
    EXPECT_FALSE(bar.trackContains(13, 200));
}

} // namespace
} // namespace zumbra
