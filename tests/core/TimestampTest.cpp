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

// Stamps are read back to the moment they were written for, and written again the same; a field beyond
// its range carries over, and any text that does not start with a stamp's date and time is no stamp.
TEST(Timestamp, ReadsWhatItWrites)
{
    struct Case
    {
        const char* text;
        bool read;
        std::int64_t seconds;
        int milliseconds;
        bool writtenSo;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00.000Z", true, 0, 0, true},
        {"2026-12-11T14:03:07.045Z", true, 1'796'997'787, 45, true},
        {"1969-12-31T23:59:59.999Z", true, -1, 999, true},
        {"1684-10-19T08:00:00.000Z", true, -9'000'000'000, 0, true},
        {"2400-02-29T00:00:00.000Z", true, 13'574'563'200, 0, true},
        {"9999-12-31T23:59:59.999Z", true, 253'402'300'799, 999, true},
        {"2026-12-11T14:03:07", true, 1'796'997'787, 0, false}, // without milliseconds
        {"2026-12-11T14:03:07Z", true, 1'796'997'787, 0, false},
        {"2026-02-29T00:00:00.000Z", true, 1'772'323'200, 0, false}, // is 1 March
        {"2026-13-01T00:00:00.000Z", true, 1'798'761'600, 0, false}, // is 1 January 2027
        {"2026-01-01T24:00:00.000Z", true, 1'767'312'000, 0, false}, // is 2 January
        {"2026-00-31T00:00:00.000Z", true, 1'767'139'200, 0, false}, // is 31 December 2025
        {"2026-12-11T14:03:071", false, 0, 0, false},                // a digit after the seconds
        {"2026-12-11T14:03:07.0451Z", false, 0, 0, false},
        {"2026-12-11 14:03:07.045Z", false, 0, 0, false},
        {"2026-1-11T14:03:07.045Z", false, 0, 0, false},
        {"2026-12-11", false, 0, 0, false},
        {"-026-12-11T14:03:07.045Z", false, 0, 0, false},
        {"", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UtcMoment moment;
        ASSERT_EQ(ParseUtcTimestamp(c.text, moment), c.read);
        if (c.read) {
            EXPECT_EQ(moment.seconds, c.seconds);
            EXPECT_EQ(moment.milliseconds, c.milliseconds);
        }
        if (c.writtenSo) {
            EXPECT_EQ(FormatUtcTimestamp(moment), c.text);
        }
    }
}
