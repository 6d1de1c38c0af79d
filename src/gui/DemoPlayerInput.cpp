// What the player does to and learns from the interface: the events it injects for its cursor, keys
// and text, the windows and controls it finds by title and name, the commands it records, the real
// input it filters while playing, and what it writes to the trace, the scene file and the log.
#include "gui/DemoPlayer.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/GuiMenu.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiWindow.h"
#include "gui/Screenplay.h"
#include "gui/X11Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zumbra {

// Resolves windowId afresh on each call instead of keeping a pointer; 0 stands for no window
// selected. The result can be null at any step of the screenplay, so each caller has to test it
// before use.
AppWindow* DemoPlayer::currentWindow() const
{
    return windowId != 0 ? engine->findAppWindow(windowId) : nullptr;
}

// Compares whole titles exactly and yields null when none matches. The full map is walked even
// after a match, because a window with a lower id may still follow.
AppWindow* DemoPlayer::findWindowByTitle(const std::string& title) const
{
    // The map has no order; of several windows with the title the oldest (lowest id) answers.
    AppWindow* found = nullptr;
    for (const auto& [id, window] : engine->windowMap) {
        if (window->title == title && (!found || id < found->id)) {
            found = window;
        }
    }
    return found;
}

// Keeps the cursor and both ends of a running move fixed relative to the current window when that
// window moves, since all of them are held in screen coordinates. If the window goes from 100,100
// to 130,90, everything shifts by +30,-10.
void DemoPlayer::trackWindow()
{
    AppWindow* window = currentWindow();
    if (!window) {
        // Forgetting the id means the next window found only sets a new baseline and is not
        // compared with a position left over from before.
        trackedWindowId = 0;
        return;
    }
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window->sdlWindow.get(), &wx, &wy);
    // Only a window that was already tracked yields a shift. After a switch to another window the
    // difference would be the distance between two windows, not a movement.
    if (window->id == trackedWindowId) {
        auto dx = float(wx - trackedWindowX);
        auto dy = float(wy - trackedWindowY);
        cursorX += dx;
        cursorY += dy;
        moveFromX += dx;
        moveFromY += dy;
        moveToX += dx;
        moveToY += dy;
    }
    trackedWindowId = window->id;
    trackedWindowX = wx;
    trackedWindowY = wy;
}

// Turns the cursor's screen position into coordinates relative to the current window's origin.
// Without a window it returns false and leaves x and y untouched, so callers that ignore the
// result initialise them first.
bool DemoPlayer::relativeCursor(int& x, int& y) const
{
    AppWindow* window = currentWindow();
    if (!window) {
        return false;
    }
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window->sdlWindow.get(), &wx, &wy);
    x = int(std::lround(cursorX)) - wx;
    y = int(std::lround(cursorY)) - wy;
    return true;
}

// Stores the new screen position in any case, but injects a motion event only when the rounded
// position in the window changes. Going from 10.2 to 10.4 rounds to 10 both times and sends
// nothing, while the fraction stays in cursorX.
void DemoPlayer::moveCursorTo(float x, float y)
{
    int oldX = 0;
    int oldY = 0;
    // Has to be read before cursorX and cursorY are overwritten, because xrel and yrel below are
    // the difference between the two rounded positions.
    bool hadPosition = relativeCursor(oldX, oldY);
    cursorX = x;
    cursorY = y;
    int newX = 0;
    int newY = 0;
    if (!hadPosition || !relativeCursor(newX, newY) || (newX == oldX && newY == oldY)) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.state = buttons;
    event.motion.x = newX;
    event.motion.y = newY;
    event.motion.xrel = newX - oldX;
    event.motion.yrel = newY - oldY;
    engine->injectedEvents.push_back(event);
}

// Presses or releases a button at the present cursor position. Without a current window nothing is
// injected, and neither the button mask nor the ring changes.
void DemoPlayer::injectMouseButton(uint8_t button, bool down)
{
    int rx = 0;
    int ry = 0;
    if (!relativeCursor(rx, ry)) {
        return;
    }
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = rx;
    event.button.y = ry;
    engine->injectedEvents.push_back(event);
    // Builds SDL's button mask, which moveCursorTo sends as the motion state so that a move with a
    // held button arrives as a drag. Left is button 1 and gives bit 1; right is button 3 and gives
    // bit 4.
    Uint32 bit = 1u << (button - 1);
    if (down) {
        buttons |= bit;
        // Must equal kClickRingTime in the overlay code: drawOverlay scales the ring's alpha by
        // that constant, and a larger value here would exceed 255 and wrap.
        clickRing = 0.35;
    } else {
        buttons &= ~bit;
    }
}

// Queues a key-down directly followed by its key-up. Modifiers travel only in keysym.mod of both
// events; no separate events for the modifier keys are sent. A combination that cannot be parsed
// injects nothing, though TestArguments already refuses such lines on loading.
void DemoPlayer::injectKey(const std::string& combination)
{
    SDL_Keycode key = SDLK_UNKNOWN;
    Uint16 modifiers = KMOD_NONE;
    if (!ParseKeyCombination(combination, key, modifiers)) {
        return;
    }
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = windowId;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = 0;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = modifiers;
        engine->injectedEvents.push_back(event);
    }
}

// Sends the whole text as one event whose buffer holds 31 bytes plus the terminating zero. Longer
// text is cut here, but a loaded screenplay does not get that far because TestArguments refuses 32
// bytes or more.
void DemoPlayer::injectText(const std::string& text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    size_t length = std::min(text.size(), sizeof(event.text.text) - 1);
    std::copy_n(text.begin(), length, event.text.text);
    event.text.text[length] = '\0';
    engine->injectedEvents.push_back(event);
}

void DemoPlayer::injectWheel(int steps)
{
    int rx = 0;
    int ry = 0;
    relativeCursor(rx, ry);
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowId;
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = rx;
    event.wheel.mouseY = ry;
    engine->injectedEvents.push_back(event);
}

// Tries the complete name first, so a control whose own name contains a dot wins over the split
// into control and item. Otherwise "list.a.b" is cut at the first dot and yields control "list"
// with itemPart "a.b". On a miss it calls fail() itself, so callers only need to give up on null.
GuiObject* DemoPlayer::findControl(const std::string& name, std::string& itemPart)
{
    itemPart.clear();
    AppWindow* window = currentWindow();
    if (!window || !window->root) {
        fail("kein Fenster ausgewählt");
        return nullptr;
    }
    GuiWindow* root = window->root.get();
    if (GuiObject* found = root->findByName(name)) {
        return found;
    }
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        if (GuiObject* found = root->findByName(name.substr(0, dot))) {
            itemPart = name.substr(dot + 1);
            return found;
        }
    }
    fail("Control \"" + name + "\" nicht gefunden");
    return nullptr;
}

// Reads the control's own value when the name had no item part, otherwise the value of that item.
// Each false return has already gone through fail(), here or in findControl, so the caller must
// not report it again.
bool DemoPlayer::getControlValue(const std::string& name, std::string& out)
{
    std::string itemPart;
    GuiObject* object = findControl(name, itemPart);
    if (!object) {
        return false;
    }
    bool hasValue = itemPart.empty() ? object->getValueText(out) : object->getItemValue(itemPart, out);
    if (!hasValue) {
        fail("Control \"" + name + "\" hat keinen Wert");
    }
    return hasValue;
}

// Compares pointers with the root's own popup list, so a child inside an open popup does not count
// as one.
bool DemoPlayer::isOpenPopup(AppWindow* window, GuiObject* object) const
{
    if (!window || !window->root || !object) {
        return false;
    }
    const std::vector<GuiObject*>& popups = window->root->popups;
    return std::find(popups.begin(), popups.end(), object) != popups.end();
}

std::string DemoPlayer::describeObject(AppWindow* window, GuiObject* object) const
{
    if (!object) {
        return "-";
    }
    std::string text = object->className();
    if (!object->name.empty()) {
        text += " \"" + object->name + "\"";
    }
    if (isOpenPopup(window, object)) {
        text += ", offenes Popup";
    }
    return text;
}

// Tests the centre of a rectangle given in window coordinates, to show what a click there would
// reach. Position 10,20 with size 25x10 gives 22,25, as the halves are integer divisions.
std::string DemoPlayer::describeHit(AppWindow* window, const SDL_Rect& rect) const
{
    int centreX = rect.x + rect.w / 2;
    int centreY = rect.y + rect.h / 2;
    std::string text = " (Mitte " + std::to_string(centreX) + "," + std::to_string(centreY) + " ";
    GuiObject* hit = window && window->root ? window->root->hitTest(centreX, centreY) : nullptr;
    if (!hit) {
        return text + "liegt außerhalb des Fensters)";
    }
    return text + "trifft " + describeObject(window, hit) + ")";
}

// Logs the command with the state it meets: frame, window geometry and the object under the
// cursor. Without a window only the line and the command are logged.
void DemoPlayer::traceCommand(const Command& command)
{
    AppWindow* window = currentWindow();
    // What goes into a masked field stays out of the log, whether typed or set by name.
    bool masked = false;
    // Typed text goes to whatever has the focus, so the focused field decides here; a set command
    // names its field in its first argument instead.
    if (command.id == kScreenplayType && window) {
        const auto* field = window->root ? dynamic_cast<const GuiTextCtrl*>(window->root->focus) : nullptr;
        masked = field && field->password;
    } else if (command.id == kScreenplaySet && !command.args.empty() && window && window->root) {
        const auto* field = dynamic_cast<const GuiTextCtrl*>(window->root->findByName(command.args[0]));
        masked = field && field->password;
    }
    std::string text = ScreenplayCommandInfo(command.id).name;
    for (std::size_t i = 0; i < command.args.size(); ++i) {
        // For a typed text each argument is hidden; for a set command the control name at index 0
        // stays readable and only what follows is replaced.
        const bool secret = masked && (command.id == kScreenplayType || i >= 1);
        text += " " + (secret ? std::string("(verdeckt)") : command.args[i]);
    }
    if (!window) {
        SDL_Log("Demo-Trace Zeile %d: %s | kein Fenster", command.line, text.c_str());
        return;
    }
    int wx = 0;
    int wy = 0;
    int ww = 0;
    int wh = 0;
    SDL_GetWindowPosition(window->sdlWindow.get(), &wx, &wy);
    SDL_GetWindowSize(window->sdlWindow.get(), &ww, &wh);
    int rx = 0;
    int ry = 0;
    relativeCursor(rx, ry);
    GuiObject* under = window->root ? window->root->hitTest(rx, ry) : nullptr;
    std::string target = describeObject(window, under);
    SDL_Log("Demo-Trace Zeile %d: %s | Frame %u, %u ms | Fenster %d,%d %dx%d | Cursor %d,%d auf %s", command.line,
            text.c_str(), unsigned(frames), unsigned(lastTicks), wx, wy, ww, wh, rx, ry, target.c_str());
}

// Appends the milliseconds since the start, a tab and the title. With startTicks 1000 and
// lastTicks 3500 the line begins with 2500. A failure is only logged and does not stop the
// screenplay.
void DemoPlayer::appendSceneLine(const std::string& title)
{
    std::FILE* file = std::fopen(scenePath.c_str(), "ab");
    bool written = file && std::fprintf(file, "%u\t%s\n", unsigned(lastTicks - startTicks), title.c_str()) > 0;
    // Output is buffered, so a full disk may show only when closing; the result of fclose
    // therefore counts as part of the write.
    if (file && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        SDL_Log("Demo: Szenendatei %s nicht schreibbar", scenePath.c_str());
    }
}

// Makes one attempt per player. As long as no window of this engine is found it returns without
// setting the flag, so a later call can try again.
void DemoPlayer::reportWindowId()
{
    if (windowIdPath.empty() || windowIdLogged) {
        return;
    }
    AppWindow* window = GuiEngine::mainWindow ? GuiEngine::mainWindow : engine->focusedAppWindow();
    if (!window || !engine->findAppWindow(window->id)) {
        return;
    }
    // Set before the attempt, so that a missing X11 id or a failed write is logged once and not on
    // each call.
    windowIdLogged = true;
    // On X11 the id exists and is what recording tools take; elsewhere there is none to write.
    unsigned long x11Id = 0;
    if (X11WindowId(window->sdlWindow.get(), x11Id)) {
        std::FILE* file = std::fopen(windowIdPath.c_str(), "wb");
        bool written = file && std::fprintf(file, "%lu\n", x11Id) > 0;
        if (file && std::fclose(file) != 0) {
            written = false;
        }
        if (written) {
            return;
        }
    }
    SDL_Log("Demo: X11-Fenster-ID nicht verfügbar (%s)", windowIdPath.c_str());
}

// Notes the command with the name of the part that caused it. A menu or toolbar posts as a whole,
// so controlId is used to find the entry or tool behind it; without a match the source's own name
// stays.
void DemoPlayer::recordCommand(const GuiEvent& event)
{
    if (state != kPlaying) {
        return;
    }
    std::string name = event.source ? event.source->name : std::string();
    if (auto* menu = dynamic_cast<GuiMenu*>(event.source)) {
        for (const auto& entry : menu->items) {
            if (entry && entry->id == event.controlId) {
                name = entry->name;
                break;
            }
        }
    } else if (auto* toolBar = dynamic_cast<GuiToolBar*>(event.source)) {
        for (const GuiToolBar::Tool& tool : toolBar->tools) {
            // Tools with id 0 are skipped and an unnamed tool leaves the toolbar's name in place,
            // whereas a matching menu entry replaces the name even when its own is empty.
            if (tool.id != 0 && tool.id == event.controlId && !tool.name.empty()) {
                name = tool.name;
                break;
            }
        }
    }
    posted.push_back(PostedCommand{event.command, name});
}

// A real key or button press ends the playing and is still passed on to the program. Real motion,
// releases and wheel turns are dropped, since they would mix with the injected mouse events; other
// events pass.
bool DemoPlayer::filterInput(const SDL_Event& event)
{
    if (state != kPlaying) {
        return true;
    }
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
        SDL_Log("Demo durch Benutzereingabe unterbrochen");
        stop(kInterrupted);
        return true;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return false;
    default:
        return true;
    }
}

} // namespace zumbra
