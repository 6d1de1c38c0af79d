/*
 * Checks where UTF-8 text may be divided for the caret, how words are bounded and how inserted
 * text is cleaned. Positions are byte offsets, so the expected numbers are sums of encoded
 * lengths. Both cluster tables go through Boundaries, which compares the forward and backward
 * functions with each other before the result is compared with the table.
 */
#include "richtext/RtText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every boundary of a text, walking forwards and backwards; both walks must agree.
std::vector<std::size_t> Boundaries(const std::string& text)
{
    std::vector<std::size_t> forward{0};
    // Each call has to advance by at least one byte, or the loop never ends; the backward walk
    // depends on the same rule.
    for (std::size_t p = 0; p < text.size();) {
        p = nextGraphemeBoundary(text, p);
        forward.push_back(p);
    }
    std::vector<std::size_t> backward{text.size()};
    for (std::size_t p = text.size(); p > 0;) {
        p = previousGraphemeBoundary(text, p);
        backward.insert(backward.begin(), p);
    }
    // Only the non-fatal EXPECT can be used in a function that returns a value.
    EXPECT_EQ(forward, backward) << text;
    return forward;
}

} // namespace

TEST(GraphemeClusters, MoveAsOneInBothDirections)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::size_t> boundaries;
    };
    // Three emoji of 4 bytes and two joiners of 3 bytes: 3 * 4 + 2 * 3 = 18.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 18 bytes
    const std::string thumbDark = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF";                                      // 8 bytes
    const std::string germany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                                        // 8 bytes
    const std::string france = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string hangulJamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"; // L V T, 9 bytes
    const std::string hangulSyllables = "\xED\x95\x9C\xEA\xB8\x80";        // two precomposed syllables
    const std::string devanagari = "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7"; // KA VIRAMA SSA: 3 code points
    for (const Case& c : {
             // The acute takes 2 bytes, so e and its mark end at 3. Regional indicators pair up
             // from the start of their run: of three, the first two make a flag ending at 8 and
             // the last stands alone, and the walk back from 12 must find the same 8. The virama
             // stays with the letter before it, while the following SSA starts a cluster of its
             // own at 6.
             Case{"e with acute", "e\xCC\x81x", {0, 3, 4}},
             Case{"two marks", "a\xCC\x81\xCC\xA7", {0, 5}},
             Case{"family joined by ZWJ", family + "a", {0, 18, 19}},
             Case{"skin tone", thumbDark + thumbDark, {0, 8, 16}},
             Case{"two flags", germany + france, {0, 8, 16}},
             Case{"three indicators", germany + "\xF0\x9F\x87\xA9", {0, 8, 12}},
             Case{"CR LF", "a\r\nb", {0, 1, 3, 4}},
             Case{"LF CR", "\n\r", {0, 1, 2}},
             Case{"mark after LF stands alone", "\n\xCC\x81", {0, 1, 3}},
             Case{"Hangul jamo", hangulJamo + "a", {0, 9, 10}},
             Case{"Hangul syllables", hangulSyllables, {0, 3, 6}},
             Case{"Devanagari virama", devanagari, {0, 6, 9}},
             Case{"variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F!", {0, 6, 7}},
             Case{"lone lead byte", "a\xC3", {0, 1, 2}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Boundaries(c.text), c.boundaries);
    }
}

TEST(GraphemeClusters, PreviousFromInsideAClusterGoesToItsStart)
{
    // The last cluster covers bytes 1 to 3, and offset 3 lies in the middle of the two-byte mark.
    // An offset past the end counts as the end, which is 4.
    const std::string text = "xe\xCC\x81";
    EXPECT_EQ(previousGraphemeBoundary(text, 3), 1u);
    EXPECT_EQ(previousGraphemeBoundary(text, 99), 1u);
    EXPECT_EQ(nextGraphemeBoundary(text, 99), text.size());
}

// What the program's decoder refuses is a character of one byte for the editor too, so no overlong form
// joins a mark onto the letter before it, hides a line feed or a slash, or makes a surrogate a letter.
TEST(GraphemeClusters, IllFormedSequencesAreOneByteEach)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::size_t> boundaries;
    };
    for (const Case& c : {
             // Decoded loosely, E0 8C 81 would be the combining acute U+0301 and C0 8A a line
             // feed. Each byte gets a boundary of its own instead, and a valid sequence after a
             // stray byte is still read whole: 80 ends at 1, C3 A9 at 3.
             Case{"overlong combining acute after a letter", "a\xE0\x8C\x81", {0, 1, 2, 3, 4}},
             Case{"overlong line feed", "a\xC0\x8A", {0, 1, 2, 3}},
             Case{"overlong slash in four bytes", "\xF0\x80\x80\xAF", {0, 1, 2, 3, 4}},
             Case{"surrogate pair in three bytes each", "\xED\xA0\xBD\xED\xB8\x80", {0, 1, 2, 3, 4, 5, 6}},
             Case{"above U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}},
             Case{"lone lead byte before a letter", "\xC3x", {0, 1, 2}},
             Case{"stray continuation byte", "\x80\xC3\xA9", {0, 1, 3}},
             Case{"well-formed letters stay whole", "\xC3\xA9\xF0\x9F\x98\x80", {0, 2, 6}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Boundaries(c.text), c.boundaries);
    }
    // An overlong slash or blank is no separator of words.
    for (const std::string overlong : {"\xC0\xAF", "\xE0\x80\xA0"}) {
        const std::string text = "ab" + overlong + "cd";
        std::size_t start = 0;
        std::size_t end = 0;
        wordAt(text, 0, &start, &end);
        EXPECT_EQ(end, text.size()) << text;
    }
}

TEST(Words, CharactersBoundariesAndDoubleClick)
{
    // Beside the underscore and the digit these are sharp s, e with acute and a Hiragana letter,
    // so letters outside ASCII count as well.
    for (const char* yes : {"_", "7", "\xC3\x9F", "\xC3\xA9", "\xE3\x81\x82"}) {
        EXPECT_TRUE(isWordCharAt(yes, 0)) << yes;
    }
    // The last three are the no-break space, the em dash and the object replacement character.
    for (const char* no : {"-", " ", "\xC2\xA0", "\xE2\x80\x94", "\xEF\xBF\xBC"}) {
        EXPECT_FALSE(isWordCharAt(no, 0)) << no;
    }
    // foo covers 0 to 3, the comma 3, the blank 4 and bar 5 to 8. Going forward skips the word and
    // the separators after it, so 0 leads to 5; going back skips separators first and then the
    // word, so 5 leads to 0.
    const std::string text = "foo, bar";
    EXPECT_EQ(nextWordBoundary(text, 0), 5u);
    EXPECT_EQ(nextWordBoundary(text, 5), 8u);
    EXPECT_EQ(previousWordBoundary(text, 8), 5u);
    EXPECT_EQ(previousWordBoundary(text, 5), 0u);
    std::size_t start = 0;
    std::size_t end = 0;
    wordAt(text, 6, &start, &end);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 8u);
    // On a separator the range is that one character, and at the end of the text it is empty.
    wordAt(text, 3, &start, &end);
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 4u);
    wordAt(text, 8, &start, &end);
    EXPECT_EQ(start, 8u);
    EXPECT_EQ(end, 8u);
}

TEST(CleanInsertedText, LineEndsControlsAndObjectCharacters)
{
    // The literal is split because a hex escape takes every hex digit that follows, and d is one.
    EXPECT_EQ(cleanInsertedText("a\r\nb\rc\x07"
                                "d"),
              "a\nb\ncd");
    EXPECT_EQ(cleanInsertedText("x\xEF\xBF\xBCy\tz\n"), "xy\tz\n");
    // Dropping the control byte brings EF BF BC together, which is the object character, so that
    // character must be looked for after the controls are gone.
    EXPECT_EQ(cleanInsertedText("\xEF\xBF\x07\xBC"), "");
    // Broken UTF-8 must not join the text around it into other characters.
    EXPECT_EQ(cleanInsertedText("a\xC3"), "a\xEF\xBF\xBD");
    // Each of the six ill-formed bytes becomes its own U+FFFD; the valid C3 A9 stays.
    EXPECT_EQ(cleanInsertedText("\x80\xC0\xAF\xED\xA0\x80\xC3\xA9"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9");
}
