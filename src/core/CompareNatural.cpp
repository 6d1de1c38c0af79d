// Natural comparison of texts: letters folded to what a German reader sorts them as, then byte by
// byte with digit runs read as numbers. Pure ASCII, most titles, is compared and keyed where it lies.
#include "core/CompareNatural.h"

#include "core/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace zumbra {

namespace {

// The base letters of U+00C0 to U+00FF; '-' keeps the character (the signs x and ÷), '1' is "ae",
// '2' "th" and '3' "ss".
constexpr char kLatin1[] = "aaaaaa1ceeeeiiiidnooooo-ouuuuy23aaaaaa1ceeeeiiiidnooooo-ouuuuy2y";
// The base letters of U+0100 to U+017F; '4' is "ij", '5' "oe".
constexpr char kExtendedA[] = "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii44jjkkkllllllllllnnnnnnnnnoooooo"
                              "55rrrrrrsssssssstttttt"
                              "uuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof kLatin1 == 0x40 + 1 && sizeof kExtendedA == 0x80 + 1);

bool IsAscii(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The text as it sorts: every folded letter becomes its ASCII base, marks written apart vanish, and
// everything else stays as it was (a character outside the tables keeps its bytes, after all ASCII).
void Fold(const std::string& text, std::string& folded)
{
    folded.clear();
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            folded += text[i++];
            continue;
        }
        const Utf8Step step = DecodeUtf8(text, i);
        const char32_t c = step.codePoint;
        char base = '-';
        if (step.length > 1 && c >= 0xC0 && c <= 0xFF) {
            base = kLatin1[c - 0xC0];
        } else if (step.length > 1 && c >= 0x100 && c <= 0x17F) {
            base = kExtendedA[c - 0x100];
        } else if (c == 0x1E9E) { // the capital sharp s
            base = '3';
        } else if (c >= 0x300 && c <= 0x36F) { // combining marks
            i += step.length;
            continue;
        }
        static const char* const kPairs[] = {"ae", "th", "ss", "ij", "oe"};
        if (base == '-') {
            folded.append(text, i, step.length);
        } else if (base >= '1' && base <= '5') {
            folded += kPairs[base - '1'];
        } else {
            folded += base;
        }
        i += step.length;
    }
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

unsigned char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// CompareNatural of texts already folded.
int CompareFoldedTexts(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    for (;;) {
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

} // namespace

int CompareNatural(const std::string& a, const std::string& b)
{
    if (IsAscii(a) && IsAscii(b)) {
        return CompareFoldedTexts(a, b);
    }
    // Kept per thread, so that sorting a long list of German titles allocates nothing per comparison.
    thread_local std::string foldedA;
    thread_local std::string foldedB;
    Fold(a, foldedA);
    Fold(b, foldedB);
    return CompareFoldedTexts(foldedA, foldedB);
}

std::string NaturalSortKey(const std::string& text)
{
    std::string key;
    key.reserve(text.size() + 8);
    AppendNaturalSortKey(text, key);
    return key;
}

void AppendNaturalSortKey(const std::string& given, std::string& key)
{
    thread_local std::string folded;
    const bool ascii = IsAscii(given);
    if (!ascii) {
        Fold(given, folded);
    }
    const std::string& text = ascii ? given : folded;
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        size_t start = i;
        while (i < size && !IsDigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i > start) {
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
        const char marker[5] = {'0', char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
        key.append(marker, sizeof marker);
        key.append(text, i, end - i);
        i = end;
    }
}

} // namespace zumbra
