// Cleaning of text chosen by a network peer before it is stored, logged or printed.
#include "replication/NetPeer.h"

#include "core/Utf8.h"

namespace {

// Characters that could end a line, a settings value or a list item, or move a terminal's cursor.
bool IsRemoved(char32_t codePoint)
{
    return IsControlCharacter(codePoint) || codePoint == 0x2028 || codePoint == 0x2029 || codePoint == ';';
}

} // namespace

std::string SanitizePeerText(const std::string& text)
{
    std::string out;
    std::size_t kept = 0;
    for (std::size_t pos = 0; pos < text.size() && kept < kMaxPeerTextLength;) {
        const Utf8Step step = DecodeUtf8(text, pos);
        const char32_t codePoint = step.codePoint;
        pos += step.length;
        if (IsRemoved(codePoint) || (codePoint == ' ' && out.empty())) {
            continue;
        }
        AppendUtf8(out, codePoint);
        ++kept;
    }
    const std::size_t end = out.find_last_not_of(' ');
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}
