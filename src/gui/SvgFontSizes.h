// Judging a drawing's font sizes before its text is laid out. The drawing library ends the whole
// program (an error it cannot recover from) once a font reaches about two million units, and a drawing
// comes from other people like any image, so a size that could get that far is refused beforehand.
#pragma once

#include <string>
#include <string_view>

namespace zumbra {

// The largest font size, in the drawing's own units, that a drawing may reach.
inline constexpr double kLargestDrawingFontSize = 1e6;

// False with a German reason when a font of the drawing may grow beyond kLargestDrawingFontSize, or when
// a size cannot be read. The bound is what sizes can combine to: the largest absolute size, times every
// relative size an element gives itself (once each, as no element stands twice in its own ancestry),
// times a style sheet's largest relative size once per level an element can stand at, since a sheet's
// rule may apply at every level, through references too. The drawing's own entities are expanded first.
bool DrawingFontSizesAreSafe(std::string_view svg, std::string& error);

} // namespace zumbra
