// Base64: RFC 4648 vectors and the strictness table of the decoder.
#include <gtest/gtest.h>

#include "core/Base64.h"

// Runs each pair in both directions, then sends every byte value through encoder and decoder, so
// that NUL and bytes above 0x7F are covered too.
TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Base64Encode(plain), encoded);
        // Starts non-empty so that the pair of empty strings shows the decoder replacing old
        // content, not appending to it.
        std::string decoded = "alt";
        EXPECT_TRUE(Base64Decode(encoded, decoded));
        EXPECT_EQ(decoded, plain);
    }
    const std::string allBytes = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) {
            s += static_cast<char>(i);
        }
        return s;
    }();
    std::string back;
    EXPECT_TRUE(Base64Decode(Base64Encode(allBytes), back));
    EXPECT_EQ(back, allBytes);
}

TEST(Base64, DecoderIsStrict)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* bytes;
    };
    // In "Zh==", Z is 25 (011001) and h is 33 (100001); the first eight bits, 01100110, are 0x66
    // or "f", and the remaining 0001 is dropped.
    const Case cases[] = {
        {"Zh==", true, "f"}, // leftover low bits are ignored
        {"+/+/", true, "\xFB\xFF\xBF"},
        {"Zg", false, ""},
        {"Zg=a", false, ""},
        {"Z===", false, ""},
        {"====", false, ""},
        {"Zg==Zg==", false, ""},
        {"Zm9v Zg==", false, ""},
        {"Zm9v\nZg==", false, ""},
        {" Zg=", false, ""},
        {"Zm-_", false, ""}, // URL alphabet
        {"Zm9\x80", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_EQ(Base64Decode(c.text, out), c.ok);
        // After a rejected input the content of `out` is left open; only the return value counts.
        if (c.ok) {
            EXPECT_EQ(out, c.bytes);
        }
    }
}
