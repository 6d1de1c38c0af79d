// The locale-free text rules every layer shares: trimming, ASCII lowering and comparing, hex digits.
// The tables hold bytes a locale-aware rule could treat differently (UTF-8 and Latin-1 letters, other
// white space): these rules leave them alone.
#include <gtest/gtest.h>

#include "core/TextHelpers.h"

TEST(Trimmed, OnlyBlanksTabsAndLineEnds)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    for (const Case& c : {Case{" \t\r\n", ""}, Case{"", ""}, Case{"  a b \n", "a b"}, Case{"\va\f", "\va\f"},
                          Case{"\xC2\xA0x", "\xC2\xA0x"}, Case{"\tx\xC2\xA0", "x\xC2\xA0"}}) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Trimmed(c.input), c.expected);
    }
}

// Settings files, value fields and clipboard lists alike: "\r\n" and "\n" end lines, a last line feed
// adds no empty line, and a carriage return anywhere but before a line feed stays.
TEST(TextLines, CutAtLineFeedsWithoutTheirCarriageReturns)
{
    struct Case
    {
        const char* text;
        std::vector<std::string_view> lines;
    };
    for (const Case& c : {Case{"", {}}, Case{"a", {"a"}}, Case{"a\n", {"a"}}, Case{"a\r\nb\r\n", {"a", "b"}},
                          Case{"a\n\nb", {"a", "", "b"}}, Case{"\n", {""}}, Case{"\r\n\r\n", {"", ""}},
                          Case{"a\rb\r\r\n", {"a\rb\r"}}, Case{"a\r", {"a"}}, Case{"\r", {""}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextLines(c.text), c.lines);
    }
}

TEST(AsciiLower, LowersOnlyAsciiLetters)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"ÄbC-Z", "Äbc-z"}, {"", ""}, {"@[`{", "@[`{"}, {"PNG", "png"}, {"\xC0\xDE", "\xC0\xDE"}, // Latin-1 capitals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(AsciiLower(c.input), c.expected);
        EXPECT_TRUE(AsciiLowerEquals(c.expected, c.input));
    }
    EXPECT_NE(AsciiLower("Ä"), AsciiLower("ä"));
    EXPECT_TRUE(AsciiLowerEquals("notiz", "NoTiZ"));
    EXPECT_FALSE(AsciiLowerEquals("\xC3\xA4rger", "\xC3\x84rger")); // ä against Ä
    EXPECT_FALSE(AsciiLowerEquals("notiz", "notizen"));
    EXPECT_FALSE(AsciiLowerEquals("Notiz", "notiz")); // the key is already lower case
}

TEST(CompareFolded, AsTheLoweredTextsCompare)
{
    struct Case
    {
        std::string a;
        std::string b;
    };
    for (const Case& c :
         {Case{"Notiz", "notiz"}, Case{"Alpha", "beta"}, Case{"alpha", "Beta"}, Case{"Zebra", "apfel"},
          Case{"\xC3\x84pfel", "Zebra"}, Case{"\xC3\xA4", "\xC3\x84"}, Case{"notiz", "Notizen"}, Case{"", "a"},
          Case{"", ""}, Case{"[", "a"}, Case{"_", "A"}, Case{"@", "a"}, Case{std::string("a\0b", 3), "a"}}) {
        SCOPED_TRACE(c.a + " / " + c.b);
        const int lowered = AsciiLower(c.a).compare(AsciiLower(c.b));
        const int expected = lowered < 0 ? -1 : lowered > 0 ? 1 : 0;
        EXPECT_EQ(CompareFolded(c.a, c.b), expected);
        EXPECT_EQ(CompareFolded(c.b, c.a), -expected);
    }
}

TEST(HexDigitValue, BothCasesAndNothingElse)
{
    struct Case
    {
        char c;
        int value;
    };
    for (const Case& c : {Case{'0', 0}, Case{'9', 9}, Case{'a', 10}, Case{'F', 15}, Case{'f', 15}, Case{'g', -1},
                          Case{'G', -1}, Case{'/', -1}, Case{':', -1}, Case{'@', -1}, Case{'`', -1}, Case{' ', -1},
                          Case{'\0', -1}, Case{'\xC3', -1}}) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(HexDigitValue(c.c), c.value);
    }
}
