// The widest width kept as entries come, change and go: known after every step except when the last
// entry of the widest width went or narrowed.
#include "gui/WidestWidth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zumbra {
namespace {

TEST(WidestWidth, KnownUntilTheLastWidestEntryGoes)
{
    // Each step acts on the set left by the steps before it; "stale" means the owner must measure.
    struct Step
    {
        const char* what;
        char operation; // a add, r remove, c change, x clear
        int width;
        int newWidth;
        bool stale;
        int widest;
    };
    const std::vector<Step> steps = {
        {"an empty set", 'x', 0, 0, false, 0},
        {"first entry", 'a', 30, 0, false, 30},
        {"narrower entry", 'a', 10, 0, false, 30},
        {"second widest", 'a', 30, 0, false, 30},
        {"narrower one goes", 'r', 10, 0, false, 30},
        {"one of two widest goes", 'r', 30, 0, false, 30},
        {"a narrow entry", 'a', 5, 0, false, 30},
        {"it widens past the widest", 'c', 5, 50, false, 50},
        {"the widest narrows", 'c', 50, 20, true, 30},
        {"adding while unknown", 'a', 90, 0, true, 30},
        {"measured again", 'x', 0, 0, false, 0},
        {"entry", 'a', 40, 0, false, 40},
        {"the widest goes", 'r', 40, 0, true, 0},
        {"cleared", 'x', 0, 0, false, 0},
        {"entry", 'a', 40, 0, false, 40},
        {"keeps its width", 'c', 40, 40, false, 40},
        {"a width never added goes", 'r', 70, 0, true, 40},
    };
    WidestWidth widths;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.operation) {
        case 'a':
            widths.add(step.width);
            break;
        case 'r':
            widths.remove(step.width);
            break;
        case 'c':
            widths.change(step.width, step.newWidth);
            break;
        default:
            widths.clear();
        }
        EXPECT_EQ(widths.isStale(), step.stale);
        if (!step.stale) {
            EXPECT_EQ(widths.widest(), step.widest);
        }
    }
}

} // namespace
} // namespace zumbra
