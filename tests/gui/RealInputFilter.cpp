// The real-input filter of the window tests.
#include "gui/RealInputFilter.h"

namespace zumbra::test {

// False withholds an event. While enabled, this covers pointer, wheel, key and text events;
// others, such as window events, still pass, as everything does when disabled.
bool RealInputFilter::filterInput(const SDL_Event& event)
{
    if (!enabled) {
        return true;
    }
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return false;
    default:
        return true;
    }
}

} // namespace zumbra::test
