// Defaults of the widget contract. Containers and widgets override what they need; the defaults
// describe an opaque rectangle without value, parts or wheel handling.
#include "gui/GuiObject.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

namespace zumbra {

// Supplies the neutral behaviour a widget has until a subclass overrides it, and the redraw path
// widgets share. A change enters through invalidate(), which marks the object dirty and asks
// either for a full redraw or, while the engine works in place, for one of the object's rectangle
// alone. The window pointer stays null until the object is attached; until then renderer() gives
// null, deleteLater() does nothing and invalidateArea() falls back to a full redraw.
GuiObject::GuiObject(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour)
    : x(x), y(y), relX(x), relY(y), width(width), height(height), parent(parent), id(id), colour(colour)
{
}

GuiObject::~GuiObject()
{
    if (cacheTexture) {
        SDL_Renderer* target = renderer();
        if (target) {
            ReleaseTextureLater(target, cacheTexture);
        }
        // Without a renderer the texture has already gone with it.
        cacheTexture = nullptr;
    }
}

GuiObject* GuiObject::tooltipSource()
{
    return this;
}

GuiObject* GuiObject::findByName(const std::string& wanted)
{
    return !wanted.empty() && wanted == name ? this : nullptr;
}

bool GuiObject::findDemoItem(const std::string&, SDL_Rect*)
{
    return false;
}

// The holder is written only after findDemoItem() has succeeded, so a failed search leaves it
// untouched; found may be null when the caller needs just the rectangle.
bool GuiObject::findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect)
{
    if (!findDemoItem(item, rect)) {
        return false;
    }
    if (found) {
        *found = this;
    }
    return true;
}

bool GuiObject::getValueText(std::string&) const
{
    return false;
}

bool GuiObject::setValueText(const std::string&)
{
    return false;
}

bool GuiObject::getItemValue(const std::string&, std::string&) const
{
    return false;
}

bool GuiObject::setItemValue(const std::string&, const std::string&)
{
    return false;
}

GuiObject* GuiObject::hitTest(int px, int py)
{
    return contains(px, py) ? this : nullptr;
}

bool GuiObject::acceptsWheel() const
{
    return false;
}

bool GuiObject::acceptsFocusOnClick() const
{
    return true;
}

// A class becomes a tab stop by inheriting IEditable; a focusable control without that interface
// has to override this.
bool GuiObject::isTabStop() const
{
    return dynamic_cast<const IEditable*>(this) != nullptr;
}

bool GuiObject::keepsTabKey() const
{
    // A text editor takes Tab as text; a one-line field says otherwise itself.
    return dynamic_cast<const IEditable*>(this) != nullptr;
}

GuiObject* GuiObject::wheelTargetAt(int, int)
{
    return acceptsWheel() ? this : nullptr;
}

bool GuiObject::usesRenderCache() const
{
    return false;
}

const char* GuiObject::className() const
{
    return "GuiObject";
}

void GuiObject::tick(Uint32)
{
}

void GuiObject::draw(SDL_Renderer* target)
{
    SDL_SetRenderDrawColor(target, colour.r, colour.g, colour.b, colour.a);
    SDL_Rect area = rect();
    SDL_RenderFillRect(target, &area);
}

// Stores the size and nothing more: running layout() and asking for a redraw are left to the
// caller.
void GuiObject::setSize(SDL_Renderer*, int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}

void GuiObject::mouseEntered(int, int)
{
}

void GuiObject::mouseLeft()
{
}

void GuiObject::focusLost(GuiObject*)
{
}

void GuiObject::layout()
{
}

void GuiObject::invalidate()
{
    // The first test covers every object; the second only those that promise that a mouse event
    // changes nothing outside their rectangle.
    if (GuiEngine::redrawsInPlace() || (GuiEngine::routesMouseInPlace() && mouseChangesOnlyItself())) {
        invalidateArea();
        return;
    }
    dirty = true;
    GuiEngine::requestRedraw();
}

bool GuiObject::mouseChangesOnlyItself() const
{
    return false;
}

void RepaintHoverOf(GuiObject* object)
{
    if (!object->mouseChangesOnlyItself()) {
        object->invalidateArea();
    }
}

void GuiObject::invalidateArea()
{
    dirty = true;
    // Without a window there is no damage list to add the rectangle to.
    if (!window) {
        GuiEngine::requestRedraw();
        return;
    }
    window->addDamage(rect());
    GuiEngine::requestRedrawOfDamage();
}

void GuiObject::deleteLater()
{
    if (window) {
        window->deleteLater(this);
    }
}

SDL_Renderer* GuiObject::renderer() const
{
    // The destructor comes through here too, so an object that was never attached must get null.
    if (!window || !window->appWindow) {
        return nullptr;
    }
    return window->appWindow->renderer.get();
}

} // namespace zumbra
