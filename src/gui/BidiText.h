// Right-to-left text for widgets that place glyphs themselves (the one-line fields): the embedding
// levels of the Unicode bidirectional algorithm, Arabic letters replaced by their joined forms, and the
// display order of a line. Texts without right-to-left letters are left alone at the cost of one look
// at each character.
#pragma once

#include <SDL_stdinc.h>

#include <cstddef>
#include <vector>

namespace zumbra {

// Each character's embedding level by the bidirectional algorithm (odd: right to left), the
// paragraph's direction taken from its first strong letter; false (all 0) when that fails.
bool BidiLevels(const std::vector<Uint32>& codes, std::vector<int>& levels);

// True when the text has right-to-left letters; then `levels` holds each character's embedding level
// (odd: right to left, the paragraph's direction from its first strong letter) and `codes` has its
// Arabic letters in their joined presentation forms and the brackets of right-to-left runs mirrored.
bool ShapeRightToLeft(std::vector<Uint32>& codes, std::vector<int>& levels);

// The indexes 0..levels.size()−1 in display order, left to right: from the highest level down to the
// lowest odd one, every stretch at that level or above is reversed.
std::vector<std::size_t> DisplayOrder(const std::vector<int>& levels);

} // namespace zumbra
