// Record times that sort after a given one: timestamp texts compared as text are compared in time.

#include "store/RecordTime.h"

#include <cstdio>
#include <ctime>

#include "core/Timestamp.h"
#include "model/FieldValues.h"

std::string RecordTimeAfter(const std::string& latest)
{
    const std::string now = NowUtcTimestamp();
    if (latest < now || !IsTimestampText(latest)) {
        return now;
    }
    std::tm utc{};
    int milliseconds = 0;
    if (std::sscanf(latest.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &milliseconds) != 7) {
        return latest;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // Seconds and milliseconds, not nanoseconds: a replica's clock may run past the year 2262.
    std::time_t seconds = timegm(&utc);
    if (++milliseconds == 1000) {
        milliseconds = 0;
        ++seconds;
    }
    gmtime_r(&seconds, &utc);
    // A partner's clock may stand at the last moment a timestamp can name; a later one would have five
    // digits of year, which every reader refuses. The new record then shares that time.
    if (utc.tm_year + 1900 > 9999) {
        return latest;
    }
    char text[64] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milliseconds);
    return text;
}
