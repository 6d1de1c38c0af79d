// The source side of the X11 drag-and-drop protocol (XDND) on the connection of an SDL window.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace zumbra {

// Drags the URI list from the window until the drag ends; gives a DragResult. ran is set when the
// drag took the pointer (so the real button release went to the drag, not to SDL). Windows with the
// given X11 ids (the program's own) are no drop targets.
int X11DragUriList(SDL_Window* window, const std::string& uriList, const std::vector<unsigned long>& ownWindows,
                   bool& ran);

} // namespace zumbra
