// The program's time stamps: UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ", 24 characters with fixed widths,
// so stamps sort as text in time order. Identities, settings entries and every stored record use it.
// This is the one place that reads and writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A moment as a stamp names it: whole seconds since 1970-01-01T00:00:00Z, and milliseconds 0 to 999.
struct UtcMoment
{
    std::int64_t seconds = 0;
    int milliseconds = 0;
};

// The current system time as timestamp text; cannot fail.
std::string NowUtcTimestamp();

// The timestamp text of a moment given in nanoseconds since 1970-01-01T00:00:00Z. Milliseconds are
// truncated, never rounded up to the next second.
std::string FormatUtcTimestamp(std::int64_t nanosecondsSinceEpoch);

// The timestamp text of a moment; seconds, not nanoseconds, so that every year up to 9999 can be
// named. A year above 9999 gives five digits, which no reader takes: callers stay below.
std::string FormatUtcTimestamp(const UtcMoment& moment);

// Reads a stamp's date and time "YYYY-MM-DDTHH:MM:SS" at the front of the text, and the milliseconds
// when ".mmm" follows; false when the text does not start with that form or a digit follows it. A
// number beyond its range carries over into the next field (hour 24 is the next day's first), as a
// calendar's arithmetic does, so a damaged stamp still reads as a moment after the fields it names.
bool ParseUtcTimestamp(std::string_view text, UtcMoment& moment);

// The date of a day counted from 1970-01-01 (day 0) in the Gregorian calendar, before 1970 too.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
