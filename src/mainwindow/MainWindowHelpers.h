// Small pure functions the main window's areas share: name and file orderings, local
// time texts, the readers of the display settings, the first layout's sash positions and the display
// under a point. None of them touches a widget, so each is tested with a table.
#pragma once

#include "core/TextHelpers.h"
#include "store/KbTypes.h"

#include <SDL.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

// By name in byte order, equal names by path.
bool KbFileInfoLess(const KbFileInfo& a, const KbFileInfo& b);
// A stored UTC time stamp ("2026-01-31T23:59:59.123Z") as local time "%Y-%m-%d %H:%M:%S"; any text
// that does not start with a stamp's date and time comes back unchanged.
std::string LocalTimeText(const std::string& stored);
// LocalTimeText for the many stamps of one list: the same texts, with local time's offset from UTC
// looked up once per hour the stamps fall in instead of once per stamp. Meant for one pass over a
// list, so that a change of the time zone between two passes is seen.
class LocalTimeTexts
{
public:
    std::string operator()(const std::string& stored);
    // The same text into `text`, in the room it has: a pass over 100,000 rows then allocates none.
    void write(const std::string& stored, std::string& text);

private:
    // The offset in seconds of the hour since 1970 (UTC), or kNoSteadyOffset when it changes within
    // that hour; looked up once per hour.
    long offsetOf(std::int64_t hour);
    void grow();

    // The hours looked up so far by their hash, probed one after the other: a list of 100,000 stamps
    // falls in tens of thousands of hours, and a node allocated for each would cost more than the texts.
    struct Slot
    {
        std::int64_t hour = kNoHour;
        long offset = 0;
    };
    std::vector<Slot> slots;
    std::size_t used = 0;
    static constexpr std::int64_t kNoHour = -1;
    static constexpr long kNoSteadyOffset = LONG_MIN;
};
// A list setting cut at ",", each piece trimmed, empty pieces dropped.
std::vector<std::string> SplitCommaList(const std::string& text);

// [Navigation] Counts: "none", "total", "unread", "both" (ASCII case ignored) as 0 to 3; -1 otherwise.
int ParseCountsMode(const std::string& value);
// [Navigation] UnreadColor "#RRGGBB"; false for anything else.
bool ParseUnreadColour(const std::string& value, SDL_Color& colour);
// [Documents] PreviewMarksReadAfter: seconds from the start of the text, at least 0 and below 3600,
// as milliseconds truncated toward zero; false when no number starts the text or it is out of range.
bool ParseReadAfterSeconds(const std::string& value, int& milliseconds);

// The sash positions of the first layout for a main window of width w whose splitter is h high.
struct FirstSashes
{
    int navigation = 0;
    int preview = 0;
};
FirstSashes FirstLayoutSashes(int w, int h);

// The index of the first display whose bounds contain the point, else 0.
int DisplayContaining(const std::vector<SDL_Rect>& bounds, int x, int y);

// The name a "names" value shows for an ID's UUID: the own ID's name for its own UUID, else the first
// non-empty profile name the database knows for it; empty when there is none.
std::string IdentityNameOf(const std::string& uuid, const std::string& ownId, const std::string& ownName,
                           const std::vector<KbEncryptionKey>& keys);

// The last component of a folder path ("/a/b/" -> "b").
std::string LastPathComponent(const std::string& path);

// Logs "title: text" and shows an OK box with the title, a blank line and the text, centred on the
// main window. Its result is not awaited.
void ShowError(const std::string& title, const std::string& text);
