// Which texts read whole as a number: what the conversion of the C locale reads to the end, and
// nothing that merely begins with one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/NumberText.h"

// Runs ReadWholeDouble over a table of texts and checks both its answer and the number it hands
// back. A text that is refused must leave the caller's variable untouched, and blanks are accepted
// before a number but not after it.
TEST(NumberText, ATextReadsAsANumberOnlyWhenTheWholeOfItIsOne)
{
    const struct
    {
        // A std::string because the last text holds a NUL within its length of two; as a char
        // pointer it would end after the 1 and read as whole.
        std::string text;
        bool whole;
        double value;
    } cases[] = {
        {"42", true, 42},
        {"-3.5", true, -3.5},
        {"+.5", true, 0.5},
        {"  7", true, 7},
        {"\t\n-1e3", true, -1000},
        {"1e-2", true, 0.01},
        {"0x1p-2", true, 0.25},
        {"1E+2", true, 100},
        {"0x10", true, 16},
        {"inf", true, INFINITY},
        {"-Infinity", true, -INFINITY},
        {"3,5", false, 0},
        {"12 ", false, 0},
        {"2024-03-09", false, 0},
        {"Auftrag 12", false, 0},
        {"Änderung", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"e5", false, 0},
        {"+-1", false, 0},
        {"1-2", false, 0},
        {"2024-03-09T10:00:00Z", false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const auto& each : cases) {
        // A value no case expects, so a write on refusal shows.
        double value = -12345;
        EXPECT_EQ(ReadWholeDouble(each.text, value), each.whole) << "\"" << each.text << "\"";
        if (each.whole) {
            EXPECT_EQ(value, each.value) << "\"" << each.text << "\"";
        } else {
            EXPECT_EQ(value, -12345) << "\"" << each.text << "\"";
        }
    }
    // NaN is unequal even to itself, so it cannot stand in the table.
    double value = 0;
    EXPECT_TRUE(ReadWholeDouble("nan", value));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(ReadWholeDouble("NAN(0x1)", value));
}
