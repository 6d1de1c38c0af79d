// Field types and values: the stored-value check, user input to stored values, display texts, field
// name rules and the text forms of timestamps, dates and UUIDs.
#include "model/FieldValues.h"

#include "core/TextHelpers.h"
#include "core/Timestamp.h"
#include "model/NumberText.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Counted in bytes, not characters: an umlaut in UTF-8 uses two.
constexpr size_t kMaxTextValueBytes = 65536;
// Local date-times are converted only within this span of UTC seconds (1970-01-01 to 3000-12-31).
constexpr long long kLatestConvertibleTime = 32535215999LL;

// Compares directly because isdigit is undefined for the negative values that UTF-8 bytes have
// where char is signed.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional sign and decimal digits up to the end; `overflow` tells a well-formed integer that does
// not fit 64 bits from text that is no integer at all.
bool ReadInteger(const std::string& text, int64_t& out, bool& overflow)
{
    overflow = false;
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        pos = 1;
    }
    if (pos == text.size()) {
        return false;
    }
    uint64_t magnitude = 0;
    // The negative side reaches one further: -9223372036854775808 fits, 9223372036854775808 does
    // not.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; pos < text.size(); ++pos) {
        if (!IsDigit(text[pos])) {
            return false;
        }
        const unsigned digit = static_cast<unsigned>(text[pos] - '0');
        // Tests before multiplying, so the magnitude itself never exceeds the limit. With the
        // positive limit and 922337203685477580 read so far, a 7 still fits, since (limit - 7) /
        // 10 is that same number; for an 8 the quotient is one less and the value overflows.
        if (magnitude > (limit - digit) / 10) {
            overflow = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (overflow) {
        return false;
    }
    // Negating while still unsigned gives the smallest int64_t correctly; negating it as a signed
    // value would overflow.
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Decimal notation only: sign, digits with an optional fraction, optional exponent. strtod alone would
// also take hexadecimal, infinity and NaN, which a user does not mean by a number.
bool IsDecimalNumberText(const std::string& text)
{
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." alone
    // does not.
    size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        const size_t exponentStart = pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            ++pos;
        }
        // An exponent needs at least one digit, so "1e" and "1e+" are refused.
        if (pos == exponentStart) {
            return false;
        }
    }
    return pos == text.size();
}

bool ParseNumberInput(const std::string& t, json& out)
{
    std::string copy = t;
    // A comma is a decimal point here, never a thousands separator: "3,5" is 3.5 and "1,000" is 1.
    // "1.000,5" ends up with two points and is refused.
    for (char& c : copy) {
        if (c == ',') {
            c = '.';
        }
    }
    // Whole numbers take the integer path because a double holds them exactly only up to 2^53. One
    // too large for 64 bits is refused instead of being rounded into a double below.
    if (copy.find_first_of(".eE") == std::string::npos) {
        int64_t integer = 0;
        bool overflow = false;
        if (ReadInteger(copy, integer, overflow)) {
            out = integer;
            return true;
        }
        if (overflow) {
            return false;
        }
    }
    if (!IsDecimalNumberText(copy)) {
        return false;
    }
    double value = 0;
    // Phrased as "not at most DBL_MAX" so that NaN is refused along with infinity: every ordered
    // comparison with NaN is false.
    if (!ReadWholeDouble(copy, value) || !(std::fabs(value) <= DBL_MAX)) {
        return false;
    }
    out = value;
    return true;
}

bool ParseDateTimeInput(const std::string& t, json& out, std::string& error)
{
    // Text already in the stored form is UTC and is kept as it stands; only the other form below
    // is read as local time.
    if (IsTimestampText(t)) {
        out = t;
        return true;
    }
    int n[6] = {0, 0, 0, 0, 0, 0};
    char trailing = 0;
    const int items = ScanNumbers(t, "%d-%d-%d %d:%d:%d%c", n, 6, trailing);
    // Five items mean that the seconds were left out and stay 0. A character after the seconds
    // would count as a seventh item, so "18:30:00x" fails.
    if (items != 5 && items != 6) {
        error = "Zeitpunkt wie 2026-12-24 18:30 (Ortszeit) erwartet: " + t;
        return false;
    }
    const int year = n[0], month = n[1], day = n[2], hour = n[3], minute = n[4], second = n[5];
    const bool inRange = month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 && minute >= 0 &&
                         minute <= 59 && second >= 0 && second <= 59;
    // Years far outside the convertible span are refused before they reach the C library's arithmetic.
    if (!inRange || year < 1900 || year > 9999) {
        error = "ungültiger Zeitpunkt: " + t;
        return false;
    }
    std::tm local{};
    // The C library counts years from 1900 and months from 0, so December 2026 is 126 and 11.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime find out whether daylight saving time applies on that day; a fixed value would
    // put part of the year off by an hour.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    // mktime reports failure as -1, which the same test catches together with moments before 1970.
    if (when < 0 || static_cast<long long>(when) > kLatestConvertibleTime) {
        error = "ungültiger Zeitpunkt: " + t;
        return false;
    }
    out = FormatUtcTimestamp(UtcMoment{static_cast<std::int64_t>(when), 0});
    return true;
}

// Takes its own copy because the form with dots is rewritten into the stored one: "1.2.2026"
// becomes "2026-02-01". Both forms then pass the same check.
bool ParseDateInput(std::string t, json& out, std::string& error)
{
    int n[3] = {0, 0, 0};
    char trailing = 0;
    if (ScanNumbers(t, "%d.%d.%d%c", n, 3, trailing) == 3) {
        const int day = n[0], month = n[1], year = n[2];
        // Refusing negative numbers keeps minus signs out of the rewritten text. A month of 13
        // gets through here and is refused by IsDateText, so the message then quotes the rewritten
        // date.
        if (year >= 1000 && year <= 9999 && month >= 0 && day >= 0) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
            t = buffer;
        }
    }
    if (!IsDateText(t)) {
        error = "Datum wie 2026-12-24 oder 24.12.2026 erwartet: " + t;
        return false;
    }
    out = t;
    return true;
}

} // namespace

const std::vector<std::string>& FieldTypeNames()
{
    static const std::vector<std::string> names = {"text", "number", "datetime", "date", "bool", "names"};
    return names;
}

bool IsValidFieldValue(const std::string& type, const json& value)
{
    if (type == "text") {
        return value.is_string() && value.get_ref<const std::string&>().size() <= kMaxTextValueBytes;
    }
    if (type == "number") {
        // True for signed and unsigned integers alike, so only floats need the test for infinity
        // and NaN.
        if (value.is_number_integer()) {
            return true;
        }
        return value.is_number_float() && std::fabs(value.get<double>()) <= DBL_MAX;
    }
    if (type == "datetime") {
        return value.is_string() && IsTimestampText(value.get_ref<const std::string&>());
    }
    if (type == "bool") {
        return value.is_boolean();
    }
    if (type == "date") {
        return value.is_string() && IsDateText(value.get_ref<const std::string&>());
    }
    if (type == "names") {
        return value.is_string() && IsUuidText(value.get_ref<const std::string&>());
    }
    // A type not listed above passes with any value. ParseFieldInput does not rely on this, as it
    // refuses unknown types itself.
    return true;
}

// Turns the input into a stored value by type and then puts it through IsValidFieldValue, the rule
// for stored values. Go by the return value and not by `out`: text that is too long has already
// been assigned when the last check refuses it.
bool ParseFieldInput(const std::string& type, const std::string& input, json& out, std::string& error)
{
    out = nullptr;
    // Blanks around a text belong to the text; for the other types they are only typing noise.
    const std::string t = type == "text" ? input : Trimmed(input);
    if (type == "text") {
        out = t;
    } else if (type == "number") {
        if (!ParseNumberInput(t, out)) {
            error = "keine Zahl: " + t;
            return false;
        }
    } else if (type == "datetime") {
        if (!ParseDateTimeInput(t, out, error)) {
            return false;
        }
    } else if (type == "date") {
        if (!ParseDateInput(t, out, error)) {
            return false;
        }
    } else if (type == "bool") {
        const std::string lower = AsciiLower(t);
        if (lower == "ja" || lower == "true" || lower == "1") {
            out = true;
        } else if (lower == "nein" || lower == "false" || lower == "0") {
            out = false;
        } else {
            error = "ja oder nein erwartet: " + t;
            return false;
        }
    } else if (type == "names") {
        // IsUuidText accepts lower-case hex digits only, so an upper-case UUID is lowered first
        // and one ID is always stored in one spelling.
        const std::string lower = AsciiLower(t);
        if (!IsUuidText(lower)) {
            error = "UUID oder Name einer bekannten ID erwartet: " + t;
            return false;
        }
        out = lower;
    } else {
        error = "unbekannter Typ: " + type;
        return false;
    }
    // For text this is the only check, which is why its message speaks of the length.
    if (!IsValidFieldValue(type, out)) {
        error = type == "text" ? "Text zu lang (höchstens 64 KiB)" : "ungültiger Wert: " + t;
        return false;
    }
    return true;
}

std::string FieldValueText(const json& value)
{
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "ja" : "nein";
    }
    // Must come before the signed case, which holds for unsigned values too and would show those
    // above INT64_MAX as negative.
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<int64_t>());
    }
    if (value.is_number_float()) {
        // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 shows as 0.3, not
        // 0.30000000000000004.
        return FormatDouble("%.15g", value.get<double>());
    }
    // What remains, such as null, arrays and objects, is shown as its JSON text.
    return CompactJson(value);
}

std::string FieldValueText(const std::string& /*type*/, const json& value)
{
    return FieldValueText(value);
}

bool CheckFieldName(const std::string& name, std::string& error)
{
    if (name.empty()) {
        error = "Der Name fehlt";
        return false;
    }
    if (name[0] == '$') {
        error = "Namen mit $ gehören Tovix";
        return false;
    }
    if (name.find_first_of("\r\n\t") != std::string::npos) {
        error = "Der Name darf keinen Zeilenumbruch enthalten";
        return false;
    }
    // Measured in characters rather than bytes, so umlauts do not shorten the allowed length.
    if (Utf8Length(name) > kMaxFieldNameLength) {
        error = "Der Name ist länger als 256 Zeichen";
        return false;
    }
    return true;
}

bool IsUuidText(const char* text, size_t length)
{
    if (length != 36) {
        return false;
    }
    for (size_t i = 0; i < 36; ++i) {
        const char c = text[i];
        // The hyphens of the 8-4-4-4-12 grouping. The version and variant digits are not looked
        // at.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

bool IsUuidText(const std::string& text)
{
    return IsUuidText(text.data(), text.size());
}

bool IsTimestampText(const char* text, size_t length)
{
    // A "d" stands for any digit and every other character for itself. The array also holds the
    // closing NUL, hence the "- 1" below, which leaves 24 characters. Only the shape is checked,
    // not the ranges of the numbers.
    static const char pattern[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (length != sizeof pattern - 1) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (pattern[i] == 'd' ? !IsDigit(text[i]) : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

bool IsTimestampText(const std::string& text)
{
    return IsTimestampText(text.data(), text.size());
}

bool IsDateText(const std::string& text)
{
    // The length is tested first, so every index used from here on exists.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    // The upper limit for the day is 31 whatever the month.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}
