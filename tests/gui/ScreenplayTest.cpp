// Reading screenplays: tokens and quotes, the command table's tests with their messages and line
// numbers, and the readers of keys, buttons, times and events.
#include "gui/Screenplay.h"
#include "gui/DemoPlayer.h"
#include "gui/GuiEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zumbra {
namespace {

using Args = std::vector<std::string>;

// Checks the reading of screenplays at two levels. Whole texts go through
// DemoPlayer::parseScreenplay or loadScreenplay, and the tests then look at the player's commands
// and error; the small readers for keys, numbers, buttons and events are called directly with an
// output variable. A refused text leaves no commands behind and one German message that starts
// with the line number. The cases stand in tables, and SCOPED_TRACE names the failing one. The
// file test needs the screenplays folder under TOVIX_TEST_DATA.
TEST(Screenplay, AcceptedLinesAndTheirArguments)
{
    struct Case
    {
        std::string line;
        int id; // -1: accepted without a command
        Args args;
    };
    // 31 characters still pass as the argument of type; the table of refused lines tries 32 and
    // expects "Text zu lang".
    const std::string longest(31, 'x');
    // The quoting cases fix these rules: a quote opens a quoted token only at the token's start,
    // so a"b" stays as written, and a closing quote ends the token even without a space, so
    // "liste"1.5 gives two arguments. Inside quotes a backslash before a quote yields the quote,
    // while \q and a doubled backslash are kept unchanged. The quote after a doubled backslash
    // therefore still closes. A first token that begins with # makes the line a comment even when
    // it is quoted.
    const Case cases[] = {
        {"", -1, {}},
        {"  \t\r ", -1, {}},
        {"# Kommentar", -1, {}},
        {"\"# auch ein Kommentar\" 1 2", -1, {}},
        {"#wait x", -1, {}},
        {"scene \"a\\\\\"", kScreenplayScene, {"a\\\\"}},
        {"scene \"x\\\"y\"", kScreenplayScene, {"x\"y"}},
        {"scene \"a\\qb\"", kScreenplayScene, {"a\\qb"}},
        {"scene \"\"", kScreenplayScene, {""}},
        {"scene a\"b\"", kScreenplayScene, {"a\"b\""}},
        {"move_to \"liste\"1.5", kScreenplayMoveTo, {"liste", "1.5"}},
        {"move -5 +7", kScreenplayMove, {"-5", "+7"}},
        {"move 0 0 0", kScreenplayMove, {"0", "0", "0"}},
        {"wait 0.25\r", kScreenplayWait, {"0.25"}},
        {"\twait\t1e1", kScreenplayWait, {"1e1"}},
        {"click", kScreenplayClick, {}},
        {"click right", kScreenplayClick, {"right"}},
        {"mouse_down middle", kScreenplayMouseDown, {"middle"}},
        {"wheel -3", kScreenplayWheel, {"-3"}},
        {"key ctrl+shift+F5", kScreenplayKey, {"ctrl+shift+F5"}},
        {"key +", kScreenplayKey, {"+"}},
        {"key ctrl++", kScreenplayKey, {"ctrl++"}},
        {"type " + longest, kScreenplayType, {longest}},
        {"wait_window \"Neues Dokument\" 5", kScreenplayWaitWindow, {"Neues Dokument", "5"}},
        {"wait_command treelist_selected 1", kScreenplayWaitCommand, {"treelist_selected", "1"}},
        {"wait_command 1016 liste 1", kScreenplayWaitCommand, {"1016", "liste", "1"}},
        {"set liste \"Ablage/Brief\"", kScreenplaySet, {"liste", "Ablage/Brief"}},
        {"wait_value status fertig 2", kScreenplayWaitValue, {"status", "fertig", "2"}},
        {"mouse_speed 250", kScreenplayMouseSpeed, {"250"}},
        {"finish", kScreenplayFinish, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DemoPlayer player(nullptr);
        // An ASSERT leaves the whole test, so the cases after a failing one don't run; the message
        // then shows the player's error.
        ASSERT_TRUE(player.parseScreenplay(c.line)) << player.error;
        EXPECT_EQ(player.error, "");
        if (c.id < 0) {
            EXPECT_TRUE(player.commands.empty());
            continue;
        }
        // Must stop on a wrong count, because the next lines index commands[0].
        ASSERT_EQ(player.commands.size(), 1u);
        EXPECT_EQ(player.commands[0].id, c.id);
        // Arguments are kept as text: "+7" keeps its sign and "1e1" is not turned into 10.
        EXPECT_EQ(player.commands[0].args, c.args);
        EXPECT_EQ(player.commands[0].line, 1);
    }
}

TEST(Screenplay, RefusedLinesNameTheLineAndTheFault)
{
    struct Case
    {
        std::string line;
        // The message without its "Zeile 7: " prefix, which the loop puts in front.
        const char* message;
    };
    // Some lines hold two faults and so fix the order of the checks: "move 1.5 2 x" reports the
    // coordinate before the time, and "wait_command irgendwas nie" reports the time before the
    // unknown name. Command, button and modifier names are case-sensitive.
    const Case cases[] = {
        {"fliegen 1", "unbekannter Befehl fliegen"},
        {"Wait 1", "unbekannter Befehl Wait"},
        {"wait", "falsche Anzahl Argumente für wait"},
        {"finish jetzt", "falsche Anzahl Argumente für finish"},
        {"wait_value a b", "falsche Anzahl Argumente für wait_value"},
        {"scene \"offen", "Anführungszeichen nicht geschlossen"},
        {"scene \"a\\\"", "Anführungszeichen nicht geschlossen"},
        {"wait x", "ungültige Zeit"},
        {"wait -1", "ungültige Zeit"},
        {"wait 1,5", "ungültige Zeit"},
        {"move 1 2 x", "ungültige Zeit"},
        {"move 1.5 2 x", "ungültige Koordinate"},
        {"move 1 y", "ungültige Koordinate"},
        {"move_to liste bald", "ungültige Zeit"},
        {"mouse_speed 0", "ungültige Geschwindigkeit"},
        {"click links", "unbekannte Maustaste links"},
        {"mouse_up Left", "unbekannte Maustaste Left"},
        {"wheel 1.5", "ungültige Schrittzahl"},
        {"key ctrl+", "unbekannte Taste ctrl+"},
        {"key Ctrl+a", "unbekannte Taste Ctrl+a"},
        {"key Gibtsnicht", "unbekannte Taste Gibtsnicht"},
        {"type " + std::string(32, 'x'), "Text zu lang"},
        {"wait_window Titel nie", "ungültige Zeit"},
        {"wait_command irgendwas 1", "unbekanntes Kommando irgendwas"},
        {"wait_command irgendwas nie", "ungültige Zeit"},
        {"wait_value a b -2", "ungültige Zeit"},
    };
    // Six lines, of which the comment, the empty one and the one with only spaces give no command
    // but still count. The case's line is thus number 7; a line added here changes the expected
    // prefix.
    const std::string leading = "# Kopf\n\nscene Anfang\r\nwindow \"Tovix\"\n   \nwait 0.5\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DemoPlayer player(nullptr);
        EXPECT_FALSE(player.parseScreenplay(leading + c.line + "\nfinish\n"));
        EXPECT_EQ(player.error, std::string("Zeile 7: ") + c.message);
        // The scene, window and wait commands before the fault were valid, yet none of them may
        // remain.
        EXPECT_TRUE(player.commands.empty());
    }
}

TEST(Screenplay, LinesAreNumberedFromOneAndTheLastNeedsNoNewline)
{
    DemoPlayer player(nullptr);
    ASSERT_TRUE(player.parseScreenplay("scene a\r\n\n# x\nwait 1\nfinish")) << player.error;
    ASSERT_EQ(player.commands.size(), 3u);
    EXPECT_EQ(player.commands[0].line, 1);
    EXPECT_EQ(player.commands[1].line, 4);
    EXPECT_EQ(player.commands[2].line, 5);
    EXPECT_EQ(player.commands[2].id, kScreenplayFinish);
    // A second load replaces the first.
    ASSERT_TRUE(player.parseScreenplay("wait 2\n"));
    // Appending to the first load would give four.
    EXPECT_EQ(player.commands.size(), 1u);
}

TEST(Screenplay, UnreadableFileNamesThePath)
{
    // One player takes all three loads, so a failure must not spoil the next load, nor an earlier
    // success hide a later failure.
    DemoPlayer player(nullptr);
    std::string path = std::string(TOVIX_TEST_DATA) + "/screenplays/fehlt.demo";
    EXPECT_FALSE(player.loadScreenplay(path));
    EXPECT_EQ(player.error, "Drehbuch nicht lesbar: " + path);
    ASSERT_TRUE(player.loadScreenplay(std::string(TOVIX_TEST_DATA) + "/screenplays/rundgang.demo")) << player.error;
    EXPECT_FALSE(player.commands.empty());
    EXPECT_FALSE(player.loadScreenplay(std::string(TOVIX_TEST_DATA) + "/screenplays/fehlerhaft.demo"));
    // The 9 is the place of the faulty line in fehlerhaft.demo; lines added above it there change
    // this number.
    EXPECT_EQ(player.error, "Zeile 9: unbekannte Taste strg+s");
}

TEST(Screenplay, KeyCombinations)
{
    struct Case
    {
        const char* text;
        bool valid;
        SDL_Keycode key;
        Uint16 modifiers;
    };
    // The plus sign is both separator and key: "ctrl++" is ctrl with the plus key, whereas "ctrl+"
    // has no key after the separator and is refused. Modifiers come out as the left-hand bits
    // only.
    const Case cases[] = {
        {"Return", true, SDLK_RETURN, KMOD_NONE},
        {"a", true, SDLK_a, KMOD_NONE},
        {"ctrl+shift+F5", true, SDLK_F5, KMOD_LCTRL | KMOD_LSHIFT},
        {"alt+Down", true, SDLK_DOWN, KMOD_LALT},
        {"+", true, SDLK_PLUS, KMOD_NONE},
        {"ctrl++", true, SDLK_PLUS, KMOD_LCTRL},
        {"ctrl+", false, 0, 0},
        {"Shift+a", false, 0, 0},
        {"ctrl+meta+a", false, 0, 0},
        {"", false, 0, 0},
        {"ctrl+Unbekannt", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SDL_Keycode key = SDLK_UNKNOWN;
        // Starts with all bits set, so that a reader which only adds bits would fail the KMOD_NONE
        // cases.
        Uint16 modifiers = 0xffff;
        ASSERT_EQ(ParseKeyCombination(c.text, key, modifiers), c.valid);
        if (c.valid) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(modifiers, c.modifiers);
        }
    }
}

TEST(Screenplay, NumbersButtonsAndEvents)
{
    struct SecondsCase
    {
        const char* text;
        bool valid;
        double value;
    };
    // "nan", "inf", "0x10" and " 1" are texts that strtod would take; the reader must refuse them.
    for (const SecondsCase& c : {SecondsCase{"1", true, 1}, SecondsCase{"0.5", true, 0.5}, SecondsCase{"+2", true, 2},
                                 SecondsCase{"1e1", true, 10}, SecondsCase{"0", true, 0}, SecondsCase{"-0.1", false, 0},
                                 SecondsCase{"1,5", false, 0}, SecondsCase{"", false, 0}, SecondsCase{" 1", false, 0},
                                 SecondsCase{"1 ", false, 0}, SecondsCase{"nan", false, 0},
                                 SecondsCase{"inf", false, 0}, SecondsCase{"0x10", false, 0}}) {
        SCOPED_TRACE(c.text);
        // Starts at -1 so that the "0" case proves the value was written.
        double value = -1;
        ASSERT_EQ(ParseSeconds(c.text, value), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    struct IntegerCase
    {
        const char* text;
        bool valid;
        int value;
    };
    // One sign at most, then decimal digits only; 99999999999 doesn't fit a 32-bit int and must be
    // refused instead of wrapped.
    for (const IntegerCase& c :
         {IntegerCase{"12", true, 12}, IntegerCase{"-7", true, -7}, IntegerCase{"+7", true, 7},
          IntegerCase{"+", false, 0}, IntegerCase{"+-1", false, 0}, IntegerCase{"1.0", false, 0},
          IntegerCase{"", false, 0}, IntegerCase{"99999999999", false, 0}, IntegerCase{"0x1", false, 0}}) {
        SCOPED_TRACE(c.text);
        int value = 0;
        ASSERT_EQ(ParseScreenplayInteger(c.text, value), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
    uint8_t button = 0;
    // No argument means the left button, as in a bare "click".
    EXPECT_TRUE(ParseMouseButton({}, button));
    EXPECT_EQ(button, SDL_BUTTON_LEFT);
    EXPECT_TRUE(ParseMouseButton({"right"}, button));
    EXPECT_EQ(button, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(ParseMouseButton({"links"}, button));
    int byName = 0;
    int byNumber = 0;
    EXPECT_TRUE(ParseScreenplayEvent("treelist_selected", byName));
    EXPECT_TRUE(ParseScreenplayEvent("1016", byNumber));
    // An event may be given by name or by number, and both must lead to the same id.
    EXPECT_EQ(byName, byNumber);
    EXPECT_TRUE(ParseScreenplayEvent("modal_closed", byName));
    EXPECT_EQ(byName, kCommandModalClosed);
    EXPECT_FALSE(ParseScreenplayEvent("Button", byName));
}

} // namespace
} // namespace zumbra
