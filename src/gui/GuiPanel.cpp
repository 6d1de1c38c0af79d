// Panels: ownership of children, mouse forwarding and the group-box frame.
#include "gui/GuiPanel.h"

#include "gui/GuiDraw.h"
#include "gui/GuiSplitterWindow.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

#include <algorithm>

namespace zumbra {

// Keeps a tree of child widgets in window coordinates and routes mouse input through it. Because
// positions are absolute, a moved panel shifts its children by the same offset before its sizer
// places them again. Mouse events go to the child under the pointer, but a press captures its
// child, which then gets motion and the release wherever the pointer is. The captured and hovered
// pointers do not own their child, so detachChild() clears them. Ticking, drawing and window
// events loop over a snapshot, so a child may change the list meanwhile.
void AttachToWindow(GuiObject* object, GuiWindow* window)
{
    object->window = window;
    // The recursion matters for a panel filled before it was added: its children were attached
    // with a null window and get the real one here.
    if (auto* panel = dynamic_cast<GuiPanel*>(object)) {
        for (auto& child : panel->children) {
            AttachToWindow(child.get(), window);
        }
    } else if (auto* splitter = dynamic_cast<GuiSplitterWindow*>(object)) {
        AttachToWindow(splitter->first.get(), window);
        AttachToWindow(splitter->second.get(), window);
    }
}

void MoveObjectBy(GuiObject* object, int dx, int dy)
{
    // Writing x and y directly would leave a panel's children behind; setGeometry() moves them
    // and, through this function, panels nested in them.
    if (auto* panel = dynamic_cast<GuiPanel*>(object)) {
        panel->setGeometry(panel->x + dx, panel->y + dy, panel->width, panel->height);
    } else {
        object->x += dx;
        object->y += dy;
    }
    object->layout();
}

GuiPanel::GuiPanel(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour, std::string title,
                   TTF_Font* font)
    : GuiObject(parent, id, x, y, width, height, colour), title(std::move(title)), font(font)
{
}

GuiPanel::~GuiPanel()
{
    // Both pointers refer to objects in children, so they are emptied before those are deleted.
    captured = nullptr;
    hovered = nullptr;
    sizer.reset();
    children.clear();
}

GuiObject* GuiPanel::add(GuiObject* child)
{
    child->parent = this;
    AttachToWindow(child, window);
    // A child made at (10, 5) and added to a panel at (100, 50) ends at (110, 55), while its relX
    // and relY stay 10 and 5. Window and position are set before layout() so that it can use both.
    child->x += x;
    child->y += y;
    child->layout();
    children.emplace_back(child);
    return child;
}

void GuiPanel::setSizer(GuiBoxSizer* newSizer)
{
    sizer.reset(newSizer);
    applySizer();
}

void GuiPanel::applySizer()
{
    if (sizer) {
        int top = contentTop();
        // The sizer gets what is left below the caption: with y 50, height 200 and a font height
        // of 16, top is 70 and the height passed is 180.
        sizer->applySizes(x, top, width, y + height - top);
    }
}

void GuiPanel::setGeometry(int newX, int newY, int newWidth, int newHeight)
{
    // The offset must be taken before x and y are overwritten. A pure resize gives 0, 0 and leaves
    // moving the children to the sizer.
    int dx = newX - x;
    int dy = newY - y;
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    if (dx != 0 || dy != 0) {
        for (GuiObject* child : childSnapshot()) {
            MoveObjectBy(child, dx, dy);
        }
    }
    applySizer();
}

bool GuiPanel::childAt(int px, int py, GuiObject** out) const
{
    *out = TopmostChildAt(children, px, py);
    return *out != nullptr;
}

int GuiPanel::contentTop() const
{
    if (!title.empty() && font) {
        return y + TTF_FontHeight(font) + 4;
    }
    return y;
}

std::unique_ptr<GuiObject> GuiPanel::detachChild(GuiObject* child)
{
    std::unique_ptr<GuiObject> owned = TakeChild(children, child);
    // The pointers are cleared only if the child was really taken out of this panel's list.
    if (owned && captured == child) {
        captured = nullptr;
    }
    if (owned && hovered == child) {
        hovered = nullptr;
    }
    return owned;
}

GuiObject* GuiPanel::tooltipSource()
{
    // Nested panels pass the question down, so the innermost hovered object answers.
    return hovered ? hovered->tooltipSource() : this;
}

GuiObject* GuiPanel::findByName(const std::string& wanted)
{
    return FindByNameAmong(*this, children, wanted);
}

bool GuiPanel::findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect)
{
    // Children are asked in list order and the first match wins; the panel's own parts come last.
    for (GuiObject* child : childSnapshot()) {
        if (child->findDemoTarget(item, found, rect)) {
            return true;
        }
    }
    return GuiObject::findDemoTarget(item, found, rect);
}

GuiObject* GuiPanel::hitTest(int px, int py)
{
    GuiObject* child = nullptr;
    if (childAt(px, py, &child)) {
        return child->hitTest(px, py);
    }
    return contains(px, py) ? this : nullptr;
}

GuiObject* GuiPanel::wheelTargetAt(int px, int py)
{
    GuiObject* child = nullptr;
    // Over its own bare area the panel offers no wheel target.
    return childAt(px, py, &child) ? child->wheelTargetAt(px, py) : nullptr;
}

bool GuiPanel::acceptsFocusOnClick() const
{
    return false;
}

const char* GuiPanel::className() const
{
    return "GuiPanel";
}

// This holds because a mouse event changes only which child is hovered or captured; setHovered()
// has the affected children repainted.
bool GuiPanel::mouseChangesOnlyItself() const
{
    return true;
}

void GuiPanel::tick(Uint32 now)
{
    for (GuiObject* child : childSnapshot()) {
        child->tick(now);
    }
}

void GuiPanel::setSize(SDL_Renderer*, int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    applySizer();
}

// Needs a non-null event->sdl, which handleEvent() has checked. Mouse positions become relative to
// the child: a motion at (130, 70) over a child at (110, 55) gives (20, 15). The same event object
// is rewritten at each nesting level, so the innermost receiver sees its own values.
void GuiPanel::deliver(GuiObject* child, GuiEvent* event)
{
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_MOUSEMOTION) {
        event->localX = sdl.motion.x - child->x;
        event->localY = sdl.motion.y - child->y;
    } else if (sdl.type == SDL_MOUSEBUTTONDOWN || sdl.type == SDL_MOUSEBUTTONUP) {
        event->localX = sdl.button.x - child->x;
        event->localY = sdl.button.y - child->y;
    }
    event->target = child;
    event->targetId = child->id;
    child->handleEvent(event);
}

void GuiPanel::setHovered(GuiObject* child, int px, int py)
{
    // Motion within one child ends here, so mouseEntered() and mouseLeft() run once per change.
    if (child == hovered) {
        return;
    }
    // What the hover shows lies inside the object; one that changes more asks for it itself.
    if (hovered) {
        hovered->mouseLeft();
        RepaintHoverOf(hovered);
    }
    hovered = child;
    if (child) {
        child->mouseEntered(px - child->x, py - child->y);
        RepaintHoverOf(child);
    }
}

void GuiPanel::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    switch (sdl.type) {
    case SDL_WINDOWEVENT:
        if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            setHovered(nullptr, 0, 0);
        }
        for (GuiObject* child : childSnapshot()) {
            child->handleEvent(event);
        }
        break;
    case SDL_MOUSEMOTION: {
        // While a child is captured the hover stays frozen, so a drag across neighbours does not
        // light them up.
        if (captured) {
            deliver(captured, event);
            break;
        }
        GuiObject* child = nullptr;
        if (childAt(sdl.motion.x, sdl.motion.y, &child)) {
            setHovered(child, sdl.motion.x, sdl.motion.y);
            deliver(child, event);
        } else {
            setHovered(nullptr, 0, 0);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        GuiObject* child = nullptr;
        if (!childAt(sdl.button.x, sdl.button.y, &child)) {
            break;
        }
        // A focus inside the child is handed on by the child itself (see GuiWindow::handleButtonDown).
        if (window && child->acceptsFocusOnClick() && !IsWithin(window->focus, child)) {
            window->setFocus(child);
        }
        // Set before delivery because the handler may detach the child: detachChild() then clears
        // the pointer, whereas setting it afterwards would leave it dangling.
        captured = child;
        deliver(child, event);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (captured) {
            // The capture ends before the handler runs, and the panel does not touch the child
            // afterwards, so the handler may remove it.
            GuiObject* pressed = captured;
            captured = nullptr;
            deliver(pressed, event);
        }
        break;
    default:
        break;
    }
}

void GuiPanel::mouseLeft()
{
    setHovered(nullptr, 0, 0);
}

void GuiPanel::draw(SDL_Renderer* renderer)
{
    FillRect(renderer, x, y, width, height, colour);
    if (!title.empty() && font) {
        int fontHeight = TTF_FontHeight(font);
        SDL_Color frame{120, 120, 120, 255};
        // The top edge runs through the middle of the caption: with y 50 and a font height of 16
        // it lies at 58.
        int top = y + fontHeight / 2;
        int bottom = y + height - 1;
        DrawLine(renderer, x, top, x + width - 1, top, frame);
        DrawLine(renderer, x, top, x, bottom, frame);
        DrawLine(renderer, x + width - 1, top, x + width - 1, bottom, frame);
        DrawLine(renderer, x, bottom, x + width - 1, bottom, frame);
        int captionWidth = TextWidth(font, title);
        // Blanks the frame line behind the caption, leaving 2 pixels free on each side of the
        // text, which starts at x + 6.
        FillRect(renderer, x + 4, y, captionWidth + 4, fontHeight, colour);
        DrawText(renderer, font, title, kBlack, x + 6, y);
    }
    ClipGuard clip(renderer, rect());
    for (GuiObject* child : childSnapshot()) {
        if (!ClipMisses(renderer, child->rect())) {
            child->draw(renderer);
        }
    }
}

} // namespace zumbra
