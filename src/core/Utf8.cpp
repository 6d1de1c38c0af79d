// The one UTF-8 decoder. It is strict so that a text that passes IsValidUtf8 has exactly one reading,
// whoever reads it later.
#include "core/Utf8.h"

#include <cstdint>
#include <cstring>

// Needs pos < text.size(). The returned length is at least 1, so a loop that adds it always moves
// on; every malformed sequence yields the replacement character with length 1, and decoding
// resumes at the very next byte.
Utf8Step DecodeUtf8(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 are left out because two bytes starting with them could only spell values
    // below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // The minimum is the smallest value that needs this many bytes. It refuses longer
        // spellings of small values: E0 80 AF would give 0x2F, which is below 0x800.
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {kReplacementCharacter, 1};
    }
    // The sequence is cut off by the end of the text; this test keeps the loop below from reading
    // past it.
    if (length > text.size() - pos) {
        return {kReplacementCharacter, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is given up, so in E2 41 the "A" is still read as its own
            // character.
            return {kReplacementCharacter, 1};
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        value = (value << 6) | (next & 0x3F);
    }
    // The lead and continuation tests still let through ED A0 80, the surrogate 0xD800, and F4 90
    // 80 80, which is 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {kReplacementCharacter, 1};
    }
    return {value, length};
}

std::size_t Utf8CharacterStart(std::string_view text, std::size_t pos)
{
    const auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // A position at or behind the end, or already on a first byte, stays as it is.
    if (pos >= text.size() || !isContinuation(pos)) {
        return pos;
    }
    // A sequence is at most four bytes long, so its first byte is at most three before.
    for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
        const std::size_t lead = pos - back;
        if (!isContinuation(lead)) {
            // The nearest byte that is no continuation decides. In a euro sign, position 2 finds
            // the lead two bytes back with length 3 > 2 and moves to it; a stray continuation byte
            // after "a" finds length 1, which does not reach it, and stays.
            return DecodeUtf8(text, lead).length > back ? lead : pos;
        }
    }
    return pos;
}

// Rounds up where Utf8CharacterStart rounds down: position 1 inside a three-byte character at 0
// gives 3. A boundary or a stray byte comes back unchanged.
std::size_t Utf8CharacterEnd(std::string_view text, std::size_t pos)
{
    const std::size_t start = Utf8CharacterStart(text, pos);
    return start == pos ? pos : start + DecodeUtf8(text, start).length;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8(text, pos);
        // Length 1 with a byte from 0x80 on is the mark of a failed decode. Comparing with the
        // replacement character instead would refuse a text that really contains it, encoded as EF
        // BF BD with length 3.
        if (step.length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) {
            return false;
        }
        pos += step.length;
    }
    return true;
}

// Expects a code point up to 0x10FFFF that is no surrogate; DecodeUtf8 then reads the same value
// back.
void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // 0xE9 is split into 3 and 0x29, which gives the bytes C3 A9.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

namespace {

// Whether the eight bytes from `pos` on are all ASCII, each of them one character: text fields count
// and place characters on every keystroke, and most of their text is ASCII.
bool EightAscii(std::string_view text, std::size_t pos)
{
    if (text.size() - pos < 8) {
        return false;
    }
    std::uint64_t bytes = 0;
    // Copied because the position need not be aligned for a 64-bit read.
    std::memcpy(&bytes, text.data() + pos, 8);
    // The mask picks the top bit of every byte, so the byte order of the machine does not matter.
    return (bytes & 0x8080808080808080ULL) == 0;
}

} // namespace

std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (EightAscii(text, pos)) {
            pos += 8;
            count += 8;
        } else {
            // A malformed byte counts as one character, just as Utf8ByteOffset steps over it, so
            // the two functions agree on any text.
            pos += DecodeUtf8(text, pos).length;
            ++count;
        }
    }
    return count;
}

std::size_t Utf8ByteOffset(std::string_view text, std::size_t characters)
{
    std::size_t pos = 0;
    std::size_t i = 0;
    while (i < characters && pos < text.size()) {
        // With fewer than eight characters left to go, a jump of eight would overshoot the target.
        if (characters - i >= 8 && EightAscii(text, pos)) {
            pos += 8;
            i += 8;
        } else {
            pos += DecodeUtf8(text, pos).length;
            ++i;
        }
    }
    // A count beyond the text's characters gives the text's size.
    return pos;
}

bool IsControlCharacter(char32_t codePoint)
{
    // These are code points, not bytes: 0x85 inside a longer character is no control, while C2 85
    // decodes to one.
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F);
}

std::string ReplaceControlCharacters(std::string_view text, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8(text, pos);
        if (IsControlCharacter(step.codePoint)) {
            out += replacement;
        } else {
            // Copies the original bytes, not the decoded value, so malformed bytes pass through
            // unchanged.
            out += text.substr(pos, step.length);
        }
        pos += step.length;
    }
    return out;
}

// Walks the text as ReplaceControlCharacters does, so it is true exactly when that function would
// replace something.
bool HasControlCharacter(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8(text, pos);
        if (IsControlCharacter(step.codePoint)) {
            return true;
        }
        pos += step.length;
    }
    return false;
}

bool IsBidiOverride(char32_t codePoint)
{
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

bool IsBidiControl(char32_t codePoint)
{
    // The three added code points are single invisible direction marks; unlike the ranges in
    // IsBidiOverride they open or close no run of text.
    return IsBidiOverride(codePoint) || codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F;
}

bool IsControlOrLineSeparator(char32_t codePoint)
{
    // U+2028 and U+2029 break lines but lie outside the control ranges, so they are tested
    // separately.
    return IsControlCharacter(codePoint) || codePoint == 0x2028 || codePoint == 0x2029;
}
