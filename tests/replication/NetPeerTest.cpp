// Text a peer chooses must stay one harmless line: no line breaks, tabs or ";" to add settings lines,
// grants or --discover lines, valid UTF-8, and a bounded length.
#include "replication/NetPeer.h"

#include <gtest/gtest.h>

TEST(SanitizePeerText, RemovesWhatCouldForgeALineOrAnEntry)
{
    struct Case
    {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"Anna Müller", "Anna Müller"},
        {"Anna\nGrant=1", "AnnaGrant=1"},
        {"Anna; 8a1b-c; 10.0.0.1", "Anna 8a1b-c 10.0.0.1"},
        {"a\tb\rc\x7f"
         "d",
         "abcd"},
        {"  Anna  ", "Anna"},
        {"x\xc2\x85y\xe2\x80\xa8z", "xyz"},                       // NEL and LINE SEPARATOR
        {"\xff\xc3(", "\xef\xbf\xbd\xef\xbf\xbd("},               // invalid bytes become U+FFFD
        {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // overlong form
        {std::string("a\0b", 3), "ab"},
        {"\n;\t", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SanitizePeerText(c.input), c.expected);
    }
}

TEST(SanitizePeerText, CapsTheLengthOnCharacterBoundaries)
{
    std::string umlauts;
    for (int i = 0; i < 300; ++i) {
        umlauts += "ä";
    }
    const std::string kept = SanitizePeerText(umlauts);
    EXPECT_EQ(kept.size(), kMaxPeerTextLength * 2);
    EXPECT_EQ(kept, umlauts.substr(0, kMaxPeerTextLength * 2));
}
