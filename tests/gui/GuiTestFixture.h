// A test engine and fixture for toolkit tests: real windows with the software renderer (on Xvfb, or
// SDL's offscreen driver when there is no display), the dialog routing an application does, recorded
// commands, and helpers that inject SDL events and run the engine's loop until they have been handled.
#pragma once

#include "gui/AppWindow.h"
#include "gui/GuiDialog.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/RealInputFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zumbra::test {

struct RecordedCommand
{
    int windowId = 0;
    int command = 0;
    int controlId = 0;
    int64_t value = 0;
    GuiObject* source = nullptr;
};

// Routes events as the application does: kind-0 events to the root of their window; while a dialog is
// modal only its window's events count, Enter and Escape go to onOk and onCancel, its buttons with
// id 1 and 0 to onOk and onCancel, other buttons to onCommand; command 9999 closes the dialog's window.
class TestEngine : public GuiEngine
{
public:
    TestEngine();
    // The filter goes before the engine's destructor would call it.
    ~TestEngine() override { demoPlayer = nullptr; }

    void dispatch(AppWindow* window, GuiEvent* event) override;
    void render(AppWindow* window) override;

    // Commands of one id, in order.
    std::vector<RecordedCommand> commandsOf(int command) const;

    std::vector<RecordedCommand> commands;
    // Close events each window received (window event with subtype 0 or SDL_WINDOWEVENT_CLOSE).
    std::vector<unsigned> closeEvents;
    // Runs first for every dispatched event; returning true stops the default routing.
    std::function<bool(AppWindow*, GuiEvent*)> intercept;
    int renderCount = 0;
    // Set during render when a frame was drawn.
    int drawnFrames = 0;
    // Attached as the engine's player; a test that needs no filter (or tests the full-screen key, which
    // a player disables) sets demoPlayer to null.
    RealInputFilter realInput;
};

// A widget that records what reaches it; its answers to the focus and wheel queries are settable.
class ProbeObject : public GuiObject
{
public:
    struct Received
    {
        Uint32 type = 0;
        int localX = 0;
        int localY = 0;
        GuiObject* target = nullptr;
        int targetId = -1;
    };

    ProbeObject(int id, int x, int y, int w, int h);
    ~ProbeObject() override;

    void handleEvent(GuiEvent* event) override;
    bool acceptsWheel() const override { return takesWheel; }
    bool acceptsFocusOnClick() const override { return takesFocus; }
    void mouseEntered(int localX, int localY) override;
    void mouseLeft() override { ++leftCount; }
    void focusLost(GuiObject*) override { ++focusLostCount; }

    // Types received, in order, without window events (the system sends those whenever it likes).
    std::vector<Uint32> types() const;

    std::vector<Received> received;
    bool takesWheel = false;
    bool takesFocus = true;
    int enteredCount = 0;
    int leftCount = 0;
    int focusLostCount = 0;
    // Set to true by the destructor when given.
    bool* deleted = nullptr;
};

// A probe that is an editable control.
class EditableProbe : public ProbeObject, public IEditable
{
public:
    using ProbeObject::ProbeObject;
};

// Reads a font of the build tree's data/fonts (empty when missing).
const std::vector<unsigned char>& FontData(const std::string& fileName);

class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GuiWindow* root(AppWindow* window = nullptr) const;
    template <class T> T* add(T* object)
    {
        root()->add(object);
        return object;
    }
    // A dialog window made as the application makes one, opened as the modal dialog.
    template <class Dialog = GuiDialog> Dialog* openDialog(int w = 300, int h = 150)
    {
        int x = int(SDL_WINDOWPOS_CENTERED);
        int y = int(SDL_WINDOWPOS_CENTERED);
        engine->centerOnMainWindow(&x, &y, w, h);
        AppWindow* window = engine->createAppWindow("Dialog", x, y, w, h, SDL_WINDOW_SHOWN);
        auto* dialog = new Dialog(window, -1, 0, 0, w, h, SDL_Color{200, 200, 200, 255});
        window->root.reset(dialog);
        if (!engine->registerAppWindow(window, "Dialog", w, h)) {
            return nullptr;
        }
        engine->setModalForMain(window);
        engine->openModal(dialog);
        return dialog;
    }

    // Queues events as a screenplay does; pump() lets the loop take them, one per turn.
    void inject(const SDL_Event& event);
    void pump(int extraTurns = 1);
    SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, AppWindow* window = nullptr) const;
    SDL_Event mouseMotion(int x, int y, AppWindow* window = nullptr) const;
    SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, AppWindow* window = nullptr) const;
    SDL_Event wheel(int x, int y, int steps, AppWindow* window = nullptr) const;
    void press(int x, int y, Uint8 button = SDL_BUTTON_LEFT, AppWindow* window = nullptr);
    void release(int x, int y, Uint8 button = SDL_BUTTON_LEFT, AppWindow* window = nullptr);
    void click(int x, int y, Uint8 button = SDL_BUTTON_LEFT, AppWindow* window = nullptr);
    void move(int x, int y, AppWindow* window = nullptr);
    void key(SDL_Keycode key, Uint16 mod = KMOD_NONE, AppWindow* window = nullptr);

    std::unique_ptr<TestEngine> engine;
    AppWindow* mainWindow = nullptr;
};

} // namespace zumbra::test
