// The window's event router: which widget gets a mouse event (open popups, capture, hover), the
// keyboard (focus, or the top popup), the wheel (the widget under it), and how right clicks, the
// Menu key, drops and the end of internal drags become commands for the application.
#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/GuiMenuHooks.h"
#include "gui/GuiWindow.h"

namespace zumbra {

namespace {

// Leaves px and py untouched and returns false for an event without a pointer position. A wheel
// event's own x and y are scroll amounts, so its position comes from mouseX and mouseY.
bool MousePosition(const SDL_Event& event, int& px, int& py)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        px = event.button.x;
        py = event.button.y;
        return true;
    case SDL_MOUSEMOTION:
        px = event.motion.x;
        py = event.motion.y;
        return true;
    case SDL_MOUSEWHEEL:
        px = event.wheel.mouseX;
        py = event.wheel.mouseY;
        return true;
    default:
        return false;
    }
}

bool IsDropEvent(Uint32 type)
{
    return type == SDL_DROPBEGIN || type == SDL_DROPFILE || type == SDL_DROPTEXT || type == SDL_DROPCOMPLETE;
}

} // namespace

// Widget positions are in window coordinates, so a press at x 55 on a receiver at x 40 arrives
// with localX 15. For a key or text event localX and localY keep what they held. The receiver must
// not be null.
void GuiWindow::deliver(GuiObject* receiver, GuiEvent* event)
{
    int px = 0;
    int py = 0;
    if (MousePosition(*event->sdl, px, py)) {
        event->localX = px - receiver->x;
        event->localY = py - receiver->y;
    }
    event->target = receiver;
    event->targetId = receiver->id;
    receiver->handleEvent(event);
}

void GuiWindow::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    Uint32 type = event->sdl->type;
    if (IsDropEvent(type)) {
        handleDrop(event);
        return;
    }
    if (type == SDL_KEYDOWN) {
        const SDL_Keysym& key = event->sdl->key.keysym;
        // Worked out anew on each key press, so a flag left by a key that sent no text ends with
        // the next press. Left Alt together with Ctrl or the GUI key does not set it, and right
        // Alt alone does not either.
        dropTextAfterAltKey = (key.mod & KMOD_LALT) != 0 && (key.mod & (KMOD_CTRL | KMOD_GUI)) == 0;
        if (handleMnemonicKey(key)) {
            processPendingDeletions();
            return;
        }
    } else if (type == SDL_TEXTINPUT && dropTextAfterAltKey) {
        // One text input is swallowed per key press: after Alt+F the "f" is dropped, and text that
        // follows it passes.
        dropTextAfterAltKey = false;
        return;
    }
    bool popupOpen = inputPopup != nullptr;
    int px = 0;
    int py = 0;
    const bool mouse = MousePosition(*event->sdl, px, py);
    // A shown tooltip follows the pointer and a drag draws its label, over whatever lies beneath; an
    // open menu takes the event itself.
    GuiObject* pointed =
        mouse && !tooltipShown && !dragging && popups.empty() && !popupOpen ? hitTest(px, py) : nullptr;
    // Decided before the event is handled, since a handler may open a popup or start a drag. The
    // flag is true only when the pointer is over bare window or over a widget that vouches for
    // itself; a key event, or a hit on nothing, gives false.
    const GuiEngine::MouseRouting routing(pointed && (pointed == this || pointed->mouseChangesOnlyItself()));
    switch (type) {
    case SDL_MOUSEBUTTONDOWN:
        handleButtonDown(event);
        break;
    case SDL_MOUSEBUTTONUP:
        handleButtonUp(event);
        break;
    case SDL_MOUSEMOTION:
        handleMotion(event);
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEWHEEL:
        // An open popup takes these events directly, not through deliver, so the window sets no
        // target or local position for them. Key presses then skip handleKeyDown as well: no Tab
        // move and no context menu from the Menu key.
        if (popupOpen) {
            inputPopup->handleEvent(event);
        } else if (type == SDL_KEYDOWN) {
            handleKeyDown(event);
        } else if (type == SDL_MOUSEWHEEL) {
            handleWheel(event);
        } else if (focus) {
            deliver(focus, event);
        }
        break;
    default:
        if (focus) {
            deliver(focus, event);
        }
        break;
    }
    processPendingDeletions();
}

void GuiWindow::handleButtonDown(GuiEvent* event)
{
    const SDL_MouseButtonEvent& button = event->sdl->button;
    if (tooltipShown) {
        GuiEngine::requestRedraw();
    }
    tooltipShown = false;
    tooltipObject = nullptr;
    tooltipSince = SDL_GetTicks();
    // Noted before the popups are closed below; the matching release reads it, so a right click
    // that dismisses a menu does not open another one.
    if (button.button == SDL_BUTTON_RIGHT) {
        rightPressWithPopup = !popups.empty();
    }
    // A press outside the popups closes them and is then routed on to the child beneath, so one
    // click both dismisses a menu and presses a button. The closed popups are deleted first,
    // before childAt looks for that child.
    if (!popups.empty() && !popupContains(button.x, button.y)) {
        closePopups(true);
        processPendingDeletions();
    }
    if (inputPopup) {
        // The popup under the pointer takes the press (the stack's top when a press comes without motion).
        GuiObject* popup = popupAt(button.x, button.y);
        deliver(popup ? popup : inputPopup, event);
        return;
    }
    ChildHit hit;
    if (!childAt(button.x, button.y, hit)) {
        return;
    }
    GuiObject* inner = hit.child->hitTest(button.x, button.y);
    // A focus inside the child is handed on by the child itself: taking it to the child first would
    // repaint the window twice over for a click that keeps the focus where it is.
    if ((!inner || inner->acceptsFocusOnClick()) && !IsWithin(focus, hit.child)) {
        setFocus(hit.child);
    }
    // Set before delivery, so that a handler which ends the press or starts a drag finds the
    // capture in place and a change it makes to it is not overwritten.
    capture = hit.child;
    deliver(hit.child, event);
}

void GuiWindow::handleButtonUp(GuiEvent* event)
{
    const SDL_MouseButtonEvent& button = event->sdl->button;
    if (dragging) {
        if (capture) {
            // The pressed widget sees its release while dragging is still true, and only then does
            // endDrag post the command.
            GuiObject* pressed = capture;
            deliver(pressed, event);
            capture = nullptr;
        }
        endDrag(button.x, button.y);
        return;
    }
    if (inputPopup) {
        // A press that opened the popup leaves no capture behind to receive later motion.
        capture = nullptr;
        deliver(inputPopup, event);
    } else {
        // Without a capture the release goes to the focus. The capture is cleared after delivery,
        // whichever button was released.
        GuiObject* receiver = capture ? capture : focus;
        if (receiver) {
            deliver(receiver, event);
        }
        capture = nullptr;
    }
    // Widgets that the release queued for deletion go now, so the hit test below cannot pick one
    // as the context menu's target.
    processPendingDeletions();
    if (button.button == SDL_BUTTON_RIGHT && !rightPressWithPopup && popups.empty() && !inputPopup) {
        GuiObject* target = nullptr;
        ChildHit hit;
        if (childAt(button.x, button.y, hit)) {
            target = hit.child->hitTest(button.x, button.y);
        }
        if (!target && contains(button.x, button.y)) {
            target = this;
        }
        if (target) {
            requestContextMenu(button.x, button.y, target);
        }
    }
}

// With a bar menu open, moving over another title opens that title's menu: with menu 1 open, title
// 3 switches, while title 1 or no title (negative) changes nothing. A popup lying over the bar
// hides the titles beneath it. True only when a menu was switched.
bool GuiWindow::switchBarMenu(int px, int py)
{
    if (popupAt(px, py)) {
        return false;
    }
    GuiMenuBarHooks* bar = menuBar();
    if (!bar || bar->openMenuIndex() < 0) {
        return false;
    }
    int title = bar->titleAt(px, py);
    if (title < 0 || title == bar->openMenuIndex()) {
        return false;
    }
    bar->openMenu(size_t(title));
    return true;
}

void GuiWindow::handleMotion(GuiEvent* event)
{
    const SDL_MouseMotionEvent& motion = event->sdl->motion;
    mouseX = motion.x;
    mouseY = motion.y;
    if (!popups.empty() || inputPopup) {
        GuiObject* under = popupAt(motion.x, motion.y);
        // Input follows the pointer from one popup to another, such as between a menu and its
        // submenu. Off all popups, the last one keeps it.
        if (under && under != inputPopup) {
            inputPopup = under;
            activePopup = under;
        }
        if (switchBarMenu(motion.x, motion.y)) {
            return;
        }
        if (inputPopup) {
            inputPopup->handleEvent(event);
        }
        return;
    }
    if (dragging) {
        dragX = motion.x;
        dragY = motion.y;
        GuiEngine::requestRedraw();
        return;
    }
    // The pressed widget keeps getting motion outside its own bounds, and hover stays as it was
    // until the release.
    if (capture) {
        deliver(capture, event);
        return;
    }
    ChildHit hit;
    if (childAt(motion.x, motion.y, hit)) {
        // What the hover shows lies inside the object; one that changes more asks for it itself, as
        // does one that invalidates what a mouse event changes of it.
        if (hit.child != hover) {
            if (hover) {
                hover->mouseLeft();
                RepaintHoverOf(hover);
            }
            hover = hit.child;
            hover->mouseEntered(hit.localX, hit.localY);
            RepaintHoverOf(hover);
        }
        deliver(hit.child, event);
    } else if (hover) {
        hover->mouseLeft();
        RepaintHoverOf(hover);
        hover = nullptr;
    }
}

void GuiWindow::handleWheel(GuiEvent* event)
{
    const SDL_MouseWheelEvent& wheel = event->sdl->wheel;
    ChildHit hit;
    if (childAt(wheel.mouseX, wheel.mouseY, hit)) {
        // The child names the widget inside it that should scroll. If it names none, the wheel
        // falls back to the focus.
        if (GuiObject* target = hit.child->wheelTargetAt(wheel.mouseX, wheel.mouseY)) {
            deliver(target, event);
            return;
        }
    }
    if (focus) {
        deliver(focus, event);
    }
}

void GuiWindow::handleKeyDown(GuiEvent* event)
{
    const SDL_Keysym& key = event->sdl->key.keysym;
    // Escape abandons the drag without endDrag, so no drag command is posted. The capture still
    // gets a release, at the last drag position, so that it does not stay pressed.
    if (dragging && key.sym == SDLK_ESCAPE) {
        if (capture) {
            releaseCapture(dragX, dragY, true);
        }
        dragging = false;
        GuiEngine::requestRedraw();
        return;
    }
    bool menuKey =
        key.sym == SDLK_APPLICATION || key.sym == SDLK_MENU || (key.sym == SDLK_F10 && (key.mod & KMOD_SHIFT) != 0);
    if (menuKey) {
        if (popups.empty()) {
            GuiObject* target = focus ? focus : this;
            // The keyboard has no click point, so the menu opens just inside the target's corner:
            // a focus at (100, 50) gives (108, 58).
            requestContextMenu(target->x + 8, target->y + 8, target);
        }
        return;
    }
    if (handleFocusKey(key)) {
        return;
    }
    if (focus) {
        deliver(focus, event);
    }
}

void GuiWindow::handleWindowEvent(GuiEvent* event)
{
    if (event->sdl->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        closePopups(true);
        if (hover) {
            hover->mouseLeft();
            hover->invalidate();
            hover = nullptr;
        }
    }
    // The loop runs over a snapshot, so a child may add or remove siblings while handling the
    // event. Every window event reaches the children, not just the loss of focus.
    for (GuiObject* child : childSnapshot()) {
        child->handleEvent(event);
    }
}

void GuiWindow::handleDrop(GuiEvent* event)
{
    const SDL_DropEvent& drop = event->sdl->drop;
    switch (drop.type) {
    case SDL_DROPBEGIN:
        dropping = true;
        droppedFiles.clear();
        droppedText.clear();
        return;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        // A file or text outside a begin/complete pair is a whole drop by itself: old content is
        // cleared here and the drop completes at once. Inside a pair, files collect as separate
        // entries and texts are joined without a separator.
        if (!dropping) {
            droppedFiles.clear();
            droppedText.clear();
        }
        if (drop.file) {
            if (drop.type == SDL_DROPFILE) {
                droppedFiles.emplace_back(drop.file);
            } else {
                droppedText += drop.file;
            }
        }
        if (!dropping) {
            completeDrop();
        }
        return;
    case SDL_DROPCOMPLETE:
        completeDrop();
        return;
    default:
        return;
    }
}

GuiObject* GuiWindow::dropTarget(int px, int py)
{
    GuiObject* target = hitTest(px, py);
    return target ? target : this;
}

void GuiWindow::completeDrop()
{
    int px = mouseX;
    int py = mouseY;
    int globalX = 0;
    int globalY = 0;
    int windowX = 0;
    int windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    if (appWindow && appWindow->sdlWindow) {
        SDL_GetWindowPosition(appWindow->sdlWindow.get(), &windowX, &windowY);
    }
    // The last motion may be out of date after a drag from another program, so the position is
    // taken from the screen: pointer (900, 500) with the window at (700, 300) gives (200, 200). A
    // point outside the window leaves the last motion's position in use.
    int localX = globalX - windowX;
    int localY = globalY - windowY;
    if (SDL_GetMouseFocus() && localX >= 0 && localY >= 0 && localX < width && localY < height) {
        px = localX;
        py = localY;
    }
    dropping = false;
    // Stored before posting, because postCommand dispatches at once and the receiver may read the
    // drop point.
    dropX = px;
    dropY = py;
    GuiObject* target = dropTarget(px, py);
    if (!droppedFiles.empty()) {
        postCommand(kCommandFilesDropped, target->id, int64_t(droppedFiles.size()), target);
    }
    if (!droppedText.empty()) {
        postCommand(kCommandTextDropped, target->id, 0, target);
    }
    // Deletions wait until both commands are out, since a drop with files and text uses the same
    // target twice.
    processPendingDeletions();
}

void GuiWindow::endDrag(int px, int py)
{
    dropX = px;
    dropY = py;
    // Cleared before the command goes out, so its receiver already finds the drag over. The
    // payload and source are left set for it to read.
    dragging = false;
    GuiObject* target = dropTarget(px, py);
    GuiEngine::requestRedraw();
    postCommand(kCommandDragEnded, target->id, int64_t(dragValue), target);
}

} // namespace zumbra
