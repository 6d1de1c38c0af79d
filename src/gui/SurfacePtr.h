// An SDL surface with a single owner, for the code that decodes, converts or draws into surfaces.
#pragma once

#include <SDL.h>

#include <memory>

namespace zumbra {

struct SurfaceDeleter
{
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

} // namespace zumbra
