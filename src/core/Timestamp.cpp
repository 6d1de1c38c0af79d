// UTC timestamp texts with millisecond precision. Every field has a fixed width, so the texts sort in
// time order; milliseconds are truncated so that a stamp never names the following second. The
// calendar arithmetic is our own, not the C library's, so that reading and writing agree for every
// year and need no time zone.
#include "core/Timestamp.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the Gregorian calendar; a day beyond its month carries over.
std::int64_t DaysFromCivil(std::int64_t year, int month, std::int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear + day - 1;
    return era * 146097 + dayOfEra - 719468;
}

// The value of `count` digits at `at`, or -1 when one of them is no digit.
int DigitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = int(days - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = int(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
}

std::string FormatUtcTimestamp(const UtcMoment& moment)
{
    const std::int64_t days =
        moment.seconds >= 0 ? moment.seconds / kSecondsPerDay : (moment.seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    const int secondOfDay = int(moment.seconds - days * kSecondsPerDay);
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    char text[64] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60, moment.milliseconds);
    return text;
}

std::string FormatUtcTimestamp(std::int64_t nanosecondsSinceEpoch)
{
    constexpr std::int64_t kNanosPerSecond = 1000000000;
    std::int64_t seconds = nanosecondsSinceEpoch / kNanosPerSecond;
    std::int64_t remainder = nanosecondsSinceEpoch % kNanosPerSecond;
    if (remainder < 0) {
        remainder += kNanosPerSecond;
        --seconds;
    }
    return FormatUtcTimestamp(UtcMoment{seconds, static_cast<int>(remainder / 1000000)});
}

bool ParseUtcTimestamp(std::string_view text, UtcMoment& moment)
{
    static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < kForm.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        if (kForm[i] != 'd' && text[i] != kForm[i]) {
            return false;
        }
    }
    const int year = DigitsAt(text, 0, 4);
    const int month = DigitsAt(text, 5, 2);
    const int day = DigitsAt(text, 8, 2);
    const int hour = DigitsAt(text, 11, 2);
    const int minute = DigitsAt(text, 14, 2);
    const int second = DigitsAt(text, 17, 2);
    int milliseconds = 0;
    std::size_t end = kForm.size();
    if (text.size() >= end + 4 && text[end] == '.') {
        milliseconds = DigitsAt(text, end + 1, 3);
        end += 4;
    }
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || milliseconds < 0 ||
        (end < text.size() && text[end] >= '0' && text[end] <= '9')) {
        return false;
    }
    // Month 0 is the December before, month 13 the January after, as a day beyond its month carries.
    const int monthIndex = month == 0 ? -1 : month - 1;
    const std::int64_t carriedYear = year + (monthIndex < 0 ? -1 : monthIndex / 12);
    const int carriedMonth = (monthIndex + 12) % 12 + 1;
    moment.seconds =
        DaysFromCivil(carriedYear, carriedMonth, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    moment.milliseconds = milliseconds;
    return true;
}

std::string NowUtcTimestamp()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FormatUtcTimestamp(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}
