// UTC timestamp texts with millisecond precision. Every field has a fixed width, so the texts sort in
// time order; milliseconds are truncated so that a stamp never names the following second.
#include "core/Timestamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

std::string FormatUtcTimestamp(std::int64_t nanosecondsSinceEpoch)
{
    constexpr std::int64_t kNanosPerSecond = 1000000000;
    std::int64_t seconds = nanosecondsSinceEpoch / kNanosPerSecond;
    std::int64_t remainder = nanosecondsSinceEpoch % kNanosPerSecond;
    if (remainder < 0) {
        remainder += kNanosPerSecond;
        --seconds;
    }
    const auto milliseconds = static_cast<int>(remainder / 1000000);
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[64] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milliseconds);
    return text;
}

std::string NowUtcTimestamp()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FormatUtcTimestamp(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}
