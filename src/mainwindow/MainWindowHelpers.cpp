// The main window's pure helpers and its error box.
// State: owns nothing; reads nothing.
#include "mainwindow/MainWindowHelpers.h"

#include "gui/GuiMessageBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

bool KbFileInfoLess(const KbFileInfo& a, const KbFileInfo& b)
{
    if (a.name != b.name) {
        return a.name < b.name;
    }
    return a.path < b.path;
}

std::string LocalTimeText(const std::string& stored)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (std::sscanf(stored.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) {
        return stored;
    }
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const std::time_t seconds = timegm(&utc);
    std::tm local{};
    if (seconds == std::time_t(-1) || !localtime_r(&seconds, &local)) {
        return stored;
    }
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return stored;
    }
    return buffer;
}

namespace {

// Days since 1970-01-01 of a date of the Gregorian calendar, and back.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t(era) * 146097 + dayOfEra - 719468;
}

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

int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The six numbers of a stamp of the exact form "YYYY-MM-DDTHH:MM:SS", not followed by a digit, each
// within its range and the year from 1970 to 9998; false for any other text, which LocalTimeText then
// reads as it always does.
bool ReadPlainStamp(const std::string& stored, int (&fields)[6])
{
    static const char kForm[] = "dddd-dd-ddTdd:dd:dd";
    constexpr std::size_t kLength = sizeof kForm - 1;
    if (stored.size() < kLength ||
        (stored.size() > kLength && std::isdigit(static_cast<unsigned char>(stored[kLength])))) {
        return false;
    }
    int field = 0;
    std::fill(std::begin(fields), std::end(fields), 0);
    for (std::size_t i = 0; i < kLength; ++i) {
        const char c = stored[i];
        if (kForm[i] != 'd') {
            if (c != kForm[i]) {
                return false;
            }
            ++field;
        } else if (c >= '0' && c <= '9') {
            fields[field] = fields[field] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    const auto [year, month, day, hour, minute, second] = fields;
    return year >= 1970 && year <= 9998 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
           hour <= 23 && minute <= 59 && second <= 59;
}

void PutDigits(char* at, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

} // namespace

std::string LocalTimeTexts::operator()(const std::string& stored)
{
    int fields[6];
    if (!ReadPlainStamp(stored, fields)) {
        return LocalTimeText(stored);
    }
    const std::int64_t utc =
        DaysFromCivil(fields[0], fields[1], fields[2]) * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5];
    const std::int64_t hour = utc / 3600;
    auto [known, fresh] = offsetOfHour.try_emplace(hour, kNoSteadyOffset);
    if (fresh) {
        // Offsets change at an instant; equal at both ends of the hour, one holds all through it.
        const std::time_t first = std::time_t(hour * 3600);
        const std::time_t last = first + 3599;
        std::tm atFirst{};
        std::tm atLast{};
        if (localtime_r(&first, &atFirst) && localtime_r(&last, &atLast) && atFirst.tm_gmtoff == atLast.tm_gmtoff) {
            known->second = atFirst.tm_gmtoff;
        }
    }
    if (known->second == kNoSteadyOffset) {
        return LocalTimeText(stored);
    }
    const std::int64_t local = utc + known->second;
    const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int secondOfDay = int(local - days * 86400);
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1000 || year > 9999) {
        return LocalTimeText(stored);
    }
    std::string text = "0000-00-00 00:00:00";
    PutDigits(&text[0], year, 4);
    PutDigits(&text[5], month, 2);
    PutDigits(&text[8], day, 2);
    PutDigits(&text[11], secondOfDay / 3600, 2);
    PutDigits(&text[14], secondOfDay / 60 % 60, 2);
    PutDigits(&text[17], secondOfDay % 60, 2);
    return text;
}

std::vector<std::string> SplitCommaList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        std::string item = Trimmed(text.substr(start, comma - start));
        if (!item.empty()) {
            items.push_back(item);
        }
        start = comma + 1;
    }
    return items;
}

int ParseCountsMode(const std::string& value)
{
    const char* const modes[] = {"none", "total", "unread", "both"};
    for (int mode = 0; mode < 4; ++mode) {
        if (AsciiLowerEquals(modes[mode], value)) {
            return mode;
        }
    }
    return -1;
}

bool ParseUnreadColour(const std::string& value, SDL_Color& colour)
{
    if (value.size() != 7 || value[0] != '#') {
        return false;
    }
    for (std::size_t i = 1; i < 7; ++i) {
        if (HexDigitValue(value[i]) < 0) {
            return false;
        }
    }
    const unsigned long rgb = std::strtoul(value.c_str() + 1, nullptr, 16);
    colour = SDL_Color{Uint8((rgb >> 16) & 0xff), Uint8((rgb >> 8) & 0xff), Uint8(rgb & 0xff), 255};
    return true;
}

bool ParseReadAfterSeconds(const std::string& value, int& milliseconds)
{
    // The number is read by hand so that the machine's locale cannot change the decimal point.
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    double number = 0;
    bool digits = false;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        number = number * 10 + (value[i] - '0');
        digits = true;
        ++i;
    }
    if (i < value.size() && value[i] == '.') {
        double scale = 0.1;
        for (++i; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
            number += (value[i] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    if (negative) {
        number = -number;
    }
    if (number < 0 || number >= 3600) {
        return false;
    }
    milliseconds = int(number * 1000 + 1e-6);
    return true;
}

FirstSashes FirstLayoutSashes(int w, int h)
{
    return FirstSashes{w < 1152 ? 288 : w / 4, h / 2};
}

int DisplayContaining(const std::vector<SDL_Rect>& bounds, int x, int y)
{
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const SDL_Rect& r = bounds[i];
        if (r.w > 0 && r.h > 0 && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            return int(i);
        }
    }
    return 0;
}

std::string IdentityNameOf(const std::string& uuid, const std::string& ownId, const std::string& ownName,
                           const std::vector<KbEncryptionKey>& keys)
{
    if (!ownId.empty() && uuid == ownId) {
        return ownName;
    }
    for (const KbEncryptionKey& key : keys) {
        if (key.identityUuid == uuid && !key.name.empty()) {
            return key.name;
        }
    }
    return std::string();
}

std::string LastPathComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

void ShowError(const std::string& title, const std::string& text)
{
    SDL_Log("%s: %s", title.c_str(), text.c_str());
    zumbra::ShowMessageBox(title + "\n\n" + text, "Tovix", zumbra::GuiMessageBoxDialog::kCentred, -1, -1);
}
