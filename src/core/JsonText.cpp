// The bounded JSON reader.
#include "core/JsonText.h"

namespace {

// Counts brackets outside strings. For well-formed JSON this is the nesting depth; for malformed text
// the parser reports its own error anyway, so a miscount there only changes which message is given.
bool NestingWithinLimit(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& error)
{
    return ParseJsonText(text, out, error, nullptr);
}

bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& error,
                   const nlohmann::json::parser_callback_t& keep)
{
    if (!NestingWithinLimit(text)) {
        error = "kein gültiges JSON: tiefer als " + std::to_string(kMaxJsonDepth) + " Ebenen verschachtelt";
        return false;
    }
    try {
        out = nlohmann::json::parse(text, keep);
        return true;
    } catch (const nlohmann::json::exception& e) {
        error = std::string("kein gültiges JSON: ") + e.what();
        return false;
    }
}

nlohmann::json ParseJsonOrDiscarded(const std::string& text)
{
    if (!NestingWithinLimit(text)) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return nlohmann::json::parse(text, nullptr, false);
}
