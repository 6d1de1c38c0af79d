// The window's keyboard focus order: Tab and Shift+Tab walk the fields, boxes and buttons a user can
// reach, in reading order within each container (top to bottom, then left to right in a row), and
// Alt with an underlined letter opens that menu of the bar. Hidden and covered widgets, popups and
// read-only fields are passed over. F10 opens the bar's first menu.
#include "gui/GuiEngine.h"
#include "gui/GuiMenuHooks.h"
#include "gui/GuiPanel.h"
#include "gui/GuiSplitterWindow.h"
#include "gui/GuiWindow.h"

#include <algorithm>
#include <cstdlib>

namespace zumbra {

namespace {

// Children in reading order: sorted by their middle's height, and those whose middles lie within half
// a height of a row's first one form that row, sorted from the left.
std::vector<GuiObject*> ReadingOrder(std::vector<GuiObject*> objects)
{
    auto middle = [](const GuiObject* object) { return object->y + object->height / 2; };
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const GuiObject* a, const GuiObject* b) { return middle(a) < middle(b); });
    auto rowStart = objects.begin();
    while (rowStart != objects.end()) {
        const GuiObject* first = *rowStart;
        auto rowEnd = std::find_if(rowStart, objects.end(), [&](const GuiObject* object) {
            return std::abs(middle(object) - middle(first)) > std::max(first->height / 2, 1);
        });
        std::stable_sort(rowStart, rowEnd, [](const GuiObject* a, const GuiObject* b) { return a->x < b->x; });
        rowStart = rowEnd;
    }
    return objects;
}

} // namespace

void GuiWindow::collectTabStops(GuiObject* object, std::vector<GuiObject*>& stops)
{
    if (std::find(popups.begin(), popups.end(), object) != popups.end()) {
        return;
    }
    if (auto* panel = dynamic_cast<GuiPanel*>(object)) {
        for (GuiObject* child : ReadingOrder(ChildSnapshot(panel->children))) {
            collectTabStops(child, stops);
        }
        return;
    }
    if (auto* splitter = dynamic_cast<GuiSplitterWindow*>(object)) {
        collectTabStops(splitter->first.get(), stops);
        collectTabStops(splitter->second.get(), stops);
        return;
    }
    VisibleRect shown;
    if (object && object->width > 0 && object->height > 0 && object->isTabStop() && visibleRect(object, shown)) {
        stops.push_back(object);
    }
}

std::vector<GuiObject*> GuiWindow::tabStops()
{
    std::vector<GuiObject*> stops;
    for (GuiObject* child : ReadingOrder(childSnapshot())) {
        collectTabStops(child, stops);
    }
    return stops;
}

bool GuiWindow::moveFocus(bool forward)
{
    const std::vector<GuiObject*> stops = tabStops();
    if (stops.empty()) {
        return false;
    }
    auto current = std::find(stops.begin(), stops.end(), focus);
    size_t next = 0;
    if (current == stops.end()) {
        next = forward ? 0 : stops.size() - 1;
    } else {
        const size_t at = size_t(current - stops.begin());
        next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    }
    setFocus(stops[next]);
    return true;
}

bool GuiWindow::handleFocusKey(const SDL_Keysym& key)
{
    if (key.sym != SDLK_TAB || (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) {
        return false;
    }
    if (focus && focus->keepsTabKey()) {
        return false;
    }
    moveFocus((key.mod & KMOD_SHIFT) == 0);
    return true;
}

bool GuiWindow::handleMnemonicKey(const SDL_Keysym& key)
{
    // F10 alone leads into the menu bar at its first menu, as desktops do; Shift+F10 is the context menu.
    if (key.sym == SDLK_F10 && (key.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
        GuiMenuBarHooks* bar = menuBar();
        if (!bar || !bar->openFirstMenu()) {
            return false;
        }
        GuiEngine::requestRedraw();
        return true;
    }
    // The left Alt only: AltGr (reported as the right one) types characters such as "@" and "{".
    if ((key.mod & KMOD_LALT) == 0 || (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0) {
        return false;
    }
    GuiMenuBarHooks* bar = menuBar();
    if (!bar || !bar->openMenuByMnemonic(int(key.sym))) {
        return false;
    }
    GuiEngine::requestRedraw();
    return true;
}

} // namespace zumbra
