// Lines that mix reading directions and scripts, for the tests of caret, clicks and selection in the
// text field and the editor: Latin, Hebrew (also pointed), Arabic with its own digits, numbers in
// right-to-left text, Chinese, combining marks and an emoji.
#pragma once

namespace zumbra::test {

struct MixedLine
{
    const char* text;
    // How each character reads: 'L' left to right, 'R' right to left.
    const char* directions;
};

inline constexpr MixedLine kMixedLines[] = {
    {"Grüße שלום", "LLLLLLRRRR"},
    {"שלום עולם", "RRRRRRRRR"},
    // Arabic with its own digits and a Hebrew word before Latin ones: the numbers read left to right.
    {"سلام ١٢", "RRRRRLL"},
    {"ש 13", "RRLL"},
    {"abc 123 שלום 45", "LLLLLLLLRRRRRLL"},
    {"会议 שלום", "LLLRRRR"},
    // Combining marks on Latin and (pointed) Hebrew letters.
    {"Cafe\xCC\x81 ok", "LLLLLLLL"},
    {"\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D", "RRRRRRR"},
    {"Feier 🎉 ok", "LLLLLLLLLL"},
};

} // namespace zumbra::test
