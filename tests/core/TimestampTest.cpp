// Timestamp texts: fixed widths, truncated milliseconds, UTC.
#include <gtest/gtest.h>

#include <regex>

#include "core/Timestamp.h"

TEST(Timestamp, Format)
{
    struct Case
    {
        std::int64_t nanoseconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'000'000'000LL - 100'000, "1970-01-01T00:00:00.999Z"},   // 999.9 ms stays in its second
        {1'796'997'787'045'000'000LL, "2026-12-11T14:03:07.045Z"}, // leading zero
        {1'796'997'787'007'999'999LL, "2026-12-11T14:03:07.007Z"},
        {-1'000'000LL, "1969-12-31T23:59:59.999Z"},
        {-9'000'000'000LL * 1'000'000'000LL, "1684-10-19T08:00:00.000Z"}, // before 1970
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatUtcTimestamp(c.nanoseconds), c.text);
    }
}

TEST(Timestamp, NowHasTheFixedForm)
{
    const std::string now = NowUtcTimestamp();
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)"))) << now;
    EXPECT_GE(now, std::string("2024"));
}
