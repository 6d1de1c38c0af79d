// The time of a new record that must come after the latest one about the same thing.

#include <gtest/gtest.h>

#include "core/Timestamp.h"
#include "store/RecordTime.h"

namespace {

TEST(RecordTimeAfter, OneMillisecondAfterALaterOne)
{
    struct Case
    {
        const char* latest;
        const char* expected;
    };
    for (const Case& c : {Case{"2999-01-01T00:00:00.000Z", "2999-01-01T00:00:00.001Z"},
                          Case{"2999-12-31T23:59:59.999Z", "3000-01-01T00:00:00.000Z"},
                          Case{"2400-02-28T23:59:59.999Z", "2400-02-29T00:00:00.000Z"},
                          Case{"9999-12-31T23:59:59.998Z", "9999-12-31T23:59:59.999Z"},
                          // No later time can be written that a reader takes.
                          Case{"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"}}) {
        SCOPED_TRACE(c.latest);
        EXPECT_EQ(RecordTimeAfter(c.latest), c.expected);
    }
    // Earlier, empty or damaged times leave the clock's time.
    for (const char* latest : {"", "2001-01-01T00:00:00.000Z", "2999-01-01", "irgendwann"}) {
        SCOPED_TRACE(latest);
        const std::string before = NowUtcTimestamp();
        const std::string time = RecordTimeAfter(latest);
        EXPECT_GE(time, before);
        EXPECT_LE(time, NowUtcTimestamp());
    }
}

} // namespace
