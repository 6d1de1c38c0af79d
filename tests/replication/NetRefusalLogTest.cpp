// The refusal log keeps one line per address and minute and reports the rest as a count, so a stranger
// who is turned away a thousand times a second costs the log two lines a minute.
#include "replication/NetRefusalLog.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using std::chrono::seconds;

} // namespace

TEST(NetRefusalLog, OneLinePerAddressAndMinuteThenTheCount)
{
    NetRefusalLog refusals;
    const NetRefusalLog::Clock::time_point start;
    struct Step
    {
        int at;
        const char* address;
        Lines noted;
        Lines flushed;
    };
    const Step steps[] = {
        {0, "10.0.0.1", {"a 10.0.0.1"}, {}},
        {1, "10.0.0.1", {}, {}},
        {2, "10.0.0.2", {"a 10.0.0.2"}, {}},
        {59, "10.0.0.1", {}, {}},
        // The minute of 10.0.0.1 is over; 10.0.0.2 had no second refusal and is forgotten silently.
        {62, nullptr, {}, {"Verbindungen von 10.0.0.1: 2 weitere abgelehnt in einer Minute"}},
        {63, "10.0.0.1", {"a 10.0.0.1"}, {}},
        {64, "10.0.0.1", {}, {}},
        // Counted refusals that the flush has not reported yet come before the next line.
        {124, "10.0.0.1", {"Verbindungen von 10.0.0.1: 1 weitere abgelehnt in einer Minute", "a 10.0.0.1"}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        const auto now = start + seconds(step.at);
        if (step.address != nullptr) {
            EXPECT_EQ(refusals.note(step.address, std::string("a ") + step.address, now), step.noted);
        }
        EXPECT_EQ(refusals.flush(now), step.flushed);
    }
}

TEST(NetRefusalLog, AddressesBeyondTheLimitAreCountedTogether)
{
    NetRefusalLog refusals;
    const NetRefusalLog::Clock::time_point start;
    for (std::size_t i = 0; i < kMaxRefusalAddresses; ++i) {
        ASSERT_EQ(refusals.note(std::to_string(i), "x", start).size(), 1u);
    }
    EXPECT_TRUE(refusals.note("neu-1", "x", start).empty());
    EXPECT_TRUE(refusals.note("neu-2", "x", start + seconds(1)).empty());
    EXPECT_TRUE(refusals.flush(start + seconds(30)).empty());
    EXPECT_EQ(refusals.flush(start + seconds(60)),
              Lines{"Verbindungen von weiteren Adressen: 2 abgelehnt in einer Minute"});
    EXPECT_EQ(refusals.note("neu-1", "x", start + seconds(61)), Lines{"x"});
}
