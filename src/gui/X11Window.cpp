// X11 window ids through SDL's window-manager information.
#include "gui/X11Window.h"

#include <SDL_syswm.h>

namespace zumbra {

// Asks SDL for the native window and gives its id only under the X11 subsystem; on failure id
// keeps its old value.
bool X11WindowId(SDL_Window* window, unsigned long& id)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    id = static_cast<unsigned long>(info.info.x11.window);
    return true;
#else
    (void)window;
    (void)id;
    return false;
#endif
}

} // namespace zumbra
