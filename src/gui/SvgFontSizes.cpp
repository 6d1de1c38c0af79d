// Font sizes are found as they are spelt, in attributes and in style rules, which is all the drawing
// library reads them from; whatever could hide a size from that reading (an escape in a style, a
// parameter entity, a size that is computed) refuses the drawing rather than let it through unread.
#include "gui/SvgFontSizes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace zumbra {

namespace {

// What expanding a drawing's own entities may make of it: nested entities must not grow the text
// without end, nor refer to each other in a loop.
constexpr std::size_t kLargestExpandedSize = 8u << 20;
constexpr int kEntityRounds = 16;
// The size of text no rule has sized, taken large.
constexpr double kDefaultFontSize = 16;

std::string Refusal(std::string_view why)
{
    std::string reason = "Zeichnung (SVG) nicht darstellbar: ";
    reason.append(why);
    return reason;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
}

// A character that continues a property's or attribute's name, where a colon ends a style's name.
bool IsPropertyChar(char c)
{
    return IsNameChar(c) && c != ':' && c != '.';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::size_t SkipSpaces(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    return at;
}

void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | ((code >> 18) & 0x07));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The general entities the drawing declares itself, by name; false when it declares a parameter
// entity, which may declare further entities out of text no search finds.
bool DeclaredEntities(std::string_view svg, std::map<std::string, std::string>& entities)
{
    constexpr std::string_view kDeclaration = "<!ENTITY";
    for (std::size_t at = svg.find(kDeclaration); at != std::string_view::npos; at = svg.find(kDeclaration, at + 1)) {
        std::size_t i = SkipSpaces(svg, at + kDeclaration.size());
        if (i < svg.size() && svg[i] == '%') {
            return false;
        }
        const std::size_t nameStart = i;
        while (i < svg.size() && IsNameChar(svg[i])) {
            ++i;
        }
        std::string name(svg.substr(nameStart, i - nameStart));
        i = SkipSpaces(svg, i);
        if (name.empty() || i >= svg.size() || (svg[i] != '"' && svg[i] != '\'')) {
            continue; // an external entity: the drawing is read without a location, so it stays empty
        }
        const std::size_t end = svg.find(svg[i], i + 1);
        if (end == std::string_view::npos) {
            continue;
        }
        entities.emplace(std::move(name), std::string(svg.substr(i + 1, end - i - 1)));
    }
    return true;
}

// One round of replacing entity and character references by what they stand for, ended once the text
// grows past `limit`; `changed` tells whether any was replaced. Characters that would end a tag or a
// value keep their reference, so that no tag is read where the reader sees text.
std::string ReplaceReferences(std::string_view text, const std::map<std::string, std::string>& entities,
                              std::size_t limit, bool& changed)
{
    std::string out;
    out.reserve(text.size());
    changed = false;
    std::size_t at = 0;
    while (at < text.size() && out.size() <= limit) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        const std::size_t semicolon = text.find(';', amp + 1);
        if (semicolon == std::string_view::npos || semicolon - amp > 64) {
            out += '&';
            at = amp + 1;
            continue;
        }
        const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long code = 0;
            const auto [end, status] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (status == std::errc() && end == digits.data() + digits.size() && code <= 0x10FFFF && code != '<' &&
                code != '>' && code != '"' && code != '\'') {
                AppendUtf8(out, code);
                changed = true;
                at = semicolon + 1;
                continue;
            }
        } else if (const auto found = entities.find(std::string(name)); found != entities.end()) {
            out += found->second;
            changed = true;
            at = semicolon + 1;
            continue;
        }
        out += '&';
        at = amp + 1;
    }
    return out;
}

// The drawing as its reader sees it, its entities and character references replaced, in ASCII lower
// case (style properties and units are read regardless of case); false with a reason when that cannot
// be known within bounds.
bool ExpandedLowerCase(std::string_view svg, std::string& text, std::string& error)
{
    std::map<std::string, std::string> entities;
    if (!DeclaredEntities(svg, entities)) {
        error = Refusal("Parameter-Entitäten werden nicht gelesen");
        return false;
    }
    text.assign(svg);
    const std::size_t limit = std::max(kLargestExpandedSize, svg.size());
    for (int round = 0;; ++round) {
        bool changed = false;
        std::string next = ReplaceReferences(text, entities, limit, changed);
        if (!changed) {
            break;
        }
        if (round == kEntityRounds || next.size() > limit) {
            error = Refusal("ihre Entitäten wachsen ohne Ende");
            return false;
        }
        text = std::move(next);
    }
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return true;
}

using Regions = std::vector<std::pair<std::size_t, std::size_t>>;

bool Inside(const Regions& regions, std::size_t at)
{
    return std::any_of(regions.begin(), regions.end(),
                       [at](const auto& region) { return at >= region.first && at < region.second; });
}

// How deep elements nest, how many references (use) there are and where the style sheets stand.
struct Outline
{
    int depth = 0;
    int references = 0;
    Regions sheets;
};

Outline OutlineOf(std::string_view text)
{
    Outline outline;
    int depth = 0;
    std::size_t sheetStart = std::string_view::npos;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const auto skipTo = [&](std::string_view end) {
            const std::size_t found = text.find(end, at + 1);
            at = found == std::string_view::npos ? text.size() : found + end.size();
        };
        if (text.compare(at, 4, "<!--") == 0) {
            skipTo("-->");
        } else if (text.compare(at, 9, "<![cdata[") == 0) {
            skipTo("]]>");
        } else if (text.compare(at, 2, "<?") == 0) {
            skipTo("?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            skipTo(">");
        } else if (text.compare(at, 2, "</") == 0) {
            if (sheetStart != std::string_view::npos && text.compare(at, 7, "</style") == 0) {
                outline.sheets.emplace_back(sheetStart, at);
                sheetStart = std::string_view::npos;
            }
            depth = std::max(0, depth - 1);
            skipTo(">");
        } else {
            std::size_t i = at + 1;
            while (i < text.size() && IsNameChar(text[i])) {
                ++i;
            }
            const std::string_view name = text.substr(at + 1, i - at - 1);
            const std::size_t colon = name.rfind(':');
            const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
            // The end of the tag, past quoted values that may hold '>'.
            char quote = 0;
            while (i < text.size() && (quote || text[i] != '>')) {
                if (quote ? text[i] == quote : (text[i] == '"' || text[i] == '\'')) {
                    quote = quote ? 0 : text[i];
                }
                ++i;
            }
            const bool empty = i > at && i < text.size() && text[i - 1] == '/';
            if (!local.empty() && !empty) {
                outline.depth = std::max(outline.depth, ++depth);
            }
            outline.references += local == "use" ? 1 : 0;
            if (local == "style" && !empty && sheetStart == std::string_view::npos) {
                sheetStart = i;
            }
            at = std::min(text.size(), i + 1);
        }
    }
    if (sheetStart != std::string_view::npos) {
        outline.sheets.emplace_back(sheetStart, text.size());
    }
    return outline;
}

// The regions of the style attributes' values.
Regions StyleAttributes(std::string_view text)
{
    Regions regions;
    for (std::size_t at = text.find("style"); at != std::string_view::npos; at = text.find("style", at + 1)) {
        if (at > 0 && IsPropertyChar(text[at - 1])) {
            continue;
        }
        std::size_t i = SkipSpaces(text, at + 5);
        if (i >= text.size() || text[i] != '=') {
            continue;
        }
        i = SkipSpaces(text, i + 1);
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
            continue;
        }
        const std::size_t end = text.find(text[i], i + 1);
        regions.emplace_back(i + 1, end == std::string_view::npos ? text.size() : end);
    }
    return regions;
}

struct Sizes
{
    double largestAbsolute = kDefaultFontSize;
    // The logarithm of what the relative sizes elements give themselves multiply to.
    double ownGrowth = 0;
    double largestSheetFactor = 1;
};

enum class Reading
{
    Unreadable,
    None,
    Absolute,
    Relative
};

// One size as a style gives it: a keyword, or a number with its unit.
Reading ReadSize(std::string_view token, double& value)
{
    struct Keyword
    {
        std::string_view name;
        Reading reading;
        double value;
    };
    static constexpr Keyword kKeywords[] = {
        {"", Reading::None, 0},
        {"inherit", Reading::None, 0},
        {"initial", Reading::None, 0},
        {"unset", Reading::None, 0},
        {"revert", Reading::None, 0},
        {"revert-layer", Reading::None, 0},
        {"normal", Reading::None, 0},
        {"smaller", Reading::None, 0},
        {"larger", Reading::Relative, 1.2},
        {"xx-small", Reading::None, 0},
        {"x-small", Reading::None, 0},
        {"small", Reading::None, 0},
        {"medium", Reading::None, 0},
        {"large", Reading::Absolute, 48},
        {"x-large", Reading::Absolute, 48},
        {"xx-large", Reading::Absolute, 48},
        {"xxx-large", Reading::Absolute, 48},
    };
    for (const Keyword& keyword : kKeywords) {
        if (token == keyword.name) {
            value = keyword.value;
            return keyword.reading;
        }
    }
    if (!token.empty() && token[0] == '+') {
        token.remove_prefix(1);
    }
    double number = 0;
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (status != std::errc() || !std::isfinite(number)) {
        return Reading::Unreadable;
    }
    if (number <= 0) {
        return Reading::None; // the reader drops a size that is not positive
    }
    struct Unit
    {
        std::string_view name;
        Reading reading;
        double factor;
    };
    static constexpr Unit kUnits[] = {
        {"", Reading::Absolute, 1},     {"px", Reading::Absolute, 1},         {"pt", Reading::Absolute, 4.0 / 3},
        {"pc", Reading::Absolute, 16},  {"mm", Reading::Absolute, 96 / 25.4}, {"cm", Reading::Absolute, 96 / 2.54},
        {"in", Reading::Absolute, 96},  {"q", Reading::Absolute, 96 / 101.6}, {"em", Reading::Relative, 1},
        {"rem", Reading::Relative, 1},  {"ex", Reading::Relative, 1},         {"ch", Reading::Relative, 1},
        {"%", Reading::Relative, 0.01},
    };
    const std::string_view unit = token.substr(std::size_t(end - token.data()));
    for (const Unit& known : kUnits) {
        if (unit == known.name) {
            value = number * known.factor;
            return known.reading;
        }
    }
    return Reading::Unreadable;
}

bool TakeSize(std::string_view token, bool inSheet, Sizes& sizes)
{
    double value = 0;
    switch (ReadSize(token, value)) {
    case Reading::Unreadable:
        return false;
    case Reading::None:
        break;
    case Reading::Absolute:
        sizes.largestAbsolute = std::max(sizes.largestAbsolute, value);
        break;
    case Reading::Relative:
        if (inSheet) {
            sizes.largestSheetFactor = std::max(sizes.largestSheetFactor, value);
        } else {
            sizes.ownGrowth += std::log(std::max(1.0, value));
        }
        break;
    }
    return true;
}

std::string_view Trimmed(std::string_view value)
{
    while (!value.empty() && IsSpace(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && IsSpace(value.back())) {
        value.remove_suffix(1);
    }
    return value;
}

// The size within the shorthand "font": the token that starts with a digit or is a size keyword, cut
// before its line height.
bool TakeShorthandSize(std::string_view value, bool inSheet, Sizes& sizes)
{
    std::size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && (IsSpace(value[at]) || value[at] == ',')) {
            ++at;
        }
        std::size_t end = at;
        while (end < value.size() && !IsSpace(value[end]) && value[end] != ',') {
            ++end;
        }
        std::string_view token = value.substr(at, end - at);
        at = end;
        token = token.substr(0, token.find('/'));
        const bool number =
            !token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '.' || token[0] == '+');
        double ignored = 0;
        if ((number || ReadSize(token, ignored) != Reading::Unreadable) && !TakeSize(token, inSheet, sizes)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool DrawingFontSizesAreSafe(std::string_view svg, std::string& error)
{
    std::string text;
    if (!ExpandedLowerCase(svg, text, error)) {
        return false;
    }
    const Outline outline = OutlineOf(text);
    const Regions styles = StyleAttributes(text);
    for (const Regions* regions : {&outline.sheets, &styles}) {
        for (const auto& [start, end] : *regions) {
            if (text.find('\\', start) < end) {
                error = Refusal("Maskierungen in Stilangaben werden nicht gelesen");
                return false;
            }
        }
    }
    Sizes sizes;
    for (std::size_t at = text.find("font"); at != std::string::npos; at = text.find("font", at + 1)) {
        if (at > 0 && IsPropertyChar(text[at - 1])) {
            continue;
        }
        std::size_t i = at + 4;
        const bool shorthand = text.compare(i, 5, "-size") != 0;
        i += shorthand ? 0 : 5;
        if (i < text.size() && IsPropertyChar(text[i])) {
            continue; // another property of fonts
        }
        // A style rule's name may stand apart from its colon, comments between.
        for (i = SkipSpaces(text, i); text.compare(i, 2, "/*") == 0; i = SkipSpaces(text, i)) {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? text.size() : close + 2;
        }
        if (i >= text.size() || (text[i] != '=' && text[i] != ':')) {
            continue;
        }
        std::string_view value;
        if (text[i] == '=') {
            i = SkipSpaces(text, i + 1);
            if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
                continue;
            }
            const std::size_t end = std::min(text.find(text[i], i + 1), text.size());
            value = std::string_view(text).substr(i + 1, end - i - 1);
        } else {
            const std::size_t end = std::min(text.find_first_of(";}\"'<!", i + 1), text.size());
            value = std::string_view(text).substr(i + 1, end - i - 1);
        }
        value = Trimmed(value);
        const bool inSheet = Inside(outline.sheets, at);
        if (value.find('(') != std::string_view::npos ||
            !(shorthand ? TakeShorthandSize(value, inSheet, sizes) : TakeSize(value, inSheet, sizes))) {
            error = Refusal("eine Schriftgröße ist nicht lesbar");
            return false;
        }
    }
    // A sheet's rule may size an element at every level it stands at, and each reference can place a
    // whole tree below another.
    const double levels = double(outline.depth) * double(outline.references + 1);
    const double largest =
        std::log(sizes.largestAbsolute) + sizes.ownGrowth + std::log(sizes.largestSheetFactor) * levels;
    if (largest > std::log(kLargestDrawingFontSize)) {
        error = Refusal("ihre Schrift würde zu groß");
        return false;
    }
    return true;
}

} // namespace zumbra
