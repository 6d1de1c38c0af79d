// What the engine and its windows call of an attached screenplay player. The player itself lives in
// its own files and derives from this; the engine only holds the pointer and never owns the player.
#pragma once

#include <SDL.h>

namespace zumbra {

struct AppWindow;
struct GuiEvent;

class DemoPlayerHooks
{
public:
    enum State : int
    {
        kWaiting = 0,
        kPlaying = 1,
        kFinished = 2,
        kFailed = 3,
        kInterrupted = 4,
    };

    virtual ~DemoPlayerHooks() = default;
    // One of State; while playing, every window is drawn every frame.
    virtual int playerState() const = 0;
    // The frame step, once per turn of the run loop after that turn's event.
    virtual void tick(Uint32 now) = 0;
    // Every event polled from SDL passes here first; false drops it. Injected events do not.
    virtual bool filterInput(const SDL_Event& event) = 0;
    // Every command a window posts, before the application receives it.
    virtual void recordCommand(const GuiEvent& event) = 0;
    // Drawn last over every window.
    virtual void drawOverlay(AppWindow* window, SDL_Renderer* renderer) = 0;
    // The engine closes the player's caption font before it shuts SDL_ttf down.
    virtual void closeCaptionFont() = 0;
};

} // namespace zumbra
