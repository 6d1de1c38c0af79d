// Value texts of widgets: booleans and numbers in the classic locale.
#include "gui/GuiValueText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace zumbra {
namespace {

// Runs tables of texts and numbers through the two parsers and the formatter. The parsers return
// whether the whole text was accepted and write the result just in that case; the tests show this
// by presetting the output and expecting it back after a refusal.
TEST(ParseBool, AcceptsOnlyTheFourWords)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool value;
    };
    for (const Case& c : {Case{"1", true, true}, Case{"true", true, true}, Case{"0", true, false},
                          Case{"false", true, false}, Case{"True", false, false}, Case{" 1", false, false},
                          Case{"1 ", false, false}, Case{"yes", false, false}, Case{"", false, false}}) {
        SCOPED_TRACE(c.text);
        // Preset to true, so a refused text that wrote false would be noticed.
        bool out = true;
        EXPECT_EQ(ParseBool(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : true);
    }
}

TEST(ParseDouble, WholeTextInTheClassicLocale)
{
    // A German C locale must not turn the decimal comma into a separator.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // "1,5" is refused even under the German locale, and spaces at either end are refused as well.
    for (const Case& c : {Case{"250.5", true, 250.5}, Case{"-3", true, -3}, Case{"1e3", true, 1000},
                          Case{"2.5E-2", true, 0.025}, Case{"", false, 0}, Case{"1 ", false, 0}, Case{" 1", false, 0},
                          Case{"1,5", false, 0}, Case{"abc", false, 0}, Case{"1x", false, 0}}) {
        SCOPED_TRACE(c.text);
        double out = -1;
        EXPECT_EQ(ParseDouble(c.text, out), c.ok);
        EXPECT_DOUBLE_EQ(out, c.ok ? c.value : -1);
    }
    // The locale belongs to the process; left in place it would reach later tests.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(FormatDouble, FifteenSignificantDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // 0.1 + 0.2 is stored as 0.30000000000000004, and 15 digits round that to 0.3. The last value
    // has exactly 15 digits and so still prints without an exponent.
    for (const Case& c : {Case{250.5, "250.5"}, Case{3, "3"}, Case{0.1 + 0.2, "0.3"}, Case{1e20, "1e+20"},
                          Case{-0.000001, "-1e-06"}, Case{123456789012345.0, "123456789012345"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatDouble(c.value), c.text);
    }
}

} // namespace
} // namespace zumbra
