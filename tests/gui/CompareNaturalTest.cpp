// The natural order of list texts: numbers by value, ASCII without case, other bytes after ASCII;
// and the sort keys that give the same order by plain byte comparison.
#include "gui/CompareNatural.h"

#include <gtest/gtest.h>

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
        {"Zebra", "\xc3\x84pfel", -1}, // an ASCII letter before a letter outside ASCII
        {"\xc3\x84", "\xc3\x96", -1},  // bytes from 0x80 up compare by value
        {"\xc3\xa4", "\xc3\x84", 1},   // ... and without folding case
        {"1a", "a", -1},               // a digit against a letter compares as characters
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
// around the digits, zeros, letters of both cases and bytes of UTF-8.
TEST(CompareNatural, SortKeysAgreeWithTheComparison)
{
    const char alphabet[] = {'0', '0', '1', '9', '/', ':', 'a', 'A', 'z', '_', ' ', '\x80', '\xc3', '\xff'};
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        std::string a;
        std::string b;
        for (std::string* text : {&a, &b}) {
            size_t length = random() % 7;
            for (size_t i = 0; i < length; ++i) {
                *text += alphabet[random() % sizeof(alphabet)];
            }
        }
        SCOPED_TRACE(a + " <> " + b);
        ASSERT_EQ(Sign(NaturalSortKey(a).compare(NaturalSortKey(b))), CompareNatural(a, b));
    }
}

} // namespace
} // namespace zumbra
