// The application base of the toolkit: starts SDL2, SDL2_image, SDL2_ttf and FreeType, owns the
// top-level windows and runs the one-thread, frame-based loop that hands every event to the
// application's dispatch and lets it draw every window. It also keeps the one modal dialog, the
// focused window and editable control, the redraw flags and the events a screenplay injects.
#pragma once

#include "gui/AppWindow.h"
#include "gui/GuiEvent.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zumbra {

class DemoPlayerHooks;
class GuiDialog;
class GuiWindow;

// The largest width or height --window-size accepts.
constexpr int kMaxWindowSide = 8192;

// Reads a --window-size value: "fullscreen" (0 × 0, full screen) or WIDTHxHEIGHT with a lower-case x
// and both numbers in 1–kMaxWindowSide, nothing else around them. The one parser of the option: the
// start checks the call with it before the window takes the option.
bool ParseWindowSize(const std::string& value, int& width, int& height, bool& fullscreen);

// SDL's centred position mark of any display (SDL_WINDOWPOS_CENTERED_DISPLAY(n)).
bool IsCentredPosition(int coordinate);

class GuiEngine
{
public:
    // Thrown by the constructor when SDL_ttf cannot start.
    struct Error
    {
        int code = 0;
    };

    // Starts the libraries and opens the UI font; without the font the engine runs without text input.
    GuiEngine();
    GuiEngine(const GuiEngine&) = delete;
    GuiEngine& operator=(const GuiEngine&) = delete;
    // Closes every remaining window and shuts the libraries down.
    virtual ~GuiEngine();

    // Called once per turn for every window; the application ticks and, when needsRedraw() says so,
    // clears, draws the root and presents.
    virtual void render(AppWindow* window) = 0;
    // Receives every SDL event (kind 0) and every widget command (kind 1).
    virtual void dispatch(AppWindow* window, GuiEvent* event) = 0;
    // The loop; returns when the program is to end. The application does not override it.
    virtual void run();

    // One turn of the loop: at most one event, the player's step, the close sequence, one render of
    // every window and the rest of the frame asleep. False once the run has ended.
    bool runTurn();

    // Set-up before construction. The program calls none of them: its UI font is "data/fonts/Vera.ttf".
    static void setUiFontData(const void* data, size_t size);
    static void setDpiAware(bool aware);
    static bool dpiAware();
    static void applyDpiHint();
    // The UI font at the given size (memory font when registered, else "data/fonts/Vera.ttf"); null on failure.
    static TTF_Font* openUiFont(int pointSize);
    // True when the environment asks for the software renderer (WINEUSERNAME is set).
    static bool softwareRendering();

    // A new SDL window with its renderer, not yet registered and without root. The renderer falls back
    // to software rendering when an accelerated one cannot be made. Throws std::runtime_error with
    // SDL's message when the window or renderer cannot be made.
    AppWindow* createAppWindow(const std::string& title, int x, int y, int w, int h, Uint32 sdlFlags);
    // Makes the window known: cairo surface, window id, title, render settings. On false the record is
    // gone (root included) and the caller must not touch it again.
    bool registerAppWindow(AppWindow* window, const std::string& title, int w, int h);
    // createAppWindow with a root GuiWindow, registered; null on failure (logged with SDL's message).
    AppWindow* createWindow(const std::string& title, int x, int y, int w, int h, Uint32 sdlFlags, SDL_Color colour);
    // As createWindow with a plain GuiDialog as root, centred on and modal for the main window.
    AppWindow* createDialogWindow(const std::string& title, int x, int y, int w, int h, Uint32 sdlFlags,
                                  SDL_Color colour);
    // Closes and frees the window with all its widgets; false for an unknown id.
    bool closeAppWindow(unsigned windowId);
    AppWindow* findAppWindow(unsigned windowId) const;
    AppWindow* focusedAppWindow() const;
    // New pixel buffer, cairo surface and logical size after a size change.
    void resizeSurface(AppWindow* window, int w, int h);

    // Replaces centred coordinates (SDL_WINDOWPOS_CENTERED of any display) by the position centred on
    // the main window, kept inside the usable bounds of its display.
    void centerOnMainWindow(int* x, int* y, int w, int h) const;
    void setModalForMain(AppWindow* window) const;
    // Makes the dialog the one modal dialog: saves and clears the focused editable and cancels the mouse
    // capture of every other window, then focuses the dialog's initial widget. The dialog ends with
    // GuiDialog::endModal (command 9999).
    void openModal(GuiDialog* dialog);

    // Asks the loop to draw this frame and the next, every window whole.
    static void requestRedraw();
    // While one lives, every redraw asked for draws the area of the window alone: for work that
    // changes nothing outside an area whose content it builds anew (a pane's content).
    class RedrawConfined
    {
    public:
        RedrawConfined(GuiWindow* window, const SDL_Rect& area);
        ~RedrawConfined();
        RedrawConfined(const RedrawConfined&) = delete;
        RedrawConfined& operator=(const RedrawConfined&) = delete;

    private:
        GuiWindow* outerWindow = nullptr;
        SDL_Rect outerArea{0, 0, 0, 0};
    };
    // While one lives, an object's invalidate() draws that object's rectangle alone, in its own window,
    // and a redraw asked for without an object adds nothing to it: for work that changes what it shows
    // only through the objects it invalidates, none of which moves, grows or is added (a saved document
    // shown in its row and status lines). A RedrawConfined inside one still draws its area.
    class RedrawInPlace
    {
    public:
        RedrawInPlace() { ++inPlaceDepth; }
        ~RedrawInPlace() { --inPlaceDepth; }
        RedrawInPlace(const RedrawInPlace&) = delete;
        RedrawInPlace& operator=(const RedrawInPlace&) = delete;
    };
    static bool redrawsInPlace() { return inPlaceDepth > 0 && !confinedWindow; }
    // While a window routes a mouse event that may stay in place: an object that a mouse event changes
    // alone (GuiObject::mouseChangesOnlyItself) draws its own rectangle for it. Any other invalidated
    // object, a redraw asked for, or a command or callback that reaches the application makes the
    // event draw every window whole, as any other event does; if none came, the event is kept in place.
    class MouseRouting
    {
    public:
        explicit MouseRouting(bool mayStayInPlace);
        ~MouseRouting();
        MouseRouting(const MouseRouting&) = delete;
        MouseRouting& operator=(const MouseRouting&) = delete;

    private:
        bool outermost = false;
    };
    static bool routesMouseInPlace() { return mouseRouting && mouseInPlace; }
    // Called before the application is reached from inside the routing (its code may change anything).
    static void leaveMouseInPlace() { mouseInPlace = false; }
    // The same for the rectangles the windows were given as damage alone (GuiObject::invalidateArea).
    static void requestRedrawOfDamage();
    // Says that the event being handled changed only what its receiver gave as damage itself, so the
    // loop does not draw every window whole for it, as it does after any other event.
    static void keepEventInPlace() { eventKeptInPlace = true; }
    static void advanceRedrawFlags();
    bool needsRedraw() const;

    // Takes --window-size and its value out of the arguments (argv[*argc] is null afterwards); false,
    // logged, when the option is given twice or its value is invalid.
    bool takeWindowSizeOption(int* argc, char** argv);
    void applyWindowSizeOption();
    // True when the event is the full-screen key for the main window and has been handled.
    bool handleFullscreenKey(const SDL_Event& event);
    void toggleFullscreen();

    // Ends the run at the end of the current turn (every window gets its close event first).
    void requestClose();
    // SIGTERM or SIGINT during the run: the first acts as the window manager's close of the main
    // window (the application may ask about unsaved work); another within kRepeatedSignalMs ends the
    // run at the end of the turn without asking, as requestClose does.
    void takeTerminationSignals();
    static constexpr Uint32 kRepeatedSignalMs = 5000;
    // Closes the windows queued in pendingCloses, in order.
    void closePendingWindows();
    // The next event: injected events first, then SDL's queue through the player's filter; runs of
    // mouse motion collapse into the newest. An injected press marks the focus losses of its window
    // that wait in SDL's queue as outdated.
    bool nextEvent(SDL_Event& event);
    void trackFocus(const SDL_Event& event);
    // Redraws a window while the system's resize loop blocks the run loop (main thread only).
    void liveResize(unsigned windowId, int w, int h);

    // Called with every renderer just before it is destroyed (caches of textures per renderer).
    static void addRendererCloseHook(std::function<void(SDL_Renderer*)> hook);
    static void runRendererCloseHooks(SDL_Renderer* renderer);

    bool closeRequested = false;
    bool quitting = false;
    bool focusKnown = false;
    Uint32 focusedWindowId = 0;
    IEditable* savedEditable = nullptr;
    std::unordered_map<unsigned, AppWindow*> windowMap;
    // Ids of windows the application wants closed; the loop closes them after the current event.
    std::vector<unsigned> pendingCloses;
    // Events queued by the screenplay player (or a test); taken before SDL's own queue. A queued
    // SDL_DROPFILE or SDL_DROPTEXT must carry text allocated with SDL_malloc, as SDL's own do.
    std::deque<SDL_Event> injectedEvents;
    DemoPlayerHooks* demoPlayer = nullptr;
    GuiDialog* modalDialog = nullptr;
    IEditable* focusedEditable = nullptr;
    int framesPerSecond = 60;
    bool redrawOnDemand = false;
    int windowSizeWidth = 0;
    int windowSizeHeight = 0;
    bool windowSizeFullscreen = false;
    bool windowSizeApplied = false;
    SDL_Keycode fullscreenKey = SDLK_F11;
    SDL_threadID mainThreadId = 0;
    bool liveResizeActive = false;
    // When the last termination signal was taken; 0 before the first.
    Uint32 lastTerminationSignal = 0;

    // Process-wide state, shared by all engines.
    inline static AppWindow* mainWindow = nullptr;
    inline static std::vector<AppWindow*> windows;
    inline static bool redrawThisFrame = true;
    inline static bool redrawNextFrame = true;
    inline static bool eventKeptInPlace = false;
    // How many RedrawInPlace live.
    inline static int inPlaceDepth = 0;
    // Set while a MouseRouting lives, and whether its event still stays in place.
    inline static bool mouseRouting = false;
    inline static bool mouseInPlace = false;
    // Set while a RedrawConfined lives.
    inline static GuiWindow* confinedWindow = nullptr;
    inline static SDL_Rect confinedArea{0, 0, 0, 0};
    inline static TTF_Font* uiFont = nullptr;
    // Draws what the interface font lacks (arrows, symbols); registered as its fallback.
    inline static TTF_Font* uiFallbackFont = nullptr;
    // The interface font opened once more in bold, registered as its bold twin.
    inline static TTF_Font* uiBoldFont = nullptr;
    inline static FT_Face uiFace = nullptr;
    inline static FT_Library freeType = nullptr;

private:
    void dispatchCloseToEveryWindow();
    void markOutdatedFocusLosses(Uint32 windowId);
    // True, once per marked loss, for a focus loss that was waiting when its window was pressed.
    bool takeOutdatedFocusLoss(const SDL_Event& event);
    void renderEveryWindow();
    void forgetEditablesOf(const GuiWindow* root);
    std::vector<std::unique_ptr<AppWindow>> ownedWindows;
    // Per window id, how many of its focus losses in SDL's queue an injected press has outdated. Such a
    // loss (reported when a dialog took the keyboard) would otherwise reach the window after the press
    // and close the menu the press opened.
    std::unordered_map<Uint32, int> outdatedFocusLosses;
};

} // namespace zumbra
