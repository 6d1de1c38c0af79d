// Layout-keeping rewrites of definition texts. Every candidate text is checked by reading it back and
// comparing with the intended JSON, so a key of the same name nested deeper, or inside a string, is never
// changed by mistake.
#include "model/DefinitionText.h"

namespace {

// These four are the only blanks JSON allows between tokens; isspace would also accept vertical
// tabs and form feeds.
bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t SkipSpace(const std::string& text, size_t pos)
{
    while (pos < text.size() && IsJsonSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

// The position after the closing quote of the string starting at `pos`, or npos.
size_t StringEnd(const std::string& text, size_t pos)
{
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Steps over the escaped character, so the quote in "a\"b" does not end the string.
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string::npos;
}

bool ReadsAs(const std::string& candidate, const json& expected)
{
    // Parsed values are compared, so spacing and the spelling of escapes make no difference; a
    // candidate that does not parse is simply refused.
    json read;
    std::string ignored;
    return ParseJsonText(candidate, read, ignored) && read == expected;
}

} // namespace

// Scans rather than parses: brackets are counted without checking that their kinds match, and a
// bare word is not examined. A result is therefore only a proposal, which SetDefinitionKey
// confirms through ReadsAs.
size_t JsonValueEnd(const std::string& text, size_t pos)
{
    if (pos >= text.size()) {
        return std::string::npos;
    }
    const char first = text[pos];
    if (first == '"') {
        return StringEnd(text, pos);
    }
    if (first == '[' || first == '{') {
        size_t depth = 0;
        for (size_t i = pos; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                const size_t end = StringEnd(text, i);
                if (end == std::string::npos) {
                    return std::string::npos;
                }
                // Lands on the closing quote, from which the loop moves on; brackets inside
                // strings are thus never counted.
                i = end - 1;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                return i + 1;
            }
        }
        return std::string::npos;
    }
    // Numbers, true, false and null end at the first delimiter. If `pos` already stands on one,
    // the end equals `pos` and the value is empty.
    size_t i = pos;
    while (i < text.size() && text[i] != ']' && text[i] != '}' && text[i] != ',' && !IsJsonSpace(text[i])) {
        ++i;
    }
    return i;
}

std::vector<std::pair<size_t, size_t>> FindJsonKeyValues(const std::string& text, const std::string& key)
{
    std::vector<std::pair<size_t, size_t>> places;
    // The quotes belong to the needle, so searching for "name" does not hit "surname".
    const std::string needle = CompactJson(json(key));
    for (size_t hit = text.find(needle); hit != std::string::npos; hit = text.find(needle, hit + 1)) {
        size_t pos = SkipSpace(text, hit + needle.size());
        // Without a colon the hit is a string value, like the second one in {"name": "name"}.
        if (pos >= text.size() || text[pos] != ':') {
            continue;
        }
        pos = SkipSpace(text, pos + 1);
        const size_t end = JsonValueEnd(text, pos);
        if (end != std::string::npos) {
            places.emplace_back(pos, end);
        }
    }
    return places;
}

bool SetDefinitionKey(const std::string& text, const std::string& key, const json& value, std::string& out)
{
    json read;
    std::string ignored;
    if (!ParseJsonText(text, read, ignored) || !read.is_object()) {
        return false;
    }
    json expected = read;
    expected[key] = value;
    const std::string valueText = CompactJson(value);
    // Tries each place until one gives the intended result. For {"x": {"name": "a"}, "name": "b"}
    // and the new name "c", the first candidate alters the nested key and is refused; the second
    // reads as expected.
    for (const auto& [start, end] : FindJsonKeyValues(text, key)) {
        std::string candidate = text.substr(0, start) + valueText + text.substr(end);
        if (ReadsAs(candidate, expected)) {
            out = std::move(candidate);
            return true;
        }
    }
    // Inserting is only for an absent key, as it would otherwise stand there twice. {"name": "a"}
    // with an alias "b" becomes {"name": "a", "alias": ["b"]}.
    if (!read.contains(key)) {
        const std::string pair = ", " + CompactJson(json(key)) + ": " + valueText;
        for (const auto& place : FindJsonKeyValues(text, "name")) {
            std::string candidate = text.substr(0, place.second) + pair + text.substr(place.second);
            if (ReadsAs(candidate, expected)) {
                out = std::move(candidate);
                return true;
            }
        }
    }
    // Reached, for example, when the key is new and there is no top-level "name" to insert after.
    // The replace handler puts a substitute character for invalid UTF-8, where dump would
    // otherwise throw.
    out = expected.dump(2, ' ', false, json::error_handler_t::replace);
    return true;
}

bool SetDefinitionName(const std::string& text, const std::string& name, std::string& out)
{
    return SetDefinitionKey(text, "name", json(name), out);
}

bool SetDefinitionAliases(const std::string& text, const std::vector<std::string>& aliases, std::string& out)
{
    return SetDefinitionKey(text, "alias", json(aliases), out);
}

bool CheckDefinitionVersion(const json& object, const std::string& kind, std::string& error)
{
    const json* version = JsonMember(object, "version");
    if (version == nullptr) {
        return true;
    }
    // Unsigned comes first because is_number_integer is true for unsigned values as well, and
    // reading a huge one as int64_t could turn it negative. A float such as 1.0 fails.
    const bool atLeastOne = version->is_number_unsigned()  ? version->get<uint64_t>() >= 1
                            : version->is_number_integer() ? version->get<int64_t>() >= 1
                                                           : false;
    if (!atLeastOne) {
        error = "version ist keine ganze Zahl ab 1";
        return false;
    }
    if (*version != 1) {
        error = kind + " aus einer neueren Tovix-Version (version " + CompactJson(*version) + ")";
        return false;
    }
    return true;
}
