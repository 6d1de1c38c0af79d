// The window's ownership of its widgets: adding, focus, commands, popups, deferred deletion, mouse
// capture, internal drags and the lookups screenplays use.
#include "gui/GuiWindow.h"

#include "gui/AppWindow.h"
#include "gui/DemoPlayerHooks.h"
#include "gui/GuiDialog.h"
#include "gui/GuiEngine.h"
#include "gui/GuiMenuHooks.h"
#include "gui/GuiPanel.h"
#include "gui/GuiStatusBar.h"
#include "gui/TextureRelease.h"

#include <algorithm>

namespace zumbra {

// An object counts as within itself. A null object or a null ancestor gives false, since the walk
// stops before it would compare a null pointer.
bool IsWithin(const GuiObject* object, const GuiObject* ancestor)
{
    for (const GuiObject* current = object; current; current = current->parent) {
        if (current == ancestor) {
            return true;
        }
    }
    return false;
}

// Without an application window the engine stays null too, so methods that use the engine must
// test it first.
GuiWindow::GuiWindow(AppWindow* appWindow, int id, int x, int y, int width, int height, SDL_Color colour)
    : GuiObject(nullptr, id, x, y, width, height, colour), appWindow(appWindow),
      engine(appWindow ? appWindow->engine : nullptr)
{
    window = this;
}

GuiWindow::~GuiWindow()
{
    // Children may still be referred to by one another while they go, so nothing points at them
    // from here once the deletion starts.
    focus = capture = hover = inputPopup = activePopup = tooltipObject = dragSource = nullptr;
    // An open menu-bar menu belongs to its menu bar, not to the window: it is handed back, never
    // deleted with the children (its owner deletes it later).
    for (GuiObject* popup : popups) {
        auto* hooks = dynamic_cast<GuiPopupHooks*>(popup);
        if (hooks && hooks->isPersistentPopup()) {
            detach(popup).release();
            popup->parent = nullptr;
        }
    }
    popups.clear();
    pendingDeletions.clear();
    // The slots are emptied one by one while the vector keeps its size, so it does not change
    // shape under a child's destructor; the slots of children already gone hold null.
    for (auto& child : children) {
        child.reset();
    }
    children.clear();
    if (scratchTexture) {
        ReleaseTextureLater(renderer(), scratchTexture);
        scratchTexture = nullptr;
    }
    if (frameTexture) {
        ReleaseTextureLater(renderer(), frameTexture);
        frameTexture = nullptr;
    }
}

GuiObject* GuiWindow::findByName(const std::string& wanted)
{
    return FindByNameAmong(*this, children, wanted);
}

// Asks the popups from the topmost down and then the children, and the first that knows the item
// wins. An open popup is therefore preferred to a widget beneath it that answers to the same name.
bool GuiWindow::findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect)
{
    for (auto popup = popups.rbegin(); popup != popups.rend(); ++popup) {
        if ((*popup)->findDemoTarget(item, found, rect)) {
            return true;
        }
    }
    for (GuiObject* child : childSnapshot()) {
        if (child->findDemoTarget(item, found, rect)) {
            return true;
        }
    }
    return false;
}

// The window itself is the answer only where no child lies under the point; outside both, the
// result is null.
GuiObject* GuiWindow::hitTest(int px, int py)
{
    if (GuiObject* child = TopmostChildAt(children, px, py)) {
        return child->hitTest(px, py);
    }
    return contains(px, py) ? this : nullptr;
}

const char* GuiWindow::className() const
{
    return "GuiWindow";
}

void GuiWindow::tick(Uint32 now)
{
    for (GuiObject* child : childSnapshot()) {
        child->tick(now);
    }
    // Runs after the children, so the tooltip is judged by the hover, popups and capture as their
    // ticks left them.
    tickTooltip(now);
}

void GuiWindow::tickTooltip(Uint32 now)
{
    bool wasShown = tooltipShown;
    // While nothing is hovered, or a popup or a capture is active, the start time moves along with
    // now, so the full delay begins anew afterwards.
    if (!hover || !popups.empty() || inputPopup || capture) {
        tooltipObject = nullptr;
        tooltipSince = now;
        tooltipShown = false;
    } else {
        GuiObject* source = hover->tooltipSource();
        // The delay belongs to the tooltip's source, not to the hovered object: moving between
        // objects with the same source keeps the time and a tooltip already shown, while a new
        // source hides it and starts over.
        if (source != tooltipObject) {
            tooltipObject = source;
            tooltipSince = now;
            tooltipShown = false;
        }
        if (!source || source->tooltip.empty()) {
            // With a start at 1000 the tooltip is still hidden at 1499 and appears at 1500. The
            // unsigned difference stays right when the tick counter wraps around.
            tooltipShown = false;
        } else if (!tooltipShown && now - tooltipSince > 499) {
            tooltipShown = true;
        }
    }
    if (wasShown != tooltipShown) {
        GuiEngine::requestRedraw();
    }
}

// Only the menu bar and the status bar follow the new size here; other children keep their
// geometry.
void GuiWindow::setSize(SDL_Renderer*, int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    for (GuiObject* child : childSnapshot()) {
        if (dynamic_cast<GuiMenuBarHooks*>(child)) {
            child->layout();
        } else if (dynamic_cast<GuiStatusBar*>(child)) {
            child->y = y + newHeight - child->height;
            // relY must change together with y, because moveTo places children from it. At height
            // 600 a status bar 20 high gets relY 580.
            child->relY = newHeight - child->height;
            child->layout();
        }
    }
    cacheOffFrames = 15;
}

// Takes ownership of the object, whose position must be relative to the window on entry and is
// absolute afterwards: x 10 in a window at 100 becomes 110. Adding the same object twice would
// shift it twice and give it two owners.
GuiObject* GuiWindow::add(GuiObject* object)
{
    object->parent = this;
    object->x += x;
    object->y += y;
    // The parent, position and window are all set before layout runs, so layout can rely on them.
    AttachToWindow(object, this);
    object->layout();
    children.emplace_back(object);
    return object;
}

// A coordinate of -1 keeps the current one, so -1 itself cannot be a target. Children are placed
// from their relative positions, not shifted by a difference, so repeated moves add up no error.
void GuiWindow::moveTo(int newX, int newY)
{
    if (newX != -1) {
        x = newX;
    }
    if (newY != -1) {
        y = newY;
    }
    for (GuiObject* child : childSnapshot()) {
        if (auto* panel = dynamic_cast<GuiPanel*>(child)) {
            panel->setGeometry(x + child->relX, y + child->relY, child->width, child->height);
        } else {
            child->x = x + child->relX;
            child->y = y + child->relY;
            child->layout();
        }
    }
}

// Null takes the focus away from everything. Setting the object that already has it does nothing,
// so focusLost is not called again.
void GuiWindow::setFocus(GuiObject* object)
{
    if (focus == object) {
        return;
    }
    GuiObject* old = focus;
    if (old) {
        old->focused = false;
        // The old holder is told who comes next while focus still points at it.
        old->focusLost(object);
        old->invalidate();
    }
    for (auto& child : children) {
        child->focused = false;
    }
    focus = object;
    if (object) {
        object->focused = true;
        object->invalidate();
    }
    if (!engine) {
        return;
    }
    // An object that is not editable gives null here, so moving the focus to it also takes the
    // target away from edit commands.
    IEditable* editable = dynamic_cast<IEditable*>(object);
    // While another window's dialog is modal, edit commands belong to the dialog; this window's
    // editable takes effect when the dialog ends.
    if (engine->modalDialog && static_cast<GuiWindow*>(engine->modalDialog) != this) {
        engine->savedEditable = editable;
    } else {
        engine->focusedEditable = editable;
    }
}

// Hands the command to the application at once, not through a queue, so the caller must expect the
// application's answer to have run by the time this returns. The command is dropped without an
// engine or application window, and while another window's dialog is modal.
void GuiWindow::postCommand(int command, int controlId, int64_t value, GuiObject* source)
{
    if (!engine || !appWindow) {
        return;
    }
    if (engine->modalDialog && static_cast<GuiWindow*>(engine->modalDialog) != this) {
        return;
    }
    // What the application does in answer may show anywhere.
    GuiEngine::leaveMouseInPlace();
    GuiEvent event;
    event.kind = kEventCommand;
    event.windowId = int(appWindow->id);
    event.command = command;
    event.controlId = controlId;
    event.value = value;
    event.source = source ? source : this;
    // The recorder gets the event before the application does, so a command posted during the
    // dispatch is recorded after the one that caused it.
    if (engine->demoPlayer) {
        engine->demoPlayer->recordCommand(event);
    }
    engine->dispatch(appWindow, &event);
}

// The local position counts from the child's corner: px 130 over a child at x 100 gives 30. A miss
// leaves out unchanged.
bool GuiWindow::childAt(int px, int py, ChildHit& out) const
{
    GuiObject* child = TopmostChildAt(children, px, py);
    if (!child) {
        return false;
    }
    out.child = child;
    out.localX = px - child->x;
    out.localY = py - child->y;
    return true;
}

// The list ends with the popup opened last, so going backwards finds the topmost one where several
// overlap.
GuiObject* GuiWindow::popupAt(int px, int py) const
{
    for (auto popup = popups.rbegin(); popup != popups.rend(); ++popup) {
        if ((*popup)->contains(px, py)) {
            return *popup;
        }
    }
    return nullptr;
}

bool GuiWindow::popupContains(int px, int py) const
{
    return popupAt(px, py) != nullptr;
}

// Puts the popup on top of the stack and makes it the target of input. Text input stops here and
// is started again by closePopups or closeTopPopup when they reset the menu bar.
void GuiWindow::pushPopup(GuiObject* popup)
{
    SDL_StopTextInput();
    popup->parent = this;
    bool isChild = std::any_of(children.begin(), children.end(),
                               [popup](const std::unique_ptr<GuiObject>& child) { return child.get() == popup; });
    // A popup that is already a child must not be added again, or two owners would delete it.
    if (!isChild) {
        add(popup);
    }
    popups.push_back(popup);
    inputPopup = popup;
    activePopup = popup;
    // A popup lies over whatever the event that opened it damaged.
    GuiEngine::requestRedraw();
}

// Takes the top popup off the stack and gives the input to the one below, if there is one. An
// ordinary popup is only queued, so it stays alive until processPendingDeletions, even if the call
// came from its own handler.
void GuiWindow::popPopup()
{
    if (popups.empty()) {
        return;
    }
    GuiObject* top = popups.back();
    popups.pop_back();
    auto* hooks = dynamic_cast<GuiPopupHooks*>(top);
    if (hooks && hooks->isPersistentPopup()) {
        // Its owner keeps it; it only leaves the window until it is opened again.
        forget(top);
        detach(top).release();
        top->parent = nullptr;
    } else {
        deleteLater(top);
    }
    inputPopup = popups.empty() ? nullptr : popups.back();
    activePopup = inputPopup;
    GuiEngine::requestRedraw();
}

void GuiWindow::closePopups(bool resetMenuBar)
{
    while (!popups.empty()) {
        popPopup();
    }
    if (resetMenuBar) {
        if (GuiMenuBarHooks* bar = menuBar()) {
            bar->resetOpenMenu();
        }
        SDL_StartTextInput();
    }
}

// The given popup stays open. If it is not on the stack, or is null, all popups are closed.
void GuiWindow::closePopupsAbove(GuiObject* popup)
{
    while (!popups.empty() && popups.back() != popup) {
        popPopup();
    }
}

void GuiWindow::closeTopPopup(bool resetMenuBar)
{
    popPopup();
    // The menu bar and text input come back only with the last popup; closing a submenu leaves its
    // parent menu in charge.
    if (resetMenuBar && popups.empty()) {
        if (GuiMenuBarHooks* bar = menuBar()) {
            bar->resetOpenMenu();
        }
        SDL_StartTextInput();
    }
}

// Unlike popPopup, this leaves the popups list alone and does not pass the input to a popup below.
void GuiWindow::dismissActivePopup()
{
    if (activePopup) {
        activePopup->mouseLeft();
        activePopup->deleteLater();
    }
    inputPopup = nullptr;
    activePopup = nullptr;
}

// Only queues the object, so it can still be used until processPendingDeletions. Null and the
// window itself are ignored, and an object is queued once, since a second entry would be a
// dangling pointer after the first deletion.
void GuiWindow::deleteLater(GuiObject* object)
{
    if (!object || object == this) {
        return;
    }
    if (std::find(pendingDeletions.begin(), pendingDeletions.end(), object) == pendingDeletions.end()) {
        pendingDeletions.push_back(object);
    }
}

// Clears what the window and the engine hold of the object or of anything inside it. The test
// follows the parent links, so it has to run while the object and its descendants still exist.
void GuiWindow::forget(GuiObject* object)
{
    for (GuiObject** reference : {&focus, &capture, &hover, &inputPopup, &activePopup, &tooltipObject, &dragSource}) {
        if (*reference && IsWithin(*reference, object)) {
            *reference = nullptr;
        }
    }
    std::erase_if(popups, [object](GuiObject* popup) { return IsWithin(popup, object); });
    if (!engine) {
        return;
    }
    for (IEditable** editable : {&engine->focusedEditable, &engine->savedEditable}) {
        // An IEditable need not be a GuiObject; the cast gives null for one that is not, and for
        // an empty reference.
        auto* editableObject = dynamic_cast<GuiObject*>(*editable);
        if (editableObject && IsWithin(editableObject, object)) {
            *editable = nullptr;
        }
    }
}

// Hands ownership to the caller, from the window's own children or from the panel that holds the
// object. Null means that neither owns it; dropping the result deletes the object.
std::unique_ptr<GuiObject> GuiWindow::detach(GuiObject* object)
{
    if (std::unique_ptr<GuiObject> owned = TakeChild(children, object)) {
        return owned;
    }
    if (auto* panel = dynamic_cast<GuiPanel*>(object->parent)) {
        return panel->detachChild(object);
    }
    return nullptr;
}

void GuiWindow::processPendingDeletions()
{
    while (!pendingDeletions.empty()) {
        std::vector<GuiObject*> batch;
        // Objects queued while this batch is being deleted land in the emptied list and form the
        // next batch, so the list being walked does not change.
        batch.swap(pendingDeletions);
        for (GuiObject* object : batch) {
            forget(object);
            // The object dies at the end of this turn, after forget has cleared the references to
            // it.
            std::unique_ptr<GuiObject> owned = detach(object);
            if (!owned) {
                // An object whose container is not a window or panel stays with that container.
                SDL_Log("Objekt %s kann nicht gelöscht werden: unbekannter Besitzer", object->className());
            }
        }
    }
}

void GuiWindow::cancelCapture()
{
    if (capture) {
        releaseCapture(-1, 0, false);
    }
}

// Ends the capture by sending a made-up left-button release, so that the pressed object can finish
// its press. A capture must exist, which cancelCapture checks before it calls.
void GuiWindow::releaseCapture(int px, int py, bool asTarget)
{
    GuiObject* pressed = capture;
    // Cleared before the event goes out, so the handler already sees the capture as ended and one
    // it starts itself is kept.
    capture = nullptr;
    SDL_Event release{};
    release.type = SDL_MOUSEBUTTONUP;
    release.button.windowID = appWindow ? appWindow->id : 0;
    release.button.button = SDL_BUTTON_LEFT;
    release.button.state = SDL_RELEASED;
    release.button.x = px;
    release.button.y = py;
    GuiEvent event;
    event.windowId = int(release.button.windowID);
    // The event points at a local SDL event, so a handler must not keep the pointer after it
    // returns.
    event.sdl = &release;
    if (asTarget) {
        deliver(pressed, &event);
    } else {
        pressed->handleEvent(&event);
    }
}

// The drag starts at the window's last known mouse position.
void GuiWindow::beginDrag(GuiObject* source, const std::string& payload, uint64_t value)
{
    dragging = true;
    dragSource = source;
    dragPayload = payload;
    dragValue = value;
    dragX = mouseX;
    dragY = mouseY;
    tooltipShown = false;
    GuiEngine::requestRedraw();
}

// Only the flag ends the drag; source, payload and value keep their last contents until the next
// one starts.
void GuiWindow::cancelDrag()
{
    if (dragging) {
        dragging = false;
        GuiEngine::requestRedraw();
    }
}

void GuiWindow::requestContextMenu(int px, int py, GuiObject* target)
{
    if (!popups.empty()) {
        return;
    }
    // The position is stored before the command is posted, because the command carries none and is
    // dispatched at once.
    contextMenuX = px;
    contextMenuY = py;
    GuiObject* source = target ? target : this;
    postCommand(kCommandContextMenu, source->id, 0, source);
}

// Cuts the area down by each ancestor of the holder up to this window, then asks whether the
// holder can be hit at the centre of what is left. An area from x 90 with width 40 inside a parent
// that ends at 100 keeps width 10 and the centre 95.
bool GuiWindow::clipToVisible(GuiObject* holder, const SDL_Rect& area, VisibleRect& out)
{
    if (!holder) {
        return false;
    }
    SDL_Rect clipped = area;
    if (holder != this) {
        const GuiObject* current = holder->parent;
        for (; current; current = current->parent) {
            SDL_Rect enclosing = current->rect();
            SDL_Rect inner{0, 0, 0, 0};
            if (!SDL_IntersectRect(&clipped, &enclosing, &inner)) {
                return false;
            }
            clipped = inner;
            if (current == this) {
                break;
            }
        }
        // The walk ran out of parents without meeting this window, so the holder belongs
        // elsewhere.
        if (current != this) {
            return false;
        }
    } else {
        SDL_Rect own = rect();
        SDL_Rect inner{0, 0, 0, 0};
        if (!SDL_IntersectRect(&clipped, &own, &inner)) {
            return false;
        }
        clipped = inner;
    }
    int centreX = clipped.x + clipped.w / 2;
    int centreY = clipped.y + clipped.h / 2;
    // One point decides: if something else covers the centre, the area counts as not visible even
    // when its borders show.
    GuiObject* hit = hitTest(centreX, centreY);
    if (!hit || !IsWithin(hit, holder)) {
        return false;
    }
    int screenX = 0;
    int screenY = 0;
    // Without an SDL window the offset stays 0, and the screen rectangle equals the one in the
    // window.
    if (appWindow && appWindow->sdlWindow) {
        SDL_GetWindowPosition(appWindow->sdlWindow.get(), &screenX, &screenY);
    }
    out.rect = clipped;
    out.screen = SDL_Rect{clipped.x + screenX, clipped.y + screenY, clipped.w, clipped.h};
    out.centreX = centreX;
    out.centreY = centreY;
    return true;
}

bool GuiWindow::visibleRect(GuiObject* object, VisibleRect& out)
{
    return object && clipToVisible(object, object->rect(), out);
}

} // namespace zumbra
