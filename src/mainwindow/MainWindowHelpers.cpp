// The main window's pure helpers and its error box.
// State: owns nothing; reads nothing.
#include "mainwindow/MainWindowHelpers.h"

#include "core/Timestamp.h"
#include "gui/GuiMessageBox.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <iterator>

// Orders by name and uses the path to break ties, so files of the same name in different folders
// keep a fixed order. Two equal entries give false, as std::sort requires.
bool KbFileInfoLess(const KbFileInfo& a, const KbFileInfo& b)
{
    if (a.name != b.name) {
        return a.name < b.name;
    }
    return a.path < b.path;
}

// Converts a stored UTC time to the computer's time zone. Whatever fails on the way, the stored
// text comes back unchanged, so the caller always has something to show.
std::string LocalTimeText(const std::string& stored)
{
    UtcMoment moment;
    if (!ParseUtcTimestamp(stored, moment)) {
        return stored;
    }
    const auto seconds = static_cast<std::time_t>(moment.seconds);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        return stored;
    }
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return stored;
    }
    return buffer;
}

namespace {

// The first second of the year 9999: a local date from then on may need a fifth digit of year.
constexpr std::int64_t kFirstSecondOf9999 = 253370764800;

// Writes from the right and pads with zeros: value 7 with two digits gives "07". Higher digits
// that do not fit are dropped, and no terminator is written.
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
    std::string text;
    write(stored, text);
    return text;
}

// Gives the same text as LocalTimeText but takes the offset from a table kept per hour, which
// saves the time zone lookup for hours already seen. Times outside the range, or in an hour whose
// offset changes, go to LocalTimeText.
void LocalTimeTexts::write(const std::string& stored, std::string& text)
{
    UtcMoment moment;
    if (!ParseUtcTimestamp(stored, moment) || moment.seconds < 0 || moment.seconds >= kFirstSecondOf9999) {
        text = LocalTimeText(stored);
        return;
    }
    const std::int64_t utc = moment.seconds;
    const long offset = offsetOf(utc / 3600);
    if (offset == kNoSteadyOffset) {
        text = LocalTimeText(stored);
        return;
    }
    const std::int64_t local = utc + offset;
    // Rounds down for negative values too, which occur just after the start of 1970 west of
    // Greenwich. For -3600 it gives day -1 and second 82800, which is 23:00; plain division would
    // give day 0 and a negative second.
    const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int secondOfDay = int(local - days * 86400);
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1000 || year > 9999) {
        text = LocalTimeText(stored);
        return;
    }
    // The separators are already in place and only the digits are overwritten at fixed positions,
    // which is why the year must have four digits.
    text.assign("0000-00-00 00:00:00");
    PutDigits(&text[0], year, 4);
    PutDigits(&text[5], month, 2);
    PutDigits(&text[8], day, 2);
    PutDigits(&text[11], secondOfDay / 3600, 2);
    // Second 3725 of the day gives hour 1, minute 62 % 60 = 2 and second 5.
    PutDigits(&text[14], secondOfDay / 60 % 60, 2);
    PutDigits(&text[17], secondOfDay % 60, 2);
}

// Looks up an hour, counted from 1970, in a hash table with linear probing and fills its slot on
// first use.
long LocalTimeTexts::offsetOf(std::int64_t hour)
{
    // Keeps the table at most half full, so the probing below always meets a free slot and ends.
    // It also creates the table on the first call, when there are no slots and the mask would be
    // useless.
    if (2 * (used + 1) > slots.size()) {
        grow();
    }
    const std::size_t mask = slots.size() - 1;
    std::size_t at = std::size_t((std::uint64_t(hour) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    while (slots[at].hour != kNoHour && slots[at].hour != hour) {
        at = (at + 1) & mask;
    }
    Slot& slot = slots[at];
    if (slot.hour == hour) {
        return slot.offset;
    }
    slot.hour = hour;
    // Entered before the offsets are known, so an hour without a steady offset is remembered as
    // well and is not looked up again.
    slot.offset = kNoSteadyOffset;
    ++used;
    // Offsets change at an instant; equal at both ends of the hour, one holds all through it.
    const std::time_t first = std::time_t(hour * 3600);
    const std::time_t last = first + 3599;
    std::tm atFirst{};
    std::tm atLast{};
    if (localtime_r(&first, &atFirst) && localtime_r(&last, &atLast) && atFirst.tm_gmtoff == atLast.tm_gmtoff) {
        slot.offset = atFirst.tm_gmtoff;
    }
    return slot.offset;
}

void LocalTimeTexts::grow()
{
    std::vector<Slot> known = std::move(slots);
    // Starts at 1024 slots and doubles from there. The size must stay a power of two, because size
    // - 1 serves as the bit mask for the slot index.
    slots.assign(std::max<std::size_t>(1024, 2 * known.size()), Slot());
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : known) {
        if (slot.hour == kNoHour) {
            continue;
        }
        // Must be the same hash as in offsetOf, or known hours would no longer be found. The new
        // mask changes the positions, so every used slot is placed afresh.
        std::size_t at = std::size_t((std::uint64_t(slot.hour) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
        while (slots[at].hour != kNoHour) {
            at = (at + 1) & mask;
        }
        slots[at] = slot;
    }
}

std::vector<std::string> SplitCommaList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    // The comparison includes the end of the text, where substr still returns an empty piece.
    // Empty pieces are dropped, so "a, ,b," gives "a" and "b", and empty text gives an empty list.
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

// The position in the array is the mode returned, so the order of the names must not change. An
// unknown name gives -1.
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
    // Each digit is checked first because strtoul would also accept signs, blanks or a "0x"
    // prefix. "#1E90FF" becomes 30, 144, 255; on false the colour is left untouched.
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
    // A sign or a point alone is no number, while ".5" and "5." are accepted.
    if (!digits) {
        return false;
    }
    if (negative) {
        number = -number;
    }
    if (number < 0 || number >= 3600) {
        return false;
    }
    // The sum of decimal fractions can end up just below the intended value, and the cast cuts off
    // the rest. The small addition keeps "1.234" from becoming 1233 in that case.
    milliseconds = int(number * 1000 + 1e-6);
    return true;
}

FirstSashes FirstLayoutSashes(int w, int h)
{
    // A quarter of the width, but at least 288; both rules meet at 1152 / 4 = 288, so the sash
    // does not jump there. A width of 1600 gives 400.
    return FirstSashes{w < 1152 ? 288 : w / 4, h / 2};
}

// The right and bottom edges do not belong to a display, so a point on the border of two
// neighbours matches one. A point on no display gives 0, the same as the first.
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

// The own ID is answered first, even when its name is empty. Keys without a name are passed over,
// and an empty result tells the caller that no name is known.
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
    // Trailing slashes are removed first, so "/a/b/" gives "b". A lone "/" is kept by the loop and
    // gives an empty name.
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
