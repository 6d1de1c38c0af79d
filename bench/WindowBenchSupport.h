// The program's main window as the benchmarks start it: the way the program starts, from settings
// naming the last database and the ID file beside them, up to its first drawn frame. The window's log
// would flood the benchmark's output, so it is silenced.
#pragma once

#include "gui/GuiEngine.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindow.h"

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <string>

inline void SilenceProgramLog()
{
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
}

// Throws when the window did not open the database its settings name.
inline std::unique_ptr<MainWindow> StartBenchWindow(const std::string& settingsPath)
{
    SilenceProgramLog();
    auto window = std::make_unique<MainWindow>();
    window->framesPerSecond = 0;
    window->loadSettings(settingsPath);
    window->loadIdentity(window->identityFilePath());
    window->openStartDatabase("", true);
    while ((window->drawnFrames == 0 || window->startListPending()) && window->runTurn()) {
    }
    if (!window->database()) {
        throw std::runtime_error("Das Fenster hat die Datenbank nicht geöffnet");
    }
    return window;
}

// A tree list of the main window by its name ("documents", "navigation"); null when it has none.
inline zumbra::GuiTreeListCtrl* FindBenchTreeList(const char* name)
{
    return dynamic_cast<zumbra::GuiTreeListCtrl*>(zumbra::GuiEngine::mainWindow->root->findByName(name));
}

// Chooses the node's navigation row as a click does: its selection, then an event the window handles.
// Throws when the window did not follow.
inline void ChooseBenchNode(MainWindow& window, zumbra::GuiTreeListCtrl& navigation, int id)
{
    for (int i = 0; i < navigation.itemCount(); ++i) {
        if (navigation.item(i)->id == id) {
            navigation.select(i, false);
        }
    }
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = zumbra::GuiEngine::mainWindow->id;
    window.injectedEvents.push_back(motion);
    while (!window.injectedEvents.empty() && window.runTurn()) {
    }
    if (window.currentNode() != id) {
        throw std::runtime_error("Knoten " + std::to_string(id) + " nicht gewählt");
    }
}

// Runs the window until the injected events are handled, then one more turn: the final picture.
inline void SettleBenchWindow(MainWindow& window)
{
    while (!window.injectedEvents.empty() && window.runTurn()) {
    }
    window.runTurn();
}

// A key pressed in the target window, handled to the final picture.
inline void PressBenchKey(MainWindow& window, SDL_Keycode symbol, SDL_Scancode scancode, Uint16 modifiers,
                          zumbra::AppWindow* target)
{
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = target->id;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = symbol;
    key.key.keysym.scancode = scancode;
    key.key.keysym.mod = modifiers;
    window.injectedEvents.push_back(key);
    SettleBenchWindow(window);
}

// Runs the window until the window system has sent nothing for a few turns: a window just opened is
// told of its focus and of the pointer some turns later, and each such event draws every window whole,
// which belongs to the opening and not to the first action timed after it. Gives up after a second.
inline void SettleOpenedWindow(MainWindow& window)
{
    constexpr int kQuietTurns = 10;
    int quiet = 0;
    for (int turn = 0; turn < 200 && quiet < kQuietTurns; ++turn) {
        SDL_PumpEvents();
        const bool waiting = !window.injectedEvents.empty() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (!window.runTurn()) {
            return;
        }
        quiet = waiting ? 0 : quiet + 1;
        SDL_Delay(5);
    }
}
