// Locale-independent number texts and the scanf-like reader of the field input forms.
#include "model/NumberText.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The handle is created on the first call and kept until the process ends, so conversions don't
// build a locale each time.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Switches this thread to the "C" locale for the guard's lifetime.
class CLocaleScope
{
public:
    // uselocale affects the calling thread alone and returns what was in force before, so other
    // threads keep their locale.
    CLocaleScope() : previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous); }
    // A copy would restore the old locale a second time, possibly after another scope had begun.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    // Can be the marker for the global locale. Putting that back lets the thread follow the
    // process locale again.
    locale_t previous;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// On false the output keeps its former value, so a caller can preset a default.
bool ReadWholeDouble(const std::string& text, double& out)
{
    if (text.empty()) {
        return false;
    }
    // Most texts asked are titles, names and dates: a text whose first sign after blanks and a plus or
    // minus starts no number, infinity or NaN is none, which is told without the locale's conversion.
    std::size_t first = 0;
    // strchr also finds the terminating null of its list, hence the extra test for a null
    // character in the text.
    while (first < text.size() && std::strchr(" \t\n\v\f\r", text[first]) && text[first] != '\0') {
        ++first;
    }
    if (first < text.size() && (text[first] == '+' || text[first] == '-')) {
        ++first;
    }
    if (first == text.size() || !std::strchr("0123456789.iInN", text[first])) {
        return false;
    }
    // Nor is one with a sign anywhere but before an exponent, as a date has.
    for (std::size_t i = first + 1; i < text.size(); ++i) {
        // "2024-05-17" fails at its first hyphen, while "1e-5" and "0x1p-3" pass on to the
        // conversion.
        if ((text[i] == '-' || text[i] == '+') && !std::strchr("eEpP", text[i - 1])) {
            return false;
        }
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, CLocale());
    // Anything left over, even a trailing blank or an embedded null character, makes the text no
    // number. "1e999" is used up and so counts as infinity.
    if (end != begin + text.size()) {
        return false;
    }
    out = value;
    return true;
}

// The format must consume exactly one double.
std::string FormatDouble(const char* format, double value)
{
    CLocaleScope scope;
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    if (length < 0) {
        return std::string();
    }
    // snprintf returns the length needed without the terminating null, so 63 characters are the
    // most that fit. "%.1f" of 1e100 needs 103 and takes the second pass below.
    if (static_cast<size_t>(length) < sizeof buffer) {
        return std::string(buffer, static_cast<size_t>(length));
    }
    std::string large(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), format, value);
    large.resize(static_cast<size_t>(length));
    return large;
}

// Replaces every point, so the input must be a plain number: "1.2.2020" would become "1,2,2020".
std::string ShownNumberText(std::string stored)
{
    std::replace(stored.begin(), stored.end(), '.', ',');
    return stored;
}

// "%d.%d" on "12.x" stores 12 and returns 1. An empty text gives 0 where sscanf would give EOF.
// Outputs not reached keep their former values.
int ScanNumbers(const std::string& text, const char* pattern, int* numbers, int maxNumbers, char& character)
{
    size_t pos = 0;
    int items = 0;
    int numberCount = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == ' ') {
            while (pos < text.size() && IsSpace(text[pos])) {
                ++pos;
            }
        } else if (p[0] == '%' && p[1] == 'd') {
            ++p;
            while (pos < text.size() && IsSpace(text[pos])) {
                ++pos;
            }
            bool negative = false;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                negative = text[pos] == '-';
                ++pos;
            }
            const size_t digitsStart = pos;
            long long value = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // Growth stops once the value has passed INT_MAX, so it stays below about ten
                // times that and cannot overflow a long long. Further digits are still skipped, as
                // they belong to the same number.
                if (value <= INT_MAX) {
                    value = value * 10 + (text[pos] - '0');
                }
                ++pos;
            }
            // A full array ends the scan just as a missing digit does, so no element beyond
            // maxNumbers is written.
            if (pos == digitsStart || numberCount >= maxNumbers) {
                return items;
            }
            if (negative) {
                value = -value;
            }
            numbers[numberCount++] = static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
            ++items;
        } else if (p[0] == '%' && p[1] == 'c') {
            ++p;
            // As in scanf, "%c" skips no white space: a blank at this position is itself the
            // character read.
            if (pos >= text.size()) {
                return items;
            }
            character = text[pos++];
            ++items;
        } else {
            // A mismatch after the last item does not lower the count: "%dm" on "5" still returns
            // 1.
            if (pos >= text.size() || text[pos] != *p) {
                return items;
            }
            ++pos;
        }
    }
    return items;
}
