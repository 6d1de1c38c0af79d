// The main window's pure helpers and its error box.
// State: owns nothing; reads nothing.
#include "mainwindow/MainWindowHelpers.h"

#include "gui/GuiMessageBox.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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
