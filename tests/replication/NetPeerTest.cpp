// Text a peer chooses must stay one harmless line: no line breaks, tabs or ";" to add settings lines,
// grants or --discover lines, no bidirectional overrides that show it as another, valid UTF-8, and a
// bounded length. A host's messages keep their ";" and most of their length.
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
        {"Anna\xe2\x80\xaenilu\xe2\x80\xac", "Annanilu"}, // RIGHT-TO-LEFT OVERRIDE, POP
        {"\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\xaay", "xy"}, // isolate and embedding
        {"\xe2\x80\x8fZ", "\xe2\x80\x8fZ"},               // a plain RIGHT-TO-LEFT MARK stays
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

TEST(SanitizeHostText, KeepsMessagesRemovesControlsAndOverrides)
{
    struct Case
    {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"Nicht freigegeben: ID Anna (ab12); beim anbietenden Rechner freigeben",
         "Nicht freigegeben: ID Anna (ab12); beim anbietenden Rechner freigeben"},
        {"Fehler\nZeile 2\r\tEnde", "FehlerZeile 2Ende"},
        {"rev x: Signatur ung\xc3\xbcltig\xe2\x80\xae;txt.exe", "rev x: Signatur ungültig;txt.exe"},
        {"\xff", "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SanitizeHostText(c.input), c.expected);
    }
    const std::string longPath = "BLOB nicht gespeichert: /" + std::string(3000, 'p') + "/" + std::string(3000, 'q');
    EXPECT_EQ(SanitizeHostText(longPath), longPath.substr(0, kMaxHostTextLength));
    EXPECT_GT(kMaxHostTextLength, 1000u);
}
