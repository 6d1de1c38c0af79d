// The main window's pure helpers: orderings, time texts, display settings, the first
// layout, the display under the mouse, the shortcut table and the command and dialog-kind tables.
#include "mainwindow/CommandIds.h"
#include "mainwindow/DialogKind.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/Shortcuts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

// Checks the helpers by tables of inputs and expected results, calling them directly without
// building a window. SCOPED_TRACE names the row in a failure, since one loop runs many rows. The
// two time tests change TZ for the whole process, so each calls tzset after setting it and again
// after removing it. Counts and tables at the end pin the menus and dialog kinds, so adding an
// entry there means changing the numbers here too.
TEST(KbFileInfoLess, NameByteOrderThenPath)
{
    KbFileInfo zebra{"/b/z.kb", "Zebra", "", "", 0, false, false};
    KbFileInfo apfel{"/a/a.kb", "apfel", "", "", 0, false, false};
    KbFileInfo twinA{"/a/x.kb", "Gleich", "", "", 0, false, false};
    KbFileInfo twinB{"/b/x.kb", "Gleich", "", "", 0, false, false};
    // "Zebra" comes first because 'Z' (0x5A) is a smaller byte than 'a' (0x61); an order that
    // ignores case would put "apfel" first.
    EXPECT_TRUE(KbFileInfoLess(zebra, apfel));
    EXPECT_TRUE(KbFileInfoLess(twinA, twinB));
    // With equal names the path decides, and the reversed call must be false: sorting needs a
    // strict order.
    EXPECT_FALSE(KbFileInfoLess(twinB, twinA));
}

TEST(LocalTimeText, StoredStampsOnly)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    // Berlin is one hour ahead of UTC in January, so 23:59:59 becomes 00:59:59 on the next day,
    // and two hours ahead in July, so 10:00 becomes 12:00. The milliseconds are dropped. A text
    // that is no full stamp comes back unchanged.
    for (const Case& c : {Case{"2026-01-31T23:59:59.123Z", "2026-02-01 00:59:59"},
                          Case{"2026-07-01T10:00:00.000Z", "2026-07-01 12:00:00"}, Case{"2026-07-01", "2026-07-01"},
                          Case{"", ""}, Case{"gestern", "gestern"}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(LocalTimeText(c.stored), c.shown);
    }
    unsetenv("TZ");
    tzset();
}

TEST(LocalTimeTexts, SameTextsAsOneByOne)
{
    // Zones with summer time, with offsets of half and quarter hours, and a change by half an hour.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        // One object serves all stamps of a zone, so that what it keeps between calls is tested
        // too; a new one per zone, made after tzset, carries nothing over from the zone before.
        LocalTimeTexts texts;
        // Mixes good stamps with near misses: 29 February exists in 2024 but not in 2026, and
        // there are a 31 April, a second 60, an hour 24, a month 13 and missing digits. The test
        // does not say what each should show, only that both helpers agree.
        std::vector<std::string> stamps = {"2026-01-31T23:59:59.123Z",
                                           "2024-02-29T12:00:00Z",
                                           "1970-01-01T00:00:00Z",
                                           "9998-12-31T23:59:59Z",
                                           "2026-02-29T10:00:00Z",
                                           "2026-04-31T10:00:00Z",
                                           "2026-06-30T23:59:60Z",
                                           "2026-06-30T24:00:00Z",
                                           "2026-13-01T00:00:00Z",
                                           "2026-01-31T23:59:591",
                                           "2026-1-5T3:4:5",
                                           " 2026-01-31T10:00:00",
                                           "1969-12-31T23:00:00Z",
                                           "9999-12-31T23:30:00Z",
                                           "2026-07-01",
                                           "",
                                           "gestern"};
        // Every seven minutes through the days around the changes of summer time in both hemispheres.
        for (const char* day : {"2026-03-29", "2026-04-04", "2026-10-03", "2026-10-25", "2026-11-01"}) {
            // Runs from one day before the named day to the end of the day after it: for
            // 2026-03-29 from 03-28 00:00 to 03-30 23:59. Seven does not divide 60, so the minutes
            // within the hour keep shifting.
            for (int minute = -24 * 60; minute < 2 * 24 * 60; minute += 7) {
                char stamp[32];
                std::tm utc{};
                // atoi stops at the dash, so "2026-03-29" yields 2026, then 3 from offset 5 and 29
                // from offset 8. The tm fields count years from 1900 and months from 0, giving 126
                // and 2.
                utc.tm_year = std::atoi(day) - 1900;
                utc.tm_mon = std::atoi(day + 5) - 1;
                utc.tm_mday = std::atoi(day + 8);
                utc.tm_min = minute;
                // timegm accepts minutes out of range and carries them into the date, so -1440 is
                // midnight of the day before. gmtime_r then fills utc with regular fields, which
                // strftime needs.
                const std::time_t at = timegm(&utc);
                gmtime_r(&at, &utc);
                std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
                stamps.push_back(stamp);
            }
        }
        // A stamp each 61 minutes through two years, so that the hours looked up outgrow their first room
        // many times over; then the first stamps again, each found where the growth left it.
        for (std::time_t at = 1735689600; at < 1735689600 + 2 * 365 * 86400; at += 61 * 60) {
            std::tm utc{};
            gmtime_r(&at, &utc);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
            stamps.push_back(stamp);
        }
        // A copy, because inserting a vector's own range into itself is not allowed: growth would
        // invalidate the iterators. The 400 are the 17 fixed stamps and the first 383 around
        // 2026-03-29.
        const std::vector<std::string> again(stamps.begin(), stamps.begin() + 400);
        stamps.insert(stamps.end(), again.begin(), again.end());
        for (const std::string& stamp : stamps) {
            // ASSERT stops at the first difference instead of printing thousands.
            ASSERT_EQ(texts(stamp), LocalTimeText(stamp)) << stamp;
        }
    }
    unsetenv("TZ");
    tzset();
}

TEST(SplitCommaList, TrimmedNonEmptyItemsInOrder)
{
    // Blanks and tabs around an item go, and an item that is empty after that is dropped, so
    // neither ", ," nor the comma at the end leaves an entry.
    EXPECT_EQ(SplitCommaList(" a , ,b,\tc ,"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitCommaList("eins"), (std::vector<std::string>{"eins"}));
    EXPECT_TRUE(SplitCommaList("  ").empty());
    EXPECT_TRUE(SplitCommaList("").empty());
}

TEST(DisplaySettings, ValuesAndRefusals)
{
    struct CountsCase
    {
        const char* value;
        int mode;
    };
    // Upper and lower case are the same here; an unknown word and the empty text both give -1.
    for (const CountsCase& c : {CountsCase{"none", 0}, CountsCase{"Total", 1}, CountsCase{"unread", 2},
                                CountsCase{"BOTH", 3}, CountsCase{"all", -1}, CountsCase{"", -1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseCountsMode(c.value), c.mode);
    }
    struct ColourCase
    {
        const char* value;
        bool ok;
        Uint8 r, g, b;
    };
    // Accepted is '#' with exactly six hex digits in either case: C0 is 12 * 16 = 192. A missing
    // '#', eight digits or a 'G' is refused.
    for (const ColourCase& c : {ColourCase{"#C00000", true, 192, 0, 0}, ColourCase{"#c0c0c0", true, 192, 192, 192},
                                ColourCase{"C00000", false, 0, 0, 0}, ColourCase{"#C0000000", false, 0, 0, 0},
                                ColourCase{"#G00000", false, 0, 0, 0}}) {
        SCOPED_TRACE(c.value);
        // Starts with an alpha of 4, so the 255 checked below must come from the parser.
        SDL_Color colour{1, 2, 3, 4};
        EXPECT_EQ(ParseUnreadColour(c.value, colour), c.ok);
        if (c.ok) {
            EXPECT_EQ(colour.r, c.r);
            EXPECT_EQ(colour.g, c.g);
            EXPECT_EQ(colour.b, c.b);
            EXPECT_EQ(colour.a, 255);
        }
    }
    struct DelayCase
    {
        const char* value;
        bool ok;
        int ms;
    };
    // Seconds become milliseconds: 0.5 gives 500. A leading blank and trailing letters are
    // tolerated, so " 2abc" counts as 2. Zero is allowed, negative values are not, and the upper
    // limit is exclusive: 3599.9 passes, 3600 fails.
    for (const DelayCase& c : {DelayCase{"2", true, 2000}, DelayCase{"0.5", true, 500}, DelayCase{"0", true, 0},
                               DelayCase{" 2abc", true, 2000}, DelayCase{"3599.9", true, 3599900},
                               DelayCase{"3600", false, 0}, DelayCase{"-1", false, 0}, DelayCase{"abc", false, 0}}) {
        SCOPED_TRACE(c.value);
        // No row expects -7, so a success that leaves ms unwritten is noticed.
        int ms = -7;
        EXPECT_EQ(ParseReadAfterSeconds(c.value, ms), c.ok);
        if (c.ok) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

TEST(FirstLayoutSashes, QuarterOfWideWindowsElse288)
{
    struct Case
    {
        int width;
        int navigation;
    };
    // 1152 / 4 is just 288, where the fixed width and the quarter meet; at 1151 the quarter would
    // be smaller, so 288 holds, and 1600 gives 400.
    for (const Case& c : {Case{1024, 288}, Case{1151, 288}, Case{1152, 288}, Case{1600, 400}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FirstLayoutSashes(c.width, 687).navigation, c.navigation);
        // Half of the height 687, rounded down, whatever the width.
        EXPECT_EQ(FirstLayoutSashes(c.width, 687).preview, 343);
    }
}

TEST(DisplayContaining, FirstMatchElseDisplayZero)
{
    // The second display begins at x = 1920, so that column belongs to it and no longer to the
    // first. A point outside every display, or an empty list, gives 0.
    const std::vector<SDL_Rect> displays = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {0, 0, 0, 0}};
    EXPECT_EQ(DisplayContaining(displays, 100, 100), 0);
    EXPECT_EQ(DisplayContaining(displays, 1920, 10), 1);
    EXPECT_EQ(DisplayContaining(displays, 5000, 5000), 0);
    EXPECT_EQ(DisplayContaining({}, 1, 1), 0);
}

TEST(ShortcutCommand, WindowsAndModifiers)
{
    const Uint16 ctrl = KMOD_LCTRL;
    const Uint16 shift = KMOD_LSHIFT;
    const Uint16 alt = KMOD_LALT;
    struct Case
    {
        SDL_Keycode key;
        Uint16 modifiers;
        ShortcutWindow window;
        bool inList;
        std::uint16_t command;
    };
    // A command of 0 means that the key does nothing. Modifiers must match as a whole:
    // Ctrl+Shift+N has a command, but with Alt added it has none. The inList flag matters for
    // Ctrl+C and Ctrl+V in the main window; in a document window Ctrl+V stays 0 even with it set.
    const Case cases[] = {
        {SDLK_n, ctrl, ShortcutWindow::Main, false, kCmdNewDocument},
        {SDLK_n, ctrl | shift, ShortcutWindow::Document, false, kCmdNewWithChosenForm},
        {SDLK_n, ctrl | shift | alt, ShortcutWindow::Main, false, 0},
        {SDLK_a, ctrl | shift, ShortcutWindow::Main, false, kCmdAnswer},
        {SDLK_a, ctrl, ShortcutWindow::Main, false, 0},
        {SDLK_c, ctrl, ShortcutWindow::Main, true, kCmdCopyDocuments},
        {SDLK_c, ctrl, ShortcutWindow::Main, false, 0},
        {SDLK_v, ctrl, ShortcutWindow::Main, true, kCmdPasteDocuments},
        {SDLK_v, ctrl, ShortcutWindow::Document, true, 0},
        {SDLK_d, ctrl, ShortcutWindow::Main, false, kCmdDuplicate},
        {SDLK_f, ctrl, ShortcutWindow::Document, false, 0},
        {SDLK_k, ctrl, ShortcutWindow::Document, false, kCmdLink},
        {SDLK_r, ctrl, ShortcutWindow::Other, false, kCmdReplicate},
        {SDLK_s, ctrl, ShortcutWindow::Main, false, 0},
        {SDLK_s, ctrl, ShortcutWindow::Document, false, kCmdSave},
        {SDLK_w, ctrl, ShortcutWindow::Document, false, kCmdCloseDocument},
        {SDLK_s, KMOD_NONE, ShortcutWindow::Document, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.key)) + " " + std::to_string(c.modifiers));
        EXPECT_EQ(ShortcutCommand(c.key, c.modifiers, c.window, c.inList), c.command);
    }
}

TEST(CommandTables, EveryRowNamedOnceWithALabel)
{
    std::set<std::string> mainNames;
    for (const MenuSpec& menu : MainMenus()) {
        for (const MenuRow& row : menu.rows) {
            // insert reports false in second when the name is already there, so a duplicate fails
            // with its name.
            EXPECT_TRUE(mainNames.insert(row.name).second) << row.name;
            EXPECT_FALSE(CommandLabel(row.id).empty()) << row.name;
        }
    }
    EXPECT_EQ(mainNames.size(), 37u);
    EXPECT_EQ(CommandLabel(kCmdOpenDatabase), "Öffnen ...");
    EXPECT_EQ(CommandLabel(kCmdNewDocument), "Neu");
    // A number without a row gives an empty label, not an error.
    EXPECT_EQ(CommandLabel(0x215), "");
    EXPECT_TRUE(IsEditorCommand(kCmdSeparator));
    EXPECT_FALSE(IsEditorCommand(0x505));
}

TEST(DialogKinds, EveryNumberButTwentyThree)
{
    int count = 0;
    const DialogKindInfo* kinds = DialogKinds(count);
    EXPECT_EQ(count, 52);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(names.insert(kinds[i].name).second) << kinds[i].name;
        EXPECT_NE(std::string(kinds[i].caption), "");
    }
    for (int number = 1; number <= 53; ++number) {
        SCOPED_TRACE(number);
        // The lookup must return null for 23 alone within 1 to 53, which leaves the 52 kinds
        // counted above.
        EXPECT_EQ(FindDialogKind(number) != nullptr, number != 23);
    }
    EXPECT_EQ(FindDialogKind(0), nullptr);
    EXPECT_EQ(FindDialogKind(54), nullptr);
    EXPECT_STREQ(FindDialogKind(5)->caption, "Ungespeicherte Änderungen");
}
