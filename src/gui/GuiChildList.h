// The owned, ordered children of a window or panel (the last is on top) and the walks over them that
// both containers share.
#pragma once

#include "gui/GuiObject.h"

#include <memory>
#include <string>
#include <vector>

namespace zumbra {

using GuiChildList = std::vector<std::unique_ptr<GuiObject>>;

// The children as plain pointers, for walks during which handlers may add children.
std::vector<GuiObject*> ChildSnapshot(const GuiChildList& children);
// The topmost child whose rectangle contains the point, or null.
GuiObject* TopmostChildAt(const GuiChildList& children, int x, int y);
// The container itself when its own name matches, else the first child (in order) that finds the name.
GuiObject* FindByNameAmong(GuiObject& container, const GuiChildList& children, const std::string& name);
// Takes the child out of the list and hands its ownership back; null when it is not in the list.
std::unique_ptr<GuiObject> TakeChild(GuiChildList& children, const GuiObject* child);

} // namespace zumbra
