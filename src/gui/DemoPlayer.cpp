// The player's frame step: starting behind the start gate, running commands in order (several in one
// frame until one lasts, waits or leaves events queued), advancing moves, clicks and waits on a clock
// that moves at most 50 ms per frame, and ending by finishing, failing or the user's interruption.
#include "gui/DemoPlayer.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/Screenplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zumbra {

namespace {

// Plays a list of commands as if a user worked the program. Each frame tick either starts the
// command at pc through execute or carries the active one on through advance; done moves to the
// next, while fail and stop end the play. The commands share the cursor position, the chosen
// window, the held buttons and the list of posted commands that a later wait searches. State
// decides everything: tick does nothing more once it has left kPlaying.
constexpr double kMaxFrameStep = 0.05;
constexpr double kClickHold = 0.12;
constexpr double kMinMoveTime = 0.5;
constexpr double kMaxMoveTime = 2.0;
constexpr double kProgressTolerance = 1e-9;

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool FileReadable(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    std::fclose(file);
    return true;
}

double Seconds(const std::string& text)
{
    double value = 0;
    ParseSeconds(text, value);
    return value;
}

// Injected events go before the system's, so a screenplay that never pauses would starve the program of
// its own window events: they would pile up in SDL's and Xlib's queues for as long as it plays. A
// command therefore starts only once the program has taken them, as a user's next action comes after
// the windows have settled. The poll sentinel SDL leaves behind is no event of the program's.
bool SystemEventsWaiting()
{
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) || SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT);
}

} // namespace

// The settings are read from the environment once, here; an unset path is empty and turns its
// feature off. Tracing needs only that its variable exists, even with an empty value.
DemoPlayer::DemoPlayer(GuiEngine* engine)
    : engine(engine), trace(std::getenv("GUI_DEMO_TRACE") != nullptr), scenePath(EnvironmentText("GUI_DEMO_SCENES")),
      startGatePath(EnvironmentText("GUI_DEMO_START_GATE")), windowIdPath(EnvironmentText("GUI_DEMO_WINDOW_ID_FILE")),
      shotFolder(EnvironmentText("GUI_DEMO_SHOTS"))
{
}

DemoPlayer::~DemoPlayer()
{
    // Normally the engine has closed the font already; a player that goes first must not leak it.
    if (captionFont && TTF_WasInit()) {
        // SDL_ttf must still be running for this, as a font cannot be closed after the library has
        // shut down.
        closeCaptionFont();
    }
}

int DemoPlayer::playerState() const
{
    return state;
}

// Returns false while the gate file cannot be read; tick then tries again in the next frame. The
// window id is reported before the gate is checked, so also on attempts that end at the gate.
bool DemoPlayer::start(Uint32 now)
{
    reportWindowId();
    if (!startGatePath.empty() && !FileReadable(startGatePath)) {
        return false;
    }
    state = kPlaying;
    startTicks = now;
    // Time spent at the gate does not count: tick goes on with the same now, so its first step is
    // 0.
    lastTicks = now;
    if (!scenePath.empty()) {
        // Opening for writing empties the file of an earlier run. A failure is only logged and the
        // play goes on.
        std::FILE* file = std::fopen(scenePath.c_str(), "wb");
        if (!file || std::fclose(file) != 0) {
            SDL_Log("Demo: Szenendatei %s nicht schreibbar", scenePath.c_str());
        }
    }
    AppWindow* first = GuiEngine::mainWindow ? GuiEngine::mainWindow : engine->focusedAppWindow();
    if (first && engine->findAppWindow(first->id)) {
        windowId = first->id;
        int wx = 0;
        int wy = 0;
        int ww = 0;
        int wh = 0;
        SDL_GetWindowPosition(first->sdlWindow.get(), &wx, &wy);
        SDL_GetWindowSize(first->sdlWindow.get(), &ww, &wh);
        // The played cursor starts in the window's middle, in screen coordinates: a window at 100,
        // 50 of 800 by 600 gives 500, 350.
        cursorX = float(wx) + float(ww) / 2.0f;
        cursorY = float(wy) + float(wh) / 2.0f;
    }
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void DemoPlayer::tick(Uint32 now)
{
    if (state == kWaiting && !start(now)) {
        return;
    }
    if (state != kPlaying) {
        return;
    }
    trackWindow();
    // The unsigned difference stays right when the tick counter wraps. A frame of 400 ms counts as
    // 0.05 s and the rest is dropped, so a hitch slows a move down instead of making it jump.
    double step = std::min(double(now - lastTicks) / 1000.0, kMaxFrameStep);
    lastTicks = now;
    ++frames;
    clickRing = std::max(0.0, clickRing - step);
    // Only a command already running gets this frame's time; one started below begins at 0.
    if (stepActive) {
        elapsed += step;
    }
    // Each pass starts a command or advances the active one. A command that execute leaves active
    // is advanced in the same frame with progress near 0, or 1 when it has no duration, so a wait
    // whose condition already holds costs no frame.
    for (;;) {
        if (!stepActive) {
            if (!engine->injectedEvents.empty() || SystemEventsWaiting()) {
                return;
            }
            if (pc >= commands.size()) {
                endOfScreenplay();
                return;
            }
            stepActive = true;
            elapsed = 0;
            execute(commands[pc]);
        } else {
            if (pc >= commands.size()) {
                endOfScreenplay();
                return;
            }
            // Sums of frame steps fall a hair short of round durations (ten times 0.05 is below 0.5);
            // that hair must not cost a whole frame.
            double progress = duration <= 0 ? 1.0 : elapsed / duration;
            if (progress > 1.0 - kProgressTolerance) {
                progress = 1.0;
            }
            if (!advance(commands[pc], progress)) {
                return;
            }
            done();
        }
        // A command that fails in execute leaves stepActive set; without this check the loop would
        // go on to advance it after the player has stopped.
        if (state != kPlaying) {
            return;
        }
    }
}

// The state stays kPlaying until the picture is done, so tick comes back here in later frames.
void DemoPlayer::endOfScreenplay()
{
    // The last scene's picture first; the program keeps running either way.
    if (askSceneShot() || !sceneShotDone()) {
        return;
    }
    stop(kFinished);
}

void DemoPlayer::done()
{
    stepActive = false;
    ++pc;
}

// Starts a command, which then goes one of three ways: done at once, left active with a duration
// for advance to measure, or failed. The duration is reset first, so a command that sets none
// counts as over at its first advance.
void DemoPlayer::execute(const Command& command)
{
    if (trace) {
        traceCommand(command);
    }
    duration = 0;
    const std::vector<std::string>& args = command.args;
    switch (command.id) {
    case kScreenplayScene:
        SDL_Log("Demo-Szene: %s", args[0].c_str());
        if (!scenePath.empty()) {
            appendSceneLine(args[0]);
        } else {
            caption = args[0];
            captionStart = lastTicks;
        }
        // The picture of the scene that ends is taken before anything of the next one happens.
        if (!askSceneShot()) {
            done();
        }
        // Set only after the picture was asked for, so that the request still falls under the
        // scene that ends.
        shotScene = args[0];
        break;
    case kScreenplayWait:
        // Speed shortens waits: at speed 2 a wait of 3 seconds lasts 1.5.
        duration = Seconds(args[0]) / speed;
        break;
    case kScreenplayWindow:
        if (AppWindow* window = findWindowByTitle(args[0])) {
            windowId = window->id;
            trackWindow();
            done();
        } else {
            fail("Fenster \"" + args[0] + "\" nicht gefunden");
        }
        break;
    case kScreenplayMove:
    case kScreenplayMoveTo:
        executeMove(command);
        break;
    case kScreenplayMouseSpeed:
        mouseSpeed = Seconds(args[0]);
        done();
        break;
    case kScreenplayClick: {
        uint8_t button = SDL_BUTTON_LEFT;
        ParseMouseButton(args, button);
        // Forgets commands posted earlier, so that a following wait for a command is met only by
        // what comes after this press. The release is injected by advance once the hold time is
        // over.
        posted.clear();
        injectMouseButton(button, true);
        duration = kClickHold / speed;
        break;
    }
    case kScreenplayMouseDown:
    case kScreenplayMouseUp: {
        uint8_t button = SDL_BUTTON_LEFT;
        ParseMouseButton(args, button);
        bool down = command.id == kScreenplayMouseDown;
        // Only the press clears the list. What the program posts between press and release must
        // still be there for a wait after the release.
        if (down) {
            posted.clear();
        }
        injectMouseButton(button, down);
        done();
        break;
    }
    case kScreenplayWheel: {
        int steps = 0;
        int rx = 0;
        int ry = 0;
        if (!relativeCursor(rx, ry)) {
            fail("kein Fenster ausgewählt");
            break;
        }
        ParseScreenplayInteger(args[0], steps);
        posted.clear();
        injectWheel(steps);
        done();
        break;
    }
    case kScreenplayKey:
        posted.clear();
        injectKey(args[0]);
        done();
        break;
    case kScreenplayType:
        injectText(args[0]);
        posted.clear();
        done();
        break;
    case kScreenplaySet:
        executeSet(command);
        break;
    case kScreenplayExpect: {
        std::string value;
        if (!getControlValue(args[0], value)) {
            break;
        }
        if (value == args[1]) {
            done();
        } else {
            fail("\"" + args[0] + "\" hat \"" + value + "\" statt \"" + args[1] + "\"");
        }
        break;
    }
    // Nothing is checked here; these commands only set their time-out, which is their last
    // argument, and advance looks at the condition.
    case kScreenplayWaitWindow:
    case kScreenplayWaitWindowClosed:
    case kScreenplayWaitCommand:
    case kScreenplayWaitValue:
        // Time-outs are real time: a faster demonstration must not give the program less time.
        duration = Seconds(args.back());
        break;
    case kScreenplayFinish:
        // With a picture still pending, stopping and closing are left to advance.
        if (!askSceneShot()) {
            stop(kFinished);
            engine->closeRequested = true;
        }
        break;
    default:
        done();
        break;
    }
}

// Works out start, end and duration of a cursor move in screen coordinates; advance does the
// moving. A plain move is relative to the window's position: 20, 30 in a window at 100, 50 leads
// to 120, 80.
void DemoPlayer::executeMove(const Command& command)
{
    AppWindow* window = currentWindow();
    if (!window) {
        fail("kein Fenster ausgewählt");
        return;
    }
    trackWindow();
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window->sdlWindow.get(), &wx, &wy);
    const std::vector<std::string>& args = command.args;
    float targetX = 0;
    float targetY = 0;
    std::string explicitTime;
    if (command.id == kScreenplayMove) {
        int dx = 0;
        int dy = 0;
        ParseScreenplayInteger(args[0], dx);
        ParseScreenplayInteger(args[1], dy);
        targetX = float(wx + dx);
        targetY = float(wy + dy);
        if (args.size() > 2) {
            explicitTime = args[2];
        }
    } else {
        const std::string& name = args[0];
        GuiWindow* root = window->root.get();
        GuiObject* holder = root ? root->findByName(name) : nullptr;
        SDL_Rect area{0, 0, 0, 0};
        // An object with that name wins; otherwise findDemoTarget may supply both the holder and
        // the area within it.
        if (holder) {
            area = holder->rect();
        } else if (!root || !root->findDemoTarget(name, &holder, &area) || !holder) {
            fail("Control \"" + name + "\" nicht gefunden");
            return;
        }
        GuiWindow::VisibleRect visible;
        // The cursor aims at the middle of the visible part, not of the whole area, so a
        // half-hidden control is still hit where it shows.
        if (!root->clipToVisible(holder, area, visible)) {
            fail("Control \"" + name + "\" nicht erreichbar" + describeHit(window, area));
            return;
        }
        targetX = float(wx + visible.centreX);
        targetY = float(wy + visible.centreY);
        if (args.size() > 1) {
            explicitTime = args[1];
        }
    }
    // Both ends are kept fixed, because advance computes each position from them and not from the
    // previous frame's.
    moveFromX = cursorX;
    moveFromY = cursorY;
    moveToX = targetX;
    moveToY = targetY;
    double seconds = 0;
    if (!explicitTime.empty()) {
        seconds = Seconds(explicitTime);
    } else {
        double distance = std::hypot(double(moveToX - moveFromX), double(moveToY - moveFromY));
        // At a mouse speed of 400, 100 pixels would take 0.25 s and are raised to 0.5, while 1200
        // would take 3 s and are cut to 2. A time given in the command is not clamped.
        seconds = std::clamp(distance / mouseSpeed, kMinMoveTime, kMaxMoveTime);
    }
    duration = seconds / speed;
}

void DemoPlayer::executeSet(const Command& command)
{
    const std::string& control = command.args[0];
    const std::string& value = command.args[1];
    std::string current;
    // A control without a value is refused before anything is set.
    if (!getControlValue(control, current)) {
        return;
    }
    std::string itemPart;
    GuiObject* object = findControl(control, itemPart);
    if (!object) {
        return;
    }
    // Cleared before the value is set, so that commands posted by the change itself remain for a
    // following wait.
    posted.clear();
    bool accepted = itemPart.empty() ? object->setValueText(value) : object->setItemValue(itemPart, value);
    if (accepted) {
        done();
    } else {
        fail("ungültiger Wert \"" + value + "\" für Control \"" + control + "\"");
    }
}

// Returns true when the command is over, upon which tick calls done. False means that it is still
// running or that the player has just been stopped, so pc stays on the command.
bool DemoPlayer::advance(const Command& command, double progress)
{
    const std::vector<std::string>& args = command.args;
    bool over = progress >= 1.0;
    switch (command.id) {
    case kScreenplayWait:
        return over;
    case kScreenplayMove:
    case kScreenplayMoveTo: {
        // Starts and ends slowly: a quarter of the time covers about 0.16 of the way, half the
        // time exactly half, and progress 1 lands on the target.
        double eased = progress * progress * (3.0 - 2.0 * progress);
        moveCursorTo(float(moveFromX + (moveToX - moveFromX) * eased),
                     float(moveFromY + (moveToY - moveFromY) * eased));
        return over;
    }
    case kScreenplayClick:
        if (over) {
            uint8_t button = SDL_BUTTON_LEFT;
            ParseMouseButton(args, button);
            injectMouseButton(button, false);
        }
        return over;
    case kScreenplayWaitWindow:
    case kScreenplayWaitWindowClosed: {
        bool opening = command.id == kScreenplayWaitWindow;
        // The condition is tested before the time-out, so a window that appears in the very last
        // frame still counts.
        if ((findWindowByTitle(args[0]) != nullptr) == opening) {
            return true;
        }
        if (over) {
            // Which titles there were tells a failed run's reader what happened instead.
            std::string titles;
            for (const auto& [id, window] : engine->windowMap) {
                titles += (titles.empty() ? "\"" : ", \"") + window->title + "\"";
            }
            SDL_Log("Demo: offene Fenster: %s", titles.c_str());
            fail(std::string("Zeitüberschreitung bei ") + (opening ? "Öffnen" : "Schließen") + " von Fenster \"" +
                 args[0] + "\"");
        }
        return false;
    }
    case kScreenplayWaitCommand: {
        int wanted = 0;
        ParseScreenplayEvent(args[0], wanted);
        // Three arguments are event, name and time-out; with two, the event alone has to match.
        bool named = args.size() == 3;
        bool seen = std::any_of(posted.begin(), posted.end(), [&](const PostedCommand& entry) {
            return entry.command == wanted && (!named || entry.name == args[1]);
        });
        if (seen) {
            return true;
        }
        if (over) {
            fail("Zeitüberschreitung beim Warten auf Kommando " + args[0]);
        }
        return false;
    }
    case kScreenplayWaitValue: {
        std::string value;
        if (!getControlValue(args[0], value)) {
            return false;
        }
        if (value == args[1]) {
            return true;
        }
        if (over) {
            fail("Zeitüberschreitung: \"" + args[0] + "\" hat \"" + value + "\" statt \"" + args[1] + "\"");
        }
        return false;
    }
    case kScreenplayScene:
        return sceneShotDone();
    case kScreenplayFinish:
        if (sceneShotDone()) {
            stop(kFinished);
            engine->closeRequested = true;
        }
        return false;
    default:
        return true;
    }
}

// Ends the play for success and failure alike. Buttons still held are released first, or the
// program would be left in the middle of a drag; bit 0 of the mask is the left button, bit 1 the
// middle and bit 2 the right. The system cursor hidden by start comes back.
void DemoPlayer::stop(int newState)
{
    for (uint8_t button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_RIGHT; ++button) {
        if (buttons & (1u << (button - 1))) {
            injectMouseButton(button, false);
        }
    }
    state = newState;
    caption.clear();
    closeCaptionFont();
    SDL_ShowCursor(SDL_ENABLE);
}

// Ties the message to the line of the command at pc, or to 0 past the last one. Unlike a
// screenplay that simply runs out, a failure also asks the program to close.
void DemoPlayer::fail(const std::string& message)
{
    int line = pc < commands.size() ? commands[pc].line : 0;
    error = "Zeile " + std::to_string(line) + ": " + message;
    SDL_Log("Demo-Fehler in %s", error.c_str());
    stop(kFailed);
    engine->closeRequested = true;
}

} // namespace zumbra
