// The words of a screenplay: its commands with their argument counts, the event names that
// "wait_command" understands, and the readers of mouse buttons, key combinations, times and integers
// that loading a screenplay and playing it share. Everything here is pure and locale-independent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zumbra {

enum ScreenplayCommand : int
{
    kScreenplayScene = 0,
    kScreenplayWait = 1,
    kScreenplayWindow = 2,
    kScreenplayMove = 3,
    kScreenplayMoveTo = 4,
    kScreenplayMouseSpeed = 5,
    kScreenplayClick = 6,
    kScreenplayMouseDown = 7,
    kScreenplayMouseUp = 8,
    kScreenplayWheel = 9,
    kScreenplayKey = 10,
    kScreenplayType = 11,
    kScreenplayWaitWindow = 12,
    kScreenplayWaitWindowClosed = 13,
    kScreenplayWaitCommand = 14,
    kScreenplaySet = 15,
    kScreenplayExpect = 16,
    kScreenplayWaitValue = 17,
    kScreenplayFinish = 18,
};

struct ScreenplayCommandSpec
{
    const char* name;
    int minArgs;
    int maxArgs;
};

// The command of that exact (case-sensitive) name; false when there is none.
bool FindScreenplayCommand(const std::string& name, int& id);
const ScreenplayCommandSpec& ScreenplayCommandInfo(int id);

// The command number of a "wait_command" event: a name of the toolkit's commands ("button",
// "treelist_selected", ...) or a base-10 integer.
bool ParseScreenplayEvent(const std::string& event, int& command);

// No argument or "left" gives 1, "middle" 2, "right" 3; anything else fails.
bool ParseMouseButton(const std::vector<std::string>& args, uint8_t& button);
// Lower-case prefixes "ctrl+", "shift+" and "alt+" (left modifiers) before an SDL key name; a "+"
// that ends the text belongs to the key name, so "+" and "ctrl++" name the plus key.
bool ParseKeyCombination(const std::string& text, SDL_Keycode& key, Uint16& modifiers);
// A decimal number >= 0 in the classic locale that fills the whole text.
bool ParseSeconds(const std::string& text, double& value);
// Base 10 with an optional sign, the whole text, in the range of int.
bool ParseScreenplayInteger(const std::string& text, int& value);

// Splits one line into tokens: blanks are space, tab and carriage return; a token that starts with a
// double quote runs to the next unescaped quote (\" gives a quote, \\ stays as two backslashes).
// False with error set when a quote is not closed.
bool TokeniseScreenplayLine(const std::string& line, std::vector<std::string>& tokens, std::string& error);

} // namespace zumbra
