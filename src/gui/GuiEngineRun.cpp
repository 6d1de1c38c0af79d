// The run loop: one thread, frame-paced, at most one event per turn. Events go to the application's
// dispatch, every window is rendered once per turn, and textures queued for release are turned over
// after each render.
#include "gui/DemoPlayerHooks.h"
#include "gui/GuiDialog.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/TerminationSignals.h"
#include "gui/TextureRelease.h"

#include <algorithm>
#include <csignal>
#include <vector>

namespace zumbra {

namespace {

// The window id an event names itself; false for events that carry none.
bool EventWindowId(const SDL_Event& event, Uint32& windowId)
{
    switch (event.type) {
    case SDL_MOUSEMOTION:
        windowId = event.motion.windowID;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        windowId = event.button.windowID;
        return true;
    case SDL_MOUSEWHEEL:
        windowId = event.wheel.windowID;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        windowId = event.key.windowID;
        return true;
    case SDL_TEXTEDITING:
        windowId = event.edit.windowID;
        return true;
    case SDL_TEXTINPUT:
        windowId = event.text.windowID;
        return true;
    case SDL_WINDOWEVENT:
        windowId = event.window.windowID;
        return true;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        windowId = event.drop.windowID;
        return true;
    default:
        windowId = 0;
        return false;
    }
}

// SDL calls an event watch as the event is added to its queue, possibly on another thread, which
// liveResize checks for. The return value of a watch is ignored.
int LiveResizeWatch(void* userData, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        static_cast<GuiEngine*>(userData)->liveResize(event->window.windowID, event->window.data1, event->window.data2);
    }
    return 1;
}

// The result only points at the SDL event, so that event must outlive the dispatch it is passed
// to.
GuiEvent SdlGuiEvent(SDL_Event* event, int windowId)
{
    GuiEvent guiEvent;
    guiEvent.kind = kEventSdl;
    guiEvent.windowId = windowId;
    guiEvent.sdl = event;
    return guiEvent;
}

} // namespace

void GuiEngine::run()
{
    SDL_Event dropped;
    SDL_PollEvent(&dropped);
    applyWindowSizeOption();
    // Set before the watch is added, because liveResize compares its thread with this one. The
    // watch is taken off again by the last runTurn.
    mainThreadId = SDL_ThreadID();
    SDL_AddEventWatch(LiveResizeWatch, this);
    const TerminationSignals signals;
    while (runTurn()) {
    }
}

bool GuiEngine::runTurn()
{
    // Reached one turn after the close events went out, so the turn that set quitting still
    // rendered its windows.
    if (quitting) {
        SDL_DelEventWatch(LiveResizeWatch, this);
        ReleaseEveryRenderersTextures();
        SDL_StopTextInput();
        return false;
    }
    Uint32 frameStart = SDL_GetTicks();
    SDL_Event event;
    // An outdated focus loss is swallowed whole: neither trackFocus nor dispatch sees it, and it
    // asks for no redraw.
    if (nextEvent(event) && !takeOutdatedFocusLoss(event)) {
        // Cleared before the event is handled, so that only a keepEventInPlace call made for this
        // very event suppresses the redraw below.
        eventKeptInPlace = false;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                // The close mark is blanked so that the dispatch below does not deliver it as a
                // close; dispatchCloseToEveryWindow sends each window its own close event later in
                // this turn.
                event.window.event = SDL_WINDOWEVENT_NONE;
                closeRequested = true;
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                auto known = windowMap.find(event.window.windowID);
                // Surface and root get the new size before dispatch, so the application handles
                // the event with the layout already fitted.
                if (known != windowMap.end() && known->second->root) {
                    resizeSurface(known->second, event.window.data1, event.window.data2);
                    known->second->root->setSize(known->second->renderer.get(), event.window.data1, event.window.data2);
                }
            }
        }
        trackFocus(event);
        Uint32 ownWindowId = 0;
        bool hasWindowId = EventWindowId(event, ownWindowId);
        bool consumed = handleFullscreenKey(event);
        // An event without a window id, or with id 0, goes to the focused window. trackFocus has
        // run by now, so a mouse press already counts towards that focus. The GuiEvent below still
        // carries 0 for an event that names no window.
        auto found = windowMap.find(hasWindowId && ownWindowId != 0 ? ownWindowId : focusedWindowId);
        AppWindow* window = found == windowMap.end() ? nullptr : found->second;
        if (window) {
            if (!consumed) {
                GuiEvent guiEvent = SdlGuiEvent(&event, int(hasWindowId ? ownWindowId : 0));
                dispatch(window, &guiEvent);
            }
        } else if (event.type == SDL_QUIT) {
            closeRequested = true;
        }
        // SDL hands the dropped text over to the receiver of the event. It is freed here even when
        // no window took the event, so dispatch must copy whatever it wants to keep.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            SDL_free(event.drop.file);
        }
        // Windows are closed only after dispatch has returned, so none queued here is freed while
        // its own handler is still running.
        closePendingWindows();
        if (!eventKeptInPlace) {
            requestRedraw();
        }
    }
    if (demoPlayer) {
        if (demoPlayer->playerState() == DemoPlayerHooks::kPlaying) {
            requestRedraw();
        }
        demoPlayer->tick(SDL_GetTicks());
    }
    // Comes before the closeRequested check, so a repeated signal ends the run in this turn. A
    // first signal only queues a close event, which nextEvent returns in the next turn.
    takeTerminationSignals();
    if (closeRequested) {
        dispatchCloseToEveryWindow();
        quitting = true;
    }
    // Rendering comes before the flags advance, so a redraw requested during this turn is still
    // seen by this frame.
    renderEveryWindow();
    advanceRedrawFlags();
    // At 60 frames per second this is 1000 / 60 = 16 ms; a turn that took 5 ms sleeps for the
    // other 11. A rate of 0 or less turns the pause off.
    Uint32 frameTime = framesPerSecond > 0 ? Uint32(1000 / framesPerSecond) : 0;
    Uint32 spent = SDL_GetTicks() - frameStart;
    if (spent < frameTime) {
        SDL_Delay(frameTime - spent);
    }
    return true;
}

void GuiEngine::takeTerminationSignals()
{
    int number = 0;
    const int count = TerminationSignals::take(number);
    if (count == 0) {
        return;
    }
    const char* name = number == SIGINT ? "SIGINT" : "SIGTERM";
    const Uint32 now = SDL_GetTicks();
    // Two signals taken in one turn count as repeated at once. Otherwise the distance decides:
    // after one at 10000 ms, a second at 14999 is repeated and one at 15000 is not. The unsigned
    // subtraction stays right when the tick counter wraps.
    const bool repeated = count > 1 || (lastTerminationSignal != 0 && now - lastTerminationSignal < kRepeatedSignalMs);
    // 0 means that no signal has come yet, so a tick value of 0 is stored as 1.
    lastTerminationSignal = now != 0 ? now : 1;
    // Without a main window there is nothing to address a close event to, so the first signal
    // already ends the run.
    if (repeated || !mainWindow) {
        SDL_Log("Signal %s: das Programm endet", name);
        closeRequested = true;
        return;
    }
    SDL_Log("Signal %s: das Programm wird geschlossen (ein zweites Signal beendet es ohne Frage)", name);
    // Ahead of everything queued, as the window manager's close would come.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = mainWindow->id;
    close.window.timestamp = now;
    injectedEvents.push_front(close);
}

void GuiEngine::dispatchCloseToEveryWindow()
{
    // Dispatch may close windows and so change the list, hence the loop over a copy. The search
    // below only compares the pointer, so an entry whose window is already gone is skipped without
    // being touched.
    std::vector<AppWindow*> order = windows;
    for (AppWindow* window : order) {
        if (std::find(windows.begin(), windows.end(), window) == windows.end()) {
            continue;
        }
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = window->id;
        GuiEvent guiEvent = SdlGuiEvent(&close, 0);
        dispatch(window, &guiEvent);
    }
}

void GuiEngine::renderEveryWindow()
{
    std::vector<AppWindow*> order = windows;
    for (AppWindow* window : order) {
        if (std::find(windows.begin(), windows.end(), window) == windows.end()) {
            continue;
        }
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window->sdlWindow.get(), &w, &h);
        // Catches a size that differs from the recorded one without relying on a size event. A
        // side of 0 is ignored and the old surface stays.
        if (w > 0 && h > 0 && (w != window->width || h != window->height)) {
            resizeSurface(window, w, h);
            if (window->root) {
                window->root->setSize(window->renderer.get(), w, h);
            }
        }
        // Read before render so that the comparison afterwards shows whether this frame was drawn
        // whole: 7 before and 8 after means whole, 7 and 7 means in part or not at all. A counter
        // still at 0 after render means no kept picture, which counts as whole.
        const int wholeFrames = window->root ? window->root->wholeFrames : 0;
        render(window);
        if (window->renderer) {
            // A window drawn through its kept picture (GuiWindow::drawFrame) asks for every text it shows
            // only in a frame drawn whole; one drawn in part, or none, leaves the other texts showing.
            const bool keptPicture = window->root && window->root->wholeFrames > 0;
            const bool whole = !keptPicture || window->root->wholeFrames != wholeFrames;
            ReleaseDueTextures(window->renderer.get(), whole ? FrameDrawn::Whole : FrameDrawn::InPart);
        }
    }
}

bool GuiEngine::nextEvent(SDL_Event& event)
{
    if (!injectedEvents.empty()) {
        event = injectedEvents.front();
        injectedEvents.pop_front();
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            markOutdatedFocusLosses(event.button.windowID);
        }
        return true;
    }
    for (;;) {
        if (!SDL_PollEvent(&event)) {
            // Every marked loss has been taken or flushed.
            outdatedFocusLosses.clear();
            return false;
        }
        // Events the player's filter refuses are dropped, and the loop polls for the next one, so
        // one refused event does not use up the turn.
        if (!demoPlayer || demoPlayer->filterInput(event)) {
            break;
        }
    }
    if (event.type == SDL_MOUSEMOTION) {
        SDL_Event later;
        while (SDL_PeepEvents(&later, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1) {
            event = later;
        }
    }
    return true;
}

void GuiEngine::markOutdatedFocusLosses(Uint32 windowId)
{
    // Only an injected press jumps ahead of SDL's queue: what waits there happened before it. SDL's own
    // presses come in order, after every loss reported before them.
    const int waiting = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    if (waiting <= 0) {
        return;
    }
    std::vector<SDL_Event> queued(static_cast<size_t>(waiting));
    const int peeked = SDL_PeepEvents(queued.data(), waiting, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    int losses = 0;
    for (int i = 0; i < peeked; ++i) {
        const SDL_WindowEvent& window = queued[size_t(i)].window;
        losses += window.event == SDL_WINDOWEVENT_FOCUS_LOST && window.windowID == windowId ? 1 : 0;
    }
    if (losses > 0) {
        // Assigned, not added: the count covers all losses still waiting, including those an
        // earlier press marked. Two waiting losses and two presses in a row give 2, not 4.
        outdatedFocusLosses[windowId] = losses;
    }
}

// Uses up a mark, so it may be called only once per event. With 2 marked, the first two losses are
// taken and the entry is erased, and a third one reaches the window as usual.
bool GuiEngine::takeOutdatedFocusLoss(const SDL_Event& event)
{
    if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) {
        return false;
    }
    auto found = outdatedFocusLosses.find(event.window.windowID);
    if (found == outdatedFocusLosses.end()) {
        return false;
    }
    if (--found->second == 0) {
        outdatedFocusLosses.erase(found);
    }
    return true;
}

void GuiEngine::trackFocus(const SDL_Event& event)
{
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focusKnown = true;
        focusedWindowId = event.window.windowID;
        auto found = windowMap.find(focusedWindowId);
        if (found != windowMap.end() && found->second->root) {
            GuiWindow* root = found->second->root.get();
            // While a modal dialog is open, another window gaining the focus does not take over
            // the focused editable.
            if (!modalDialog || static_cast<GuiWindow*>(modalDialog) == root) {
                // A window whose focus is no editable leaves none: edit commands must not reach a
                // field of the window the user left.
                focusedEditable = dynamic_cast<IEditable*>(root->focus);
            }
        }
        return;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // A loss reported late for a window that has already been replaced must not clear the
        // focus of the new one.
        if (event.window.windowID == focusedWindowId) {
            focusedWindowId = 0;
            focusKnown = false;
        }
        return;
    }
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        focusedWindowId = event.button.windowID;
        return;
    }
    // With no focused window known, SDL is asked directly, so that events without a window id
    // still find a receiver.
    if (focusedWindowId == 0) {
        if (SDL_Window* keyboardFocus = SDL_GetKeyboardFocus()) {
            focusedWindowId = SDL_GetWindowID(keyboardFocus);
            focusKnown = true;
        }
    }
}

void GuiEngine::liveResize(unsigned windowId, int w, int h)
{
    // liveResizeActive stops the nested call that would follow if resizing or rendering here
    // raised another size event. Calls from other threads and after the end of the run are
    // ignored.
    if (SDL_ThreadID() != mainThreadId || liveResizeActive || quitting) {
        return;
    }
    auto found = windowMap.find(windowId);
    if (found == windowMap.end() || !found->second->root || w <= 0 || h <= 0) {
        return;
    }
    AppWindow* window = found->second;
    liveResizeActive = true;
    resizeSurface(window, w, h);
    window->root->setSize(window->renderer.get(), w, h);
    // Must come before render, since an application that draws only when needsRedraw() says so
    // could otherwise leave the resized window unpainted.
    requestRedraw();
    render(window);
    ReleaseDueTextures(window->renderer.get());
    liveResizeActive = false;
}

} // namespace zumbra
