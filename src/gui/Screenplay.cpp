// Screenplay vocabulary: command table, event names, value readers and the line tokeniser.
#include "gui/Screenplay.h"

#include "gui/GuiEvent.h"
#include "gui/GuiValueText.h"

#include <charconv>
#include <iterator>

namespace zumbra {

namespace {

// A row's position is the command's id: FindScreenplayCommand returns the index and
// ScreenplayCommandInfo indexes with it. Read pair by pair, left to right, the rows must keep the
// order of ScreenplayCommand; "click" is at index 6, which is kScreenplayClick. A row inserted or
// moved without its enumerator shifts the ids after it.
const ScreenplayCommandSpec kCommands[] = {
    {"scene", 1, 1},        {"wait", 1, 1},
    {"window", 1, 1},       {"move", 2, 3},
    {"move_to", 1, 2},      {"mouse_speed", 1, 1},
    {"click", 0, 1},        {"mouse_down", 0, 1},
    {"mouse_up", 0, 1},     {"wheel", 1, 1},
    {"key", 1, 1},          {"type", 1, 1},
    {"wait_window", 2, 2},  {"wait_window_closed", 2, 2},
    {"wait_command", 2, 3}, {"set", 2, 2},
    {"expect", 2, 2},       {"wait_value", 3, 3},
    {"finish", 0, 0},
};

struct EventName
{
    const char* name;
    int command;
};

// Matched by exact spelling. An event without a row here can still be given by its number.
const EventName kEvents[] = {
    {"button", kCommandButton},
    {"menu", kCommandMenu},
    {"image_panel", kCommandImagePanel},
    {"combobox_changed", kCommandComboBoxChanged},
    {"slider_changed", kCommandSliderChanged},
    {"context_menu", kCommandContextMenu},
    {"modal_closed", kCommandModalClosed},
    {"propertygrid_changed", kCommandPropertyGridChanged},
    {"treelist_selected", kCommandTreeListSelected},
    {"treelist_expanded", kCommandTreeListExpanded},
    {"notebook_close", kCommandNotebookClose},
    {"treelist_sorted", kCommandTreeListSorted},
    {"treelist_column_resized", kCommandTreeListColumnResized},
};

// The carriage return counts as blank so that a line from a CRLF text leaves no stray "\r" on its
// last token. A line feed does not count and would become part of a token.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

bool FindScreenplayCommand(const std::string& name, int& id)
{
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        if (name == kCommands[i].name) {
            id = int(i);
            return true;
        }
    }
    return false;
}

const ScreenplayCommandSpec& ScreenplayCommandInfo(int id)
{
    // An id outside the table gets this entry instead of an out-of-range read. It is static
    // because the function returns a reference.
    static const ScreenplayCommandSpec kUnknown{"?", 0, 0};
    return id >= 0 && id < int(std::size(kCommands)) ? kCommands[id] : kUnknown;
}

bool ParseScreenplayEvent(const std::string& event, int& command)
{
    for (const EventName& entry : kEvents) {
        if (event == entry.name) {
            command = entry.command;
            return true;
        }
    }
    // Text that matches no name is tried as a number: "+7" gives 7, while "Button" fails both
    // ways.
    return ParseScreenplayInteger(event, command);
}

bool ParseMouseButton(const std::vector<std::string>& args, uint8_t& button)
{
    // Looks at the first argument alone; how many are allowed is stated in the command table.
    if (args.empty() || args[0] == "left") {
        button = SDL_BUTTON_LEFT;
    } else if (args[0] == "middle") {
        button = SDL_BUTTON_MIDDLE;
    } else if (args[0] == "right") {
        button = SDL_BUTTON_RIGHT;
    } else {
        return false;
    }
    return true;
}

bool ParseKeyCombination(const std::string& text, SDL_Keycode& key, Uint16& modifiers)
{
    Uint16 collected = KMOD_NONE;
    std::string rest = text;
    for (;;) {
        size_t plus = rest.find('+');
        // A plus at the very end is no separator. "ctrl++" loses "ctrl+" in the first pass, and
        // the remaining "+" stops the loop and is looked up as the key.
        if (plus == std::string::npos || plus + 1 == rest.size()) {
            break;
        }
        std::string prefix = rest.substr(0, plus);
        if (prefix == "ctrl") {
            collected |= KMOD_LCTRL;
        } else if (prefix == "shift") {
            collected |= KMOD_LSHIFT;
        } else if (prefix == "alt") {
            collected |= KMOD_LALT;
        } else {
            return false;
        }
        rest.erase(0, plus + 1);
    }
    // SDL ignores the case of key names, so "A" and "a" are the same key and a capital needs
    // "shift+".
    SDL_Keycode found = SDL_GetKeyFromName(rest.c_str());
    if (found == SDLK_UNKNOWN) {
        return false;
    }
    // The outputs are written only once the whole text has been accepted, so a failure leaves the
    // caller's values as they were.
    key = found;
    modifiers = collected;
    return true;
}

bool ParseSeconds(const std::string& text, double& value)
{
    double parsed = 0;
    // Written as a negated comparison so that NaN is refused too; "parsed < 0" would let it
    // through.
    if (!ParseDouble(text, parsed) || !(parsed >= 0)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseScreenplayInteger(const std::string& text, int& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a minus but not a plus; a plus followed by another sign stays invalid.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') {
        // "+5" is read as "5". A lone "+" is not skipped and fails below, as does "++5", where the
        // second plus remains.
        ++begin;
    }
    int parsed = 0;
    auto [stop, failure] = std::from_chars(begin, end, parsed, 10);
    // Reaching the end is required because from_chars stops quietly at the first foreign
    // character: "12x" would otherwise give 12. A number beyond int, such as 3000000000, comes
    // back as a failure.
    if (failure != std::errc() || stop != end || begin == end) {
        return false;
    }
    value = parsed;
    return true;
}

// On failure, tokens still holds those completed before the open quote.
bool TokeniseScreenplayLine(const std::string& line, std::vector<std::string>& tokens, std::string& error)
{
    tokens.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        std::string token;
        // A quote is special only at the start of a token: a"b c" splits into a"b and c". Text
        // directly after a closing quote starts a new token, without a blank between.
        if (line[i] != '"') {
            while (i < line.size() && !IsBlank(line[i])) {
                token += line[i++];
            }
            tokens.push_back(std::move(token));
            continue;
        }
        ++i;
        bool closed = false;
        while (i < line.size()) {
            char c = line[i];
            if (c == '"') {
                ++i;
                closed = true;
                break;
            }
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
                token += '"';
                i += 2;
            } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
                token += "\\\\";
                i += 2;
            } else {
                token += c;
                ++i;
            }
        }
        if (!closed) {
            error = "Anführungszeichen nicht geschlossen";
            return false;
        }
        // Pushed even when empty, so "" counts as an argument, whereas a blank line yields no
        // tokens.
        tokens.push_back(std::move(token));
    }
    return true;
}

} // namespace zumbra
