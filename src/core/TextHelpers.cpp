// The locale-free text rules shared by every layer.
#include "core/TextHelpers.h"

namespace {

// The one folding rule of this file: A-Z to a-z, every other byte as it is.
char LowerAsciiLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string Trimmed(const std::string& text)
{
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text made of blanks only must leave here, since substr would throw for a start of npos.
    if (first == std::string::npos) {
        return std::string();
    }
    // For "  ab \n" the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string_view> TextLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // "a\r\n\nb" gives "a", "" and "b". After a last line without a line feed, start becomes size
    // + 1, which ends the loop as well.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        // Takes off one carriage return at most, also from a last line that has no line feed.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string AsciiLower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        c = LowerAsciiLetter(c);
    }
    return lower;
}

int CompareFolded(const std::string& a, const std::string& b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        // char may be signed, and bytes from 0x80 on would then sort before the ASCII letters.
        const unsigned char ca = static_cast<unsigned char>(LowerAsciiLetter(a[i]));
        const unsigned char cb = static_cast<unsigned char>(LowerAsciiLetter(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    // Reached when the shared part is equal, so the length decides: "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool AsciiLowerEquals(const std::string& key, const std::string& name)
{
    if (key.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only the name is folded; a key holding a capital letter therefore matches nothing.
        if (LowerAsciiLetter(name[i]) != key[i]) {
            return false;
        }
    }
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        // The letters continue after 9, so 'b' gives 1 + 10 = 11.
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
