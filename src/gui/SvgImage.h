// Drawings (SVG) rendered whole, their text too. A drawing comes from other people like any image: it
// is read with no location of its own, so it reaches no file or address outside its bytes, and it is
// rendered at a size the caller bounds, whatever size it declares.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zumbra {

// The drawing rendered in its own proportions to fit maxSide × maxSide (a drawing that declares no
// proportions fills the square). Owned by the caller; null with a German reason when the data is no
// drawing that can be read, or when memory runs out.
SDL_Surface* RenderSvg(const uint8_t* data, size_t size, int maxSide, std::string& error);

} // namespace zumbra
