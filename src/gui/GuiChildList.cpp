// Walks over the children of windows and panels.
#include "gui/GuiChildList.h"

#include <algorithm>

namespace zumbra {

// Searches and copies an ordered child list without owning anything itself. Name searches go down
// through findByName in list order over a snapshot, while the hit test runs from the back, where
// the topmost child is. A snapshot holds plain pointers, so it survives additions to the list but
// not the destruction of a child it still has to visit.
std::vector<GuiObject*> ChildSnapshot(const GuiChildList& children)
{
    std::vector<GuiObject*> snapshot;
    snapshot.reserve(children.size());
    for (const auto& child : children) {
        snapshot.push_back(child.get());
    }
    return snapshot;
}

GuiObject* TopmostChildAt(const GuiChildList& children, int x, int y)
{
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->contains(x, y)) {
            return child->get();
        }
    }
    return nullptr;
}

GuiObject* FindByNameAmong(GuiObject& container, const GuiChildList& children, const std::string& name)
{
    if (name.empty()) {
        return nullptr;
    }
    if (container.name == name) {
        return &container;
    }
    for (GuiObject* child : ChildSnapshot(children)) {
        if (GuiObject* found = child->findByName(name)) {
            return found;
        }
    }
    return nullptr;
}

std::unique_ptr<GuiObject> TakeChild(GuiChildList& children, const GuiObject* child)
{
    auto found = std::find_if(children.begin(), children.end(),
                              [child](const std::unique_ptr<GuiObject>& owned) { return owned.get() == child; });
    if (found == children.end()) {
        return nullptr;
    }
    // Moved out before the erase, which would otherwise destroy the child.
    std::unique_ptr<GuiObject> owned = std::move(*found);
    children.erase(found);
    return owned;
}

} // namespace zumbra
