// Cleaning an ID's name: one pass over its code points, so a forged line or a reordered display needs
// no second look anywhere the name is shown or signed.
#include "core/IdentityName.h"

#include "core/Utf8.h"

std::string CleanIdentityName(const std::string& name)
{
    std::string clean;
    clean.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Step step = DecodeUtf8(name, at);
        if (IsControlOrLineSeparator(step.codePoint)) {
            clean += ' ';
        } else if (!IsBidiControl(step.codePoint)) {
            AppendUtf8(clean, step.codePoint);
        }
        at += step.length;
    }
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}
