// The natural order of list texts: numbers by value, letters without case and marks as a German
// reader sorts them, other bytes after ASCII; and the sort keys that give the same order by plain
// byte comparison.
#include "core/CompareNatural.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace zumbra {
namespace {

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(CompareNatural, Table)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"Teil 9", "Teil 10", -1},
        {"Teil 10", "Teil 11", -1},
        {"Teil 10", "Teil 9", 1},
        {"007", "7", 0},
        {"a007b", "a7b", 0},
        {"a007b", "a7c", -1},
        {"x0", "x", 1},
        {"x00", "x0", 0},
        {"x00a", "x0", 1},
        {"x0", "x00a", -1},
        {"x1", "x0", 1},
        {"Bericht", "bericht", 0},
        {"ABC", "abd", -1},
        {"Zebra", "apfel", 1},
        {"Zebra", "Äpfel", 1}, // a letter with a mark sorts with its base letter
        {"Öztürk", "Weiß", -1},
        {"Öl", "Ofen", 1},
        {"Oma", "Öl", 1},
        {"Ärger", "arger", 0}, // ... and without regard to case
        {"ärger", "Ärger", 0},
        {"Müller", "Mueller", 1},
        {"Straße", "strasse", 0}, // the sharp s as "ss", also the capital one
        {"STRAẞE", "Straße", 0},
        {"Maß", "Mast", -1},
        {"Masse", "Maße", 0},
        {"Ænema", "aenema", 0},
        {"Œuvre", "oeuvre", 0},
        {"élan", "Elan", 0},
        {"Łódź", "lodz", 0},
        {"Škoda", "Skoda", 0},
        {"Sch\x6f\xcc\x88n", "schön", 0}, // a mark written apart from its letter
        {"Teil ä9", "Teil a10", -1},      // numbers after folded letters still by value
        {"Ω", "Zebra", 1},                // other letters after ASCII, by their bytes
        {"Ω", "Я", -1},
        {"\xc3", "a", 1},       // a cut sequence keeps its byte
        {"Maß2", "Mass10", -1}, // folding does not join a letter to a number
        {"×", "x", 1},          // signs of that block are no letters
        {"1a", "a", -1},        // a digit against a letter compares as characters
        {"a1", "a01", 0},
        {"v1.10", "v1.9", 1},
        {"12345678901234567890", "12345678901234567891", -1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " <> " + c.b);
        EXPECT_EQ(CompareNatural(c.a, c.b), c.expected);
        EXPECT_EQ(CompareNatural(c.b, c.a), -c.expected);
        EXPECT_EQ(Sign(NaturalSortKey(c.a).compare(NaturalSortKey(c.b))), c.expected);
    }
}

// The sort keys order every pair of texts as the comparison does, also texts made of the characters
// around the digits, zeros, letters of both cases, folded letters and stray bytes of UTF-8.
TEST(CompareNatural, SortKeysAgreeWithTheComparison)
{
    const char* const alphabet[] = {"0", "0",         "1", "9", "/",    ":",    "a",    "A",   "s",
                                    "z", "_",         " ", "ß", "ẞ",    "Ä",    "ä",    "ö",   "é",
                                    "Æ", "o\xcc\x88", "×", "Ω", "\x80", "\xc3", "\xc4", "\xff"};
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        std::string a;
        std::string b;
        for (std::string* text : {&a, &b}) {
            size_t length = random() % 7;
            for (size_t i = 0; i < length; ++i) {
                *text += alphabet[random() % std::size(alphabet)];
            }
        }
        SCOPED_TRACE(a + " <> " + b);
        ASSERT_EQ(Sign(NaturalSortKey(a).compare(NaturalSortKey(b))), CompareNatural(a, b));
    }
}

} // namespace
} // namespace zumbra
