// Cleaning an ID's name: one pass over its code points, so a forged line or a reordered display needs
// no second look anywhere the name is shown or signed.
#include "core/IdentityName.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// The code point at `at` and its length in bytes; a byte that starts no well-formed sequence counts as
// one byte of U+FFFD.
std::uint32_t DecodeAt(const std::string& text, std::size_t at, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t size = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return kReplacement;
    }
    if (text.size() - at < size) {
        return kReplacement;
    }
    for (std::size_t k = 1; k < size; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) {
            return kReplacement;
        }
        value = (value << 6) | (byte(at + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return kReplacement;
    }
    length = size;
    return value;
}

bool IsControl(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool IsBidiControl(std::uint32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string CleanIdentityName(const std::string& name)
{
    std::string clean;
    clean.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = 1;
        const std::uint32_t c = DecodeAt(name, at, length);
        if (IsControl(c)) {
            clean += ' ';
        } else if (!IsBidiControl(c)) {
            AppendUtf8(clean, c);
        }
        at += length;
    }
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}
