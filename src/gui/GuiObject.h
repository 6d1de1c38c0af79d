// Base of every widget and of the window root. Its virtual operations are the whole contract between
// a window and its widgets: hit testing, wheel routing, focus, ticking, drawing, resizing, events and
// the lookups and value access through which screenplays find and drive widgets by name.
#pragma once

#include "gui/GuiEvent.h"

#include <SDL.h>

#include <string>

namespace zumbra {

class GuiWindow;

// Positions are absolute window coordinates once the object has been added to a window or panel;
// relX/relY keep the position relative to the container so that a moved container can place it again.
// Widgets are created with new and handed to a window or panel, which owns and deletes them.
class GuiObject
{
public:
    GuiObject(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour);
    GuiObject(const GuiObject&) = delete;
    GuiObject& operator=(const GuiObject&) = delete;

    // The object whose tooltip is shown while the mouse rests here.
    virtual GuiObject* tooltipSource();
    // The object itself when name is not empty and equals its name; containers also search inside.
    virtual GuiObject* findByName(const std::string& name);
    // Widgets with named parts (menu rows, tools, tree-list headers) give the part's rectangle.
    virtual bool findDemoItem(const std::string& item, SDL_Rect* rect);
    // Calls findDemoItem and, when it succeeds, names this object as the holder.
    virtual bool findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect);
    // Value access for screenplays; false means the object has no value (out stays untouched).
    virtual bool getValueText(std::string& out) const;
    virtual bool setValueText(const std::string& value);
    virtual bool getItemValue(const std::string& item, std::string& out) const;
    virtual bool setItemValue(const std::string& item, const std::string& value);
    // The object when the point lies in [x, x + width) × [y, y + height); containers answer with a child.
    virtual GuiObject* hitTest(int px, int py);
    virtual bool acceptsWheel() const;
    virtual bool acceptsFocusOnClick() const;
    // Tab and Shift+Tab stop here. Editors and controls say yes; labels, bars and containers no.
    virtual bool isTabStop() const;
    // True keeps Tab for the object itself (an editor indents with it) instead of moving the focus.
    virtual bool keepsTabKey() const;
    // The object that takes a wheel event at the point; the default ignores the point.
    virtual GuiObject* wheelTargetAt(int px, int py);
    // True when a mouse event the object takes changes nothing but what it draws inside its rectangle,
    // each change with an invalidate(), and reaches the application only through commands or callbacks
    // (GuiEngine::MouseRouting): the window then draws the object alone for it. False by default.
    virtual bool mouseChangesOnlyItself() const;
    // True makes the window draw the object through a cached texture that is redrawn only when dirty.
    virtual bool usesRenderCache() const;
    virtual const char* className() const;
    // Called once per frame with SDL_GetTicks() (timers, blinking, auto-repeat).
    virtual void tick(Uint32 now);
    virtual void draw(SDL_Renderer* renderer);
    virtual void setSize(SDL_Renderer* renderer, int newWidth, int newHeight);
    virtual void handleEvent(GuiEvent* event) = 0;
    // Called when the object becomes the one under the mouse, with the mouse relative to it.
    virtual void mouseEntered(int localX, int localY);
    virtual void mouseLeft();
    virtual void focusLost(GuiObject* next);
    // Called when the object is added to a window or panel and after size changes.
    virtual void layout();
    // Hands a cached texture to the deferred release of its window's renderer.
    virtual ~GuiObject();

    // Marks the cached rendering dirty and asks the engine for a redraw; every visible change goes here.
    void invalidate();
    // The same for a change that stays inside the object's rectangle, which has not moved since the last
    // frame (a caret's blink): the window then draws that rectangle alone.
    void invalidateArea();
    // Deletes the object after the current event, when it belongs to a window; otherwise nothing.
    void deleteLater();
    // The renderer of the object's window, or null while the object is not in a window.
    SDL_Renderer* renderer() const;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    SDL_Rect rect() const { return SDL_Rect{x, y, width, height}; }

    int x = 0;
    int y = 0;
    int relX = 0;
    int relY = 0;
    int width = 0;
    int height = 0;
    GuiObject* parent = nullptr;
    GuiWindow* window = nullptr;
    int id = -1;
    SDL_Color colour{0, 0, 0, 0};
    bool focused = false;
    std::string tooltip;
    std::string name;
    SDL_Texture* cacheTexture = nullptr;
    bool dirty = true;
};

// After the mouse entered or left the object: draws its rectangle again, unless it invalidates what a
// mouse event changes of it itself (mouseChangesOnlyItself).
void RepaintHoverOf(GuiObject* object);

} // namespace zumbra
