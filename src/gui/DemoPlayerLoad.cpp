// Loading a screenplay: the file is read whole, split into lines and every line tokenised and
// tested against the command table; the first faulty line refuses the whole screenplay.
#include "gui/DemoPlayer.h"

#include "gui/GuiValueText.h"
#include "gui/Screenplay.h"

#include <memory>

namespace zumbra {

namespace {

// The message for a line whose command and argument count are right, or "" when it is valid.
std::string TestArguments(int id, const std::vector<std::string>& args)
{
    // The parsed values are thrown away, as only their validity matters here; the command keeps
    // its arguments as text. Indexing args relies on parseLine having checked the argument count
    // first.
    double seconds = 0;
    int integer = 0;
    switch (id) {
    case kScreenplayWait:
        return ParseSeconds(args[0], seconds) ? "" : "ungültige Zeit";
    case kScreenplayMove:
        if (!ParseScreenplayInteger(args[0], integer) || !ParseScreenplayInteger(args[1], integer)) {
            return "ungültige Koordinate";
        }
        // The duration is optional: with two arguments the line is accepted without looking
        // further, with three the last must be a valid time.
        return args.size() < 3 || ParseSeconds(args[2], seconds) ? "" : "ungültige Zeit";
    case kScreenplayMoveTo:
        return args.size() < 2 || ParseSeconds(args[1], seconds) ? "" : "ungültige Zeit";
    case kScreenplayMouseSpeed: {
        double speed = 0;
        return ParseDouble(args[0], speed) && speed > 0 ? "" : "ungültige Geschwindigkeit";
    }
    case kScreenplayClick:
    case kScreenplayMouseDown:
    case kScreenplayMouseUp: {
        uint8_t button = 0;
        return ParseMouseButton(args, button) ? "" : "unbekannte Maustaste " + args[0];
    }
    case kScreenplayWheel:
        return ParseScreenplayInteger(args[0], integer) ? "" : "ungültige Schrittzahl";
    case kScreenplayKey: {
        SDL_Keycode key = SDLK_UNKNOWN;
        Uint16 modifiers = 0;
        return ParseKeyCombination(args[0], key, modifiers) ? "" : "unbekannte Taste " + args[0];
    }
    case kScreenplayType:
        // The text travels in one SDL text-input event of 32 bytes with its terminating zero.
        return args[0].size() < 32 ? "" : "Text zu lang";
    case kScreenplayWaitWindow:
    case kScreenplayWaitWindowClosed:
    case kScreenplayWaitValue:
        // These waits carry their time as the last argument, whatever comes before it. Only the
        // time is tested, because whether a window or control exists can be known only while
        // playing.
        return ParseSeconds(args.back(), seconds) ? "" : "ungültige Zeit";
    case kScreenplayWaitCommand:
        // The time is tested first, so a line with a bad time and an unknown command reports the
        // time.
        if (!ParseSeconds(args.back(), seconds)) {
            return "ungültige Zeit";
        }
        return ParseScreenplayEvent(args[0], integer) ? "" : "unbekanntes Kommando " + args[0];
    default:
        return "";
    }
}

} // namespace

// Hands the bytes on with their explicit size, so the text does not end at a zero byte. An
// unreadable file also clears the commands of an earlier screenplay, as a faulty line does.
bool DemoPlayer::loadScreenplay(const std::string& path)
{
    size_t size = 0;
    std::unique_ptr<void, decltype(&SDL_free)> data(SDL_LoadFile(path.c_str(), &size), &SDL_free);
    if (!data) {
        commands.clear();
        error = "Drehbuch nicht lesbar: " + path;
        return false;
    }
    return parseScreenplay(std::string(static_cast<const char*>(data.get()), size));
}

// Feeds the text line by line to parseLine, counting from 1 and including blank and comment lines
// so that messages match the file. A last line without a newline is still parsed; after a final
// newline an empty line follows, which parseLine accepts. Empty text is thus a valid screenplay
// without commands.
bool DemoPlayer::parseScreenplay(const std::string& text)
{
    commands.clear();
    error.clear();
    size_t begin = 0;
    int number = 1;
    for (;;) {
        size_t end = text.find('\n', begin);
        std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!parseLine(line, number)) {
            commands.clear();
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        begin = end + 1;
        ++number;
    }
}

// Blank lines and lines whose first token starts with # succeed without adding a command.
// Otherwise the checks run in a fixed order: known command, argument count, then argument
// contents.
bool DemoPlayer::parseLine(const std::string& line, int number)
{
    std::vector<std::string> tokens;
    std::string message;
    if (!TokeniseScreenplayLine(line, tokens, message)) {
        error = "Zeile " + std::to_string(number) + ": " + message;
        return false;
    }
    if (tokens.empty() || tokens[0].starts_with('#')) {
        return true;
    }
    int id = 0;
    if (!FindScreenplayCommand(tokens[0], id)) {
        message = "unbekannter Befehl " + tokens[0];
    } else {
        const ScreenplayCommandSpec& spec = ScreenplayCommandInfo(id);
        // The command word is not an argument: three tokens give a count of 2. TestArguments may
        // run only after this range check, because it indexes args directly.
        int count = int(tokens.size()) - 1;
        if (count < spec.minArgs || count > spec.maxArgs) {
            message = "falsche Anzahl Argumente für " + tokens[0];
        } else {
            message = TestArguments(id, std::vector<std::string>(tokens.begin() + 1, tokens.end()));
        }
    }
    // An empty message means the line is valid; the three checks above share this one exit for
    // their errors.
    if (!message.empty()) {
        error = "Zeile " + std::to_string(number) + ": " + message;
        return false;
    }
    commands.push_back(Command{id, std::vector<std::string>(tokens.begin() + 1, tokens.end()), number});
    return true;
}

} // namespace zumbra
