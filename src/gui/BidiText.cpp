// The bidirectional algorithm and Arabic joining come from FriBidi; only the order of a line is done
// here, since the widgets keep one glyph per character for the caret and the selection.
#include "gui/BidiText.h"

#include <fribidi.h>

#include <algorithm>

namespace zumbra {

// Takes code points to embedding levels, joined letter forms and a display order. ShapeRightToLeft
// screens a paragraph with IsRightToLeftLetter, has BidiLevels work out the levels and then
// rewrites the codes in place. LineDisplayOrder orders a single line from its codes and levels,
// with DisplayOrder as the fallback when FriBidi fails. Codes and levels run parallel, one entry
// per character, so both must be cut at the same places.
bool BidiLevels(const std::vector<Uint32>& codes, std::vector<int>& levels, ParagraphDirection direction,
                bool* rightToLeft)
{
    if (rightToLeft) {
        *rightToLeft = direction == ParagraphDirection::RightToLeft;
    }
    levels.assign(codes.size(), 0);
    const std::vector<FriBidiChar> chars(codes.begin(), codes.end());
    const auto count = FriBidiStrIndex(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> found(chars.size());
    fribidi_get_bidi_types(chars.data(), count, types.data());
    fribidi_get_bracket_types(chars.data(), count, types.data(), brackets.data());
    FriBidiParType resolved = direction == ParagraphDirection::LeftToRight   ? FRIBIDI_PAR_LTR
                              : direction == ParagraphDirection::RightToLeft ? FRIBIDI_PAR_RTL
                                                                             : FRIBIDI_PAR_ON;
    // FriBidi returns the highest level plus one, so 0 can only mean failure; text wholly at level
    // 0 gives 1. It also writes the direction it finds back into `resolved`, which is read below.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), count, &resolved, found.data()) == 0) {
        return false;
    }
    std::copy(found.begin(), found.end(), levels.begin());
    if (rightToLeft) {
        *rightToLeft = FRIBIDI_IS_RTL(resolved);
    }
    return true;
}

// Whole blocks are tested, so the digit U+0661 matches too; a match only sends the text through
// the full algorithm.
bool IsRightToLeftLetter(Uint32 code)
{
    return (code >= 0x0590 && code <= 0x08ff) || (code >= 0xfb1d && code <= 0xfdff) ||
           (code >= 0xfe70 && code <= 0xfeff) || (code >= 0x10800 && code <= 0x10fff) ||
           (code >= 0x1e800 && code <= 0x1efff);
}

bool IsStrongCharacter(Uint32 code, bool& rightToLeft)
{
    // `rightToLeft` is written even when the answer is false, and has a meaning only after true.
    const FriBidiCharType type = fribidi_get_bidi_type(code);
    rightToLeft = FRIBIDI_IS_RTL(type);
    return FRIBIDI_IS_STRONG(type);
}

bool ShapeRightToLeft(std::vector<Uint32>& codes, std::vector<int>& levels, bool* rightToLeft)
{
    if (rightToLeft) {
        *rightToLeft = false;
    }
    const bool any = std::any_of(codes.begin(), codes.end(), IsRightToLeftLetter);
    // On either way out `codes` is untouched, and `levels` still gets one 0 per character.
    if (!any || !BidiLevels(codes, levels, ParagraphDirection::FromText, rightToLeft)) {
        levels.assign(codes.size(), 0);
        return false;
    }
    std::vector<FriBidiChar> chars(codes.begin(), codes.end());
    const auto count = FriBidiStrIndex(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiLevel> found(levels.begin(), levels.end());
    std::vector<FriBidiArabicProp> joining(chars.size());
    fribidi_get_bidi_types(chars.data(), count, types.data());
    fribidi_get_joining_types(chars.data(), count, joining.data());
    // The order matters: joining types are first looked up per letter, then adjusted here to the
    // neighbours, and shaping picks the forms from them. A lam-alef ligature leaves a filler in
    // the freed place, so `codes` keeps its length.
    fribidi_join_arabic(types.data(), count, found.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, found.data(), count, joining.data(), chars.data());
    std::copy(chars.begin(), chars.end(), codes.begin());
    return true;
}

std::vector<std::size_t> DisplayOrder(const std::vector<int>& levels)
{
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (levels.empty()) {
        return order;
    }
    const int highest = *std::max_element(levels.begin(), levels.end());
    // One above the highest level stands for "no odd level", and the reversing loop then does not
    // run.
    int lowestOdd = highest + 1;
    for (int level : levels) {
        if (level % 2 == 1) {
            lowestOdd = std::min(lowestOdd, level);
        }
    }
    // Levels 0 1 1 2 2 0 start as 0 1 2 3 4 5; level 2 gives 0 1 2 4 3 5, then level 1 gives 0 3 4
    // 2 1 5, so the inner pair reads left to right again.
    for (int level = highest; level >= lowestOdd; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < order.size() && levels[order[end]] >= level) {
                ++end;
            }
            std::reverse(order.begin() + long(i), order.begin() + long(end));
            i = end;
        }
    }
    return order;
}

std::vector<std::size_t> LineDisplayOrder(const std::vector<Uint32>& codes, std::vector<int>& levels, bool rightToLeft)
{
    const std::vector<FriBidiChar> chars(codes.begin(), codes.end());
    const auto count = FriBidiStrIndex(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    fribidi_get_bidi_types(chars.data(), count, types.data());
    std::vector<FriBidiLevel> found(levels.begin(), levels.end());
    std::vector<FriBidiStrIndex> map(chars.size());
    // FriBidi permutes the map it is given, so it must start as the identity; the results are
    // indexes within this line.
    for (std::size_t i = 0; i < map.size(); ++i) {
        map[i] = FriBidiStrIndex(i);
    }
    // With flags 0 FriBidi does not move marks behind their bases. An empty line skips the call
    // and gives an empty order.
    if (count > 0 && fribidi_reorder_line(0, types.data(), count, 0, rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR,
                                          found.data(), nullptr, map.data()) == 0) {
        return DisplayOrder(levels);
    }
    std::copy(found.begin(), found.end(), levels.begin());
    return std::vector<std::size_t>(map.begin(), map.end());
}

} // namespace zumbra
