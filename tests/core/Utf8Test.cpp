// The one UTF-8 reading: what counts as a character, what is ill-formed (overlong forms, surrogates,
// values above U+10FFFF, stray or missing continuation bytes), and the cleaning of control characters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Utf8.h"

TEST(Utf8, DecodesOneStep)
{
    struct Case
    {
        const char* text;
        char32_t codePoint;
        std::size_t length;
    };
    for (const Case& c : {
             Case{"a", 'a', 1},
             Case{"\xC3\xBC", 0xFC, 2},
             Case{"\xE2\x82\xAC", 0x20AC, 3},
             Case{"\xF0\x9F\x98\x80", 0x1F600, 4},
             Case{"\xEF\xBF\xBD", 0xFFFD, 3},     // a real U+FFFD is a character like any other
             Case{"\xC3", 0xFFFD, 1},             // cut off
             Case{"\xE2\x82", 0xFFFD, 1},         // cut off
             Case{"\xF0\x9F\x98", 0xFFFD, 1},     // cut off
             Case{"\xC3(", 0xFFFD, 1},            // continuation missing
             Case{"\x80", 0xFFFD, 1},             // stray continuation byte
             Case{"\xC0\xAF", 0xFFFD, 1},         // overlong "/"
             Case{"\xC1\xBF", 0xFFFD, 1},         // overlong
             Case{"\xE0\x80\xAF", 0xFFFD, 1},     // overlong "/"
             Case{"\xF0\x80\x80\xAF", 0xFFFD, 1}, // overlong "/"
             Case{"\xED\xA0\x80", 0xFFFD, 1},     // surrogate
             Case{"\xED\xBF\xBF", 0xFFFD, 1},     // surrogate
             Case{"\xF4\x90\x80\x80", 0xFFFD, 1}, // above U+10FFFF
             Case{"\xF5\x80\x80\x80", 0xFFFD, 1}, // never a lead byte
             Case{"\xFF", 0xFFFD, 1},
         }) {
        SCOPED_TRACE(c.text);
        const Utf8Step step = DecodeUtf8(c.text, 0);
        EXPECT_EQ(step.codePoint, c.codePoint);
        EXPECT_EQ(step.length, c.length);
    }
}

TEST(Utf8, ValidatesWholeTexts)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    for (const Case& c : {Case{"", true}, Case{"plain/ascii.kb", true}, Case{"Grüße/Ελληνικά/中文", true},
                          Case{"\xF0\x9F\x98\x80", true}, Case{"\xF4\x8F\xBF\xBF", true}, Case{"\xC3", false},
                          Case{"\xFF", false}, Case{"\xC0\xAF", false}, Case{"\xE0\x80\xAF", false},
                          Case{"\xED\xA0\x80", false}, Case{"\xF4\x90\x80\x80", false},
                          Case{"a\x80"
                               "b",
                               false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    }
}

TEST(Utf8, CountsAndStepsByCharacter)
{
    // An ill-formed byte is one character of its own.
    EXPECT_EQ(Utf8Length("Gr\xC3\xBC\xC3\x9F"
                         "e\xFF"),
              6u);
    EXPECT_EQ(Utf8Length("\xE0\x80\xAF"), 3u);
    EXPECT_EQ(Utf8ByteOffset("Gr\xC3\xBC\xC3\x9F"
                             "e",
                             3),
              4u);
    EXPECT_EQ(Utf8ByteOffset("ab", 9), 2u);
    // Long texts, where ASCII is taken eight bytes at a time, count as character by character, with
    // every other character ill-formed or multi-byte at each place of a run.
    for (const std::string odd : {"\xFF", "\xC3\xBC", "\xE2\x82\xAC", "\xE0\x80", "\x80"}) {
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text = std::string(at, 'a') + odd + std::string(17, 'b') + odd + "c";
            SCOPED_TRACE(text);
            std::size_t characters = 0;
            std::vector<std::size_t> offsets{0};
            for (std::size_t pos = 0; pos < text.size(); pos += DecodeUtf8(text, pos).length) {
                ++characters;
                offsets.push_back(pos + DecodeUtf8(text, pos).length);
            }
            EXPECT_EQ(Utf8Length(text), characters);
            for (std::size_t n = 0; n < offsets.size(); ++n) {
                EXPECT_EQ(Utf8ByteOffset(text, n), offsets[n]);
            }
        }
    }

    std::string encoded;
    for (char32_t codePoint : {U'a', U'\u00FC', U'\u20AC', U'\U0001F600'}) {
        AppendUtf8(encoded, codePoint);
    }
    EXPECT_EQ(encoded, "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Cuts and piece ends land where DecodeUtf8 starts a character: inside a well-formed sequence they move
// to its first byte or past its last; a byte DecodeUtf8 reads alone (a stray continuation byte, one of
// an overlong form, a surrogate or a sequence cut short) is a boundary of its own.
TEST(Utf8, FindsTheCharacterAroundAByte)
{
    struct Case
    {
        const char* text;
        std::size_t pos;
        std::size_t start;
        std::size_t end;
    };
    for (const Case& c : {
             Case{"a\xC3\xBC", 0, 0, 0},
             Case{"a\xC3\xBC", 2, 1, 3},    // inside "ü"
             Case{"a\xC3\xBC", 3, 3, 3},    // the end
             Case{"a\xC3\xBC", 7, 7, 7},    // past the end
             Case{"\xE2\x82\xAC", 1, 0, 3}, // "€"
             Case{"\xE2\x82\xAC", 2, 0, 3},
             Case{"\xF0\x9F\x98\x80", 3, 0, 4},     // four bytes
             Case{"a\x80\x80", 2, 2, 2},            // stray continuation bytes
             Case{"\xC0\xAF", 1, 1, 1},             // overlong "/" in two bytes
             Case{"\xE0\x80\xAF", 2, 2, 2},         // overlong "/" in three
             Case{"\xF0\x82\x80\x8B", 3, 3, 3},     // overlong U+200B in four
             Case{"\xED\xA0\x80", 1, 1, 1},         // a surrogate
             Case{"\xE2\x82", 1, 1, 1},             // cut short
             Case{"\x80\x80\x80\xC3\xBC", 2, 2, 2}, // more continuation bytes than a sequence has
             Case{"\xC3\xBC\x80\x80\x80", 4, 4, 4},
         }) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
        EXPECT_EQ(Utf8CharacterStart(c.text, c.pos), c.start);
        EXPECT_EQ(Utf8CharacterEnd(c.text, c.pos), c.end);
    }
}

TEST(Utf8, CleansControlCharacters)
{
    struct Case
    {
        const char* text;
        const char* cleaned;
    };
    for (const Case& c : {Case{"a\tb\nc\rd", "a b c d"}, Case{"del\x7F", "del "},
                          Case{"nel\xC2\x85", "nel "},          // C1 control, two bytes, one space
                          Case{"\xC2\xA0kept", "\xC2\xA0kept"}, // no-break space is no control
                          Case{"bad\xFF\n", "bad\xFF "},        // ill-formed bytes stay as they are
                          Case{"\xC3\n", "\xC3 "}}) {           // a cut-off sequence does not hide the line feed
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceControlCharacters(c.text, " "), c.cleaned);
        EXPECT_EQ(HasControlCharacter(c.text), std::string(c.text) != c.cleaned);
    }
}
