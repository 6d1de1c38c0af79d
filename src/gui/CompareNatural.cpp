// Natural comparison of texts, byte by byte with digit runs read as numbers.
#include "gui/CompareNatural.h"

#include <cstddef>
#include <cstdint>

namespace zumbra {

namespace {

// Orders texts in two ways that agree: CompareNatural walks two texts side by side, and
// AppendNaturalSortKey turns one text into bytes whose plain order gives the same result. Both
// skip leading zeros, let the length of a digit run decide before its digits, and fold case
// through LowerAscii. A change to the rules in one must be made in the other, or lists sorted by
// key will disagree with direct comparisons.
bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Bytes from 0x80 up pass through unchanged, so the parts of UTF-8 sequences stay intact.
unsigned char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

int CompareNatural(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        // A text that is a prefix of the other comes first.
        if (i >= a.size()) {
            return j < b.size() ? -1 : 0;
        }
        if (j >= b.size()) {
            return 1;
        }
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb)) {
            while (i < a.size() && a[i] == '0') {
                ++i;
            }
            while (j < b.size() && b[j] == '0') {
                ++j;
            }
            // Only zeros were left on both sides, as in "a0" and "a00", so the numbers are equal
            // and nothing follows.
            if (i >= a.size() && j >= b.size()) {
                return 0;
            }
            if (j >= b.size()) {
                return 1;
            }
            size_t endA = i;
            while (endA < a.size() && IsDigit(static_cast<unsigned char>(a[endA]))) {
                ++endA;
            }
            size_t endB = j;
            while (endB < b.size() && IsDigit(static_cast<unsigned char>(b[endB]))) {
                ++endB;
            }
            size_t lengthA = endA - i;
            size_t lengthB = endB - j;
            // With leading zeros gone, the longer run is the larger number: "9" has one digit,
            // "10" two. No number is computed, so long runs cannot overflow.
            if (lengthA != lengthB) {
                return lengthA < lengthB ? -1 : 1;
            }
            for (; i < endA; ++i, ++j) {
                if (a[i] != b[j]) {
                    return a[i] < b[j] ? -1 : 1;
                }
            }
            continue;
        }
        if (ca >= 0x80) {
            if (cb < 0x80) {
                return 1;
            }
            if (ca != cb) {
                return ca < cb ? -1 : 1;
            }
        } else {
            if (cb >= 0x80) {
                return -1;
            }
            unsigned char la = LowerAscii(ca);
            unsigned char lb = LowerAscii(cb);
            if (la != lb) {
                return la < lb ? -1 : 1;
            }
        }
        ++i;
        ++j;
    }
}

std::string NaturalSortKey(const std::string& text)
{
    std::string key;
    key.reserve(text.size() + 8);
    AppendNaturalSortKey(text, key);
    return key;
}

void AppendNaturalSortKey(const std::string& text, std::string& key)
{
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        size_t start = i;
        while (i < size && !IsDigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i > start) {
            // The key may already hold other texts' keys, so writing starts at its present end.
            size_t at = key.size();
            key.resize(at + (i - start));
            for (size_t k = start; k < i; ++k) {
                auto c = static_cast<unsigned char>(text[k]);
                key[at++] = static_cast<char>(LowerAscii(c));
            }
        }
        if (i >= size) {
            break;
        }
        // Against any other character every digit compares as '0' would (no non-digit lies between
        // '0' and '9'); against another run, the length decides before the digits.
        while (i < size && text[i] == '0') {
            ++i;
        }
        size_t end = i;
        while (end < size && IsDigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        auto length = static_cast<uint32_t>(end - i);
        // The length goes in with its highest byte first, so that comparing bytes compares
        // lengths. "Teil 10" becomes "teil ", '0', 0, 0, 0, 2, "10" and sorts after "Teil 9" with
        // length 1. A run of zeros alone has length 0 and no digits.
        const char marker[5] = {'0', char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
        key.append(marker, sizeof marker);
        key.append(text, i, end - i);
        i = end;
    }
}

} // namespace zumbra
