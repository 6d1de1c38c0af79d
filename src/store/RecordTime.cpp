// Record times that sort after a given one: timestamp texts compared as text are compared in time.

#include "store/RecordTime.h"

#include "core/Timestamp.h"
#include "model/FieldValues.h"

std::string RecordTimeAfter(const std::string& latest)
{
    const std::string now = NowUtcTimestamp();
    if (latest < now || !IsTimestampText(latest)) {
        return now;
    }
    // Seconds and milliseconds, not nanoseconds: a replica's clock may run past the year 2262.
    UtcMoment moment;
    if (!ParseUtcTimestamp(latest, moment)) {
        return latest;
    }
    if (++moment.milliseconds == 1000) {
        moment.milliseconds = 0;
        ++moment.seconds;
    }
    // A partner's clock may stand at the last moment a timestamp can name; a later one would have five
    // digits of year, which every reader refuses. The new record then shares that time.
    const std::string after = FormatUtcTimestamp(moment);
    return after.size() == latest.size() ? after : latest;
}
