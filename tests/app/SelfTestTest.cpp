// The library self-test and the version line.
#include "app/SelfTest.h"

#include <regex>

#include <gtest/gtest.h>

// Runs the self-test on the linked libraries, then gives CheckOpenSsl copies of the built-in known
// answer with one field spoiled in each, so a check that accepts everything would fail here.
TEST(SelfTest, PassesWithThisBuildAndLeavesTheErrorAlone)
{
    // Filled beforehand because an empty string could not show that success had cleared it.
    std::string error = "vorher";
    EXPECT_TRUE(SelfTest(error));
    EXPECT_EQ(error, "vorher");
}

TEST(SelfTest, VersionLine)
{
    const std::string line = LibraryVersions();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(std::regex_match(line, std::regex("SQLite 3\\.\\d+\\.\\d+ \\(SQLite3 Multiple Ciphers [0-9.]+\\), "
                                                  "JSON \\d+\\.\\d+\\.\\d+, OpenSSL .+")))
        << line;
}

TEST(SelfTest, Ed25519KnownAnswerMustMatch)
{
    std::string error;
    EXPECT_TRUE(CheckOpenSsl(BuiltInKnownAnswer(), error)) << error;

    Ed25519KnownAnswer wrongKey = BuiltInKnownAnswer();
    // 'A' becomes 'B' and anything else becomes 'A', so the key differs whatever its first letter
    // is.
    wrongKey.publicKeyBase64[0] = wrongKey.publicKeyBase64[0] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(CheckOpenSsl(wrongKey, error));
    EXPECT_EQ(error, "OpenSSL: Ed25519 ");

    Ed25519KnownAnswer wrongSignature = BuiltInKnownAnswer();
    wrongSignature.signaturePrefix = "AAAAAAAA";
    EXPECT_FALSE(CheckOpenSsl(wrongSignature, error));
    // The string still held the previous failure's text, so equality also rules out appending.
    EXPECT_EQ(error, "OpenSSL: Ed25519 ");

    Ed25519KnownAnswer shortSeed = BuiltInKnownAnswer();
    // Ed25519 seeds are exactly 32 bytes, so a shorter one fails as a key, with its own message.
    shortSeed.seed.pop_back();
    EXPECT_FALSE(CheckOpenSsl(shortSeed, error));
    EXPECT_EQ(error, "OpenSSL: Ed25519 ungültiger privater Schlüssel");
}
