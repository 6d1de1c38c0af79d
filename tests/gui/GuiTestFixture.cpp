// The toolkit test engine and fixture.
#include "gui/GuiTestFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace zumbra::test {

// Runs toolkit tests against a real engine and window, with input made up by the test. The
// fixture's helpers build SDL events and queue them, pump() runs engine turns until the queue is
// empty, and dispatch() records commands and routes the rest to the modal dialog or the window's
// root. Tests then look at the recorded commands, the close events, the frame counters or what a
// ProbeObject received. SetUp() has to load the font before it makes the engine, and the engine
// before the window.
TestEngine::TestEngine()
{
    // Tests run turns back to back; the frame pacing only slows them down.
    framesPerSecond = 1000;
    // Points at a member, which is destroyed before the base class part; the destructor therefore
    // clears the pointer first.
    demoPlayer = &realInput;
}

std::vector<RecordedCommand> TestEngine::commandsOf(int command) const
{
    std::vector<RecordedCommand> found;
    for (const RecordedCommand& recorded : commands) {
        if (recorded.command == command) {
            found.push_back(recorded);
        }
    }
    return found;
}

// The order matters: the intercept can stop an event before it is recorded, commands are recorded
// before they are acted on and never reach a root's handleEvent(), and only then do SDL events
// meet the modal filter.
void TestEngine::dispatch(AppWindow* window, GuiEvent* event)
{
    if (intercept && intercept(window, event)) {
        return;
    }
    if (event->kind == kEventCommand) {
        commands.push_back(
            RecordedCommand{event->windowId, event->command, event->controlId, event->value, event->source});
        if (event->command == kCommandModalClosed) {
            // Only notes the window's id for the engine, so the window is not destroyed here in
            // the middle of a dispatch.
            pendingCloses.push_back(unsigned(event->windowId));
            return;
        }
        // Only buttons in the modal dialog's own window answer it; a button command from another
        // window is just recorded.
        if (modalDialog && window->root.get() == static_cast<GuiWindow*>(modalDialog) &&
            event->command == kCommandButton) {
            if (event->controlId == kResultOk) {
                modalDialog->onOk();
            } else if (event->controlId == 0) {
                modalDialog->onCancel();
            } else {
                modalDialog->onCommand(event);
            }
        }
        return;
    }
    // An event that is not a command must carry an SDL event, as it is read from here on.
    const SDL_Event& sdl = *event->sdl;
    // Recorded ahead of the modal filter, so a close event for the main window is counted even
    // while a dialog keeps it from the root. Subtype NONE counts only while closeRequested is set.
    if (sdl.type == SDL_WINDOWEVENT &&
        (sdl.window.event == SDL_WINDOWEVENT_CLOSE || (sdl.window.event == SDL_WINDOWEVENT_NONE && closeRequested))) {
        closeEvents.push_back(window->id);
    }
    if (modalDialog) {
        if (window->root.get() != static_cast<GuiWindow*>(modalDialog)) {
            return;
        }
        // When enterPressesFocus() is true, Enter falls through to the root below, which lets the
        // focused button take it. Escape has no such exception.
        if (sdl.type == SDL_KEYDOWN && sdl.key.keysym.sym == SDLK_RETURN && !modalDialog->enterPressesFocus()) {
            modalDialog->onOk();
            return;
        }
        if (sdl.type == SDL_KEYDOWN && sdl.key.keysym.sym == SDLK_ESCAPE) {
            modalDialog->onCancel();
            return;
        }
    }
    if (window->root) {
        window->root->handleEvent(event);
    }
}

void TestEngine::render(AppWindow* window)
{
    ++renderCount;
    if (!window->root) {
        return;
    }
    // The tick runs before the redraw question, so it also runs in turns that draw nothing.
    // renderCount counts those turns too, drawnFrames only the real frames.
    window->root->tick(SDL_GetTicks());
    if (!needsRedraw()) {
        return;
    }
    ++drawnFrames;
    SDL_Renderer* renderer = window->renderer.get();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    window->root->draw(renderer);
    SDL_RenderPresent(renderer);
}

ProbeObject::ProbeObject(int id, int x, int y, int w, int h)
    : GuiObject(nullptr, id, x, y, w, h, SDL_Color{255, 255, 255, 255})
{
}

ProbeObject::~ProbeObject()
{
    // The flag belongs to the test and must outlive the probe.
    if (deleted) {
        *deleted = true;
    }
}

void ProbeObject::handleEvent(GuiEvent* event)
{
    if (event->sdl) {
        received.push_back(Received{event->sdl->type, event->localX, event->localY, event->target, event->targetId});
    }
}

void ProbeObject::mouseEntered(int, int)
{
    ++enteredCount;
}

std::vector<Uint32> ProbeObject::types() const
{
    std::vector<Uint32> found;
    for (const Received& entry : received) {
        if (entry.type != SDL_WINDOWEVENT) {
            found.push_back(entry.type);
        }
    }
    return found;
}

// Reads each file once and keeps it for the whole run. Map entries do not move, so the returned
// reference stays valid when other fonts are added. A missing file gives an empty vector, which is
// kept as well, so a later call does not try again.
const std::vector<unsigned char>& FontData(const std::string& fileName)
{
    static std::map<std::string, std::vector<unsigned char>> fonts;
    auto found = fonts.find(fileName);
    if (found != fonts.end()) {
        return found->second;
    }
    std::ifstream file(std::string(TOVIX_BUILD_DIR) + "/data/fonts/" + fileName, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return fonts.emplace(fileName, std::move(bytes)).first->second;
}

// A failed assertion here skips the test body, but TearDown() still runs and copes with an engine
// that was never made. The video driver has to be chosen before the engine and window exist.
void GuiTest::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    // The software renderer draws the same everywhere and loads no GL driver, whose libraries leak and
    // are unloaded before the leak check could tell them from ours.
    setenv("WINEUSERNAME", "tovix-test", 1);
    const std::vector<unsigned char>& font = FontData("Vera.ttf");
    ASSERT_FALSE(font.empty()) << "data/fonts/Vera.ttf fehlt im Build-Ordner";
    GuiEngine::setUiFontData(font.data(), font.size());
    engine = std::make_unique<TestEngine>();
    ASSERT_NE(GuiEngine::uiFont, nullptr);
    mainWindow = engine->createWindow("Tovix-Test", int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), 640, 480,
                                      SDL_WINDOW_SHOWN, SDL_Color{200, 200, 200, 255});
    ASSERT_NE(mainWindow, nullptr) << SDL_GetError();
    GuiEngine::mainWindow = mainWindow;
    engine->redrawOnDemand = true;
    // The new window's own events (shown, exposed, focus) settle before the test starts.
    pump(5);
}

void GuiTest::TearDown()
{
    // The engine goes first, while the font data it was set up with is still in place.
    engine.reset();
    GuiEngine::setUiFontData(nullptr, 0);
    unsetenv("WINEUSERNAME");
}

GuiWindow* GuiTest::root(AppWindow* window) const
{
    return (window ? window : mainWindow)->root.get();
}

void GuiTest::inject(const SDL_Event& event)
{
    engine->injectedEvents.push_back(event);
}

// Runs turns until the injected events are used up, then extraTurns more, so that work the last
// event left behind gets a turn as well. With nothing queued, pump(5) is just five turns.
void GuiTest::pump(int extraTurns)
{
    while (!engine->injectedEvents.empty()) {
        engine->runTurn();
    }
    for (int i = 0; i < extraTurns; ++i) {
        engine->runTurn();
    }
}

SDL_Event GuiTest::mouseButton(Uint32 type, int x, int y, Uint8 button, AppWindow* window) const
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = (window ? window : mainWindow)->id;
    event.button.button = button;
    // Any type other than SDL_MOUSEBUTTONDOWN counts as released.
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event GuiTest::mouseMotion(int x, int y, AppWindow* window) const
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = (window ? window : mainWindow)->id;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// Fills in the scancode that the current layout has for the key. This is the key press alone: no
// text input and no key-up go with it.
SDL_Event GuiTest::keyDown(SDL_Keycode key, Uint16 mod, AppWindow* window) const
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = (window ? window : mainWindow)->id;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event GuiTest::wheel(int x, int y, int steps, AppWindow* window) const
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = (window ? window : mainWindow)->id;
    event.wheel.y = steps;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    return event;
}

// Pumps before it returns, so a test can look at the state between press and release; click()
// queues both events before the loop runs.
void GuiTest::press(int x, int y, Uint8 button, AppWindow* window)
{
    inject(mouseButton(SDL_MOUSEBUTTONDOWN, x, y, button, window));
    pump();
}

void GuiTest::release(int x, int y, Uint8 button, AppWindow* window)
{
    inject(mouseButton(SDL_MOUSEBUTTONUP, x, y, button, window));
    pump();
}

void GuiTest::click(int x, int y, Uint8 button, AppWindow* window)
{
    inject(mouseButton(SDL_MOUSEBUTTONDOWN, x, y, button, window));
    inject(mouseButton(SDL_MOUSEBUTTONUP, x, y, button, window));
    pump();
}

void GuiTest::move(int x, int y, AppWindow* window)
{
    inject(mouseMotion(x, y, window));
    pump();
}

void GuiTest::key(SDL_Keycode keyCode, Uint16 mod, AppWindow* window)
{
    inject(keyDown(keyCode, mod, window));
    pump();
}

} // namespace zumbra::test
