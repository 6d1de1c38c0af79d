// UUID text form: what parse accepts and refuses, and the version and variant of random values.
#include <gtest/gtest.h>

#include "core/Uuid.h"

// Checks UUIDs against their 36-character text form, with hyphens at places 8, 13, 18 and 23 and
// hex digits of either case elsewhere. Parsing fills the bytes that toString writes back in lower
// case, and random values are judged through that same text.
TEST(Uuid, ParseTable)
{
    struct Case
    {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"123e4567-e89b-12d3-a456-426614174000", true},
        {"123E4567-E89B-12D3-A456-426614174000", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"123e4567-e89b-12d3-a456-42661417400", false},   // 35
        {"123e4567-e89b-12d3-a456-4266141740000", false}, // 37
        {"123e456-7e89b-12d3-a456-426614174000", false},  // hyphen moved
        {"123e4567-e89b-12d3-a456-42661417400g", false},
        {"123e45670e89b012d30a4560426614174000", false}, // hyphens replaced by digits
        {"{23e4567-e89b-12d3-a456-426614174000", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Uuid out;
        // A marker that must survive a refused parse. The text ending in "g" is wrong only at its
        // last digit, so storing bytes while reading would already have put 0x12 here.
        out.bytes[0] = 0xEE;
        EXPECT_EQ(Uuid::parse(c.text, out), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.bytes[0], 0xEE) << "out changed on failure";
        }
    }
}

TEST(Uuid, TextRoundTripIsLowerCase)
{
    Uuid uuid;
    ASSERT_TRUE(Uuid::parse("123E4567-E89B-12D3-A456-42661417400F", uuid));
    EXPECT_EQ(uuid.bytes[0], 0x12);
    EXPECT_EQ(uuid.bytes[15], 0x0F);
    EXPECT_EQ(uuid.toString(), "123e4567-e89b-12d3-a456-42661417400f");
    EXPECT_FALSE(uuid.isNil());
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, RandomIsVersion4Variant10)
{
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    for (const Uuid& u : {a, b}) {
        const std::string text = u.toString();
        ASSERT_EQ(text.size(), 36u);
        // Place 14 holds the version digit. Place 19 starts with the variant bits 10, which leaves
        // 1000 to 1011: 8, 9, a or b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    }
}
