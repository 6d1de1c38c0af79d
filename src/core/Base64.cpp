// Strict Base64 (RFC 4648 standard alphabet, "=" fill, no line breaks). Strictness keeps one text form
// per byte string, so stored keys and signatures compare as text.
#include "core/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its index in kAlphabet, for example 'a' to 26 and '9' to 61, or to -1
// outside it. "=" gives -1 too, so the decoder has to handle fill before calling this.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::string Base64Encode(const std::string& bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    // Read as unsigned, since a negative char would be sign-extended and spill ones into the
    // neighbouring sextets.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" becomes 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
        const unsigned value = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += kAlphabet[(value >> 6) & 63];
        text += kAlphabet[value & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // Eight bits fill one sextet and two bits of the next, the rest being zero: "M" gives
        // "TQ==".
        const unsigned value = in[i] << 16;
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        const unsigned value = (in[i] << 16) | (in[i + 1] << 8);
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += kAlphabet[(value >> 6) & 63];
        text += '=';
    }
    return text;
}

bool Base64Decode(const std::string& text, std::string& out)
{
    // Cleared before the text is read, so both arguments must not be the same string. Empty text
    // then passes as a valid encoding of no bytes.
    out.clear();
    if (text.size() % 4 != 0) {
        return false;
    }
    out.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool isLast = group + 4 == text.size();
        int sextets[4] = {};
        int fill = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[group + k];
            if (c == '=') {
                // Fill only at the third or fourth place of the last group.
                if (!isLast || k < 2) {
                    return false;
                }
                ++fill;
                continue;
            }
            // Once fill has begun, only more fill may follow, so "QQ=A" is refused.
            if (fill > 0) {
                return false;
            }
            sextets[k] = SextetOf(c);
            if (sextets[k] < 0) {
                return false;
            }
        }
        // Fill places keep their initial zero. "TQ==" gives 19 and 16, so 0x4D0000, and with a
        // fill of 2 only the byte 0x4D is written.
        const unsigned value = (sextets[0] << 18) | (sextets[1] << 12) | (sextets[2] << 6) | sextets[3];
        out += static_cast<char>((value >> 16) & 0xFF);
        if (fill < 2) {
            out += static_cast<char>((value >> 8) & 0xFF);
        }
        if (fill < 1) {
            out += static_cast<char>(value & 0xFF);
        }
    }
    return true;
}
