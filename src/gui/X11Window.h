// The X11 side of an SDL window, for the few things SDL2 does not do itself (screenplay window ids,
// the image clipboard, dragging files out). Everything here answers "not available" on any other
// video driver, so callers fall back without knowing about X11.
#pragma once

#include <SDL.h>

namespace zumbra {

// The X11 window id of the SDL window; false when the window is not an X11 window.
bool X11WindowId(SDL_Window* window, unsigned long& id);

} // namespace zumbra
