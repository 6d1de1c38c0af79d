// Cleaning of text chosen by a network peer before it is stored, logged or printed.
#include "replication/NetPeer.h"

#include "core/Utf8.h"

namespace {

std::string CleanText(const std::string& text, std::size_t maxLength, bool keepSemicolon)
{
    std::string out;
    std::size_t kept = 0;
    for (std::size_t pos = 0; pos < text.size() && kept < maxLength;) {
        const Utf8Step step = DecodeUtf8(text, pos);
        const char32_t codePoint = step.codePoint;
        pos += step.length;
        if (IsControlOrLineSeparator(codePoint) || IsBidiOverride(codePoint) || (codePoint == ';' && !keepSemicolon) ||
            (codePoint == ' ' && out.empty())) {
            continue;
        }
        AppendUtf8(out, codePoint);
        ++kept;
    }
    const std::size_t end = out.find_last_not_of(' ');
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

} // namespace

std::string SanitizePeerText(const std::string& text)
{
    return CleanText(text, kMaxPeerTextLength, false);
}

std::string SanitizeHostText(const std::string& text)
{
    return CleanText(text, kMaxHostTextLength, true);
}
