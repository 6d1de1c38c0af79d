// Right-to-left text for widgets that place glyphs themselves (the one-line fields): the embedding
// levels of the Unicode bidirectional algorithm, Arabic letters replaced by their joined forms, and the
// display order of a line. Texts without right-to-left letters are left alone at the cost of one look
// at each character.
#pragma once

#include <SDL_stdinc.h>

#include <cstddef>
#include <vector>

namespace zumbra {

enum class ParagraphDirection
{
    // From the first strong letter; left to right when there is none.
    FromText,
    LeftToRight,
    RightToLeft,
};

// Each character's embedding level by the bidirectional algorithm (odd: right to left) for one
// paragraph; `rightToLeft`, when given, learns the paragraph's direction. False (all 0, left to right)
// when that fails.
bool BidiLevels(const std::vector<Uint32>& codes, std::vector<int>& levels,
                ParagraphDirection direction = ParagraphDirection::FromText, bool* rightToLeft = nullptr);

// True when the code point is a letter of a right-to-left script: only texts with one need ordering.
bool IsRightToLeftLetter(Uint32 code);
// True when the code point has a direction of its own (a letter, not a digit, blank or sign); then
// `rightToLeft` tells which.
bool IsStrongCharacter(Uint32 code, bool& rightToLeft);

// True when the paragraph has right-to-left letters; then `levels` holds each character's embedding
// level (odd: right to left, the paragraph's direction from its first strong letter, which
// `rightToLeft` learns when given) and `codes` has its Arabic letters in their joined presentation
// forms and the brackets of right-to-left runs mirrored.
bool ShapeRightToLeft(std::vector<Uint32>& codes, std::vector<int>& levels, bool* rightToLeft = nullptr);

// The indexes 0..levels.size()−1 in display order, left to right: from the highest level down to the
// lowest odd one, every stretch at that level or above is reversed.
std::vector<std::size_t> DisplayOrder(const std::vector<int>& levels);

// The characters of one line of a paragraph (their code points and paragraph levels) in display order,
// left to right: blanks at the line's end take the paragraph's level. A combining mark of a
// right-to-left run comes before its base, where the pen of such a run meets it: the fonts draw
// those marks from the base's left edge. `levels` becomes the levels as the line shows them.
std::vector<std::size_t> LineDisplayOrder(const std::vector<Uint32>& codes, std::vector<int>& levels, bool rightToLeft);

} // namespace zumbra
