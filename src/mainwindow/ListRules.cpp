/*
 * Works out row texts, category paths and the next selection from the arguments alone, so results
 * depend on no window or database and calls may come in any order. Tag paths go both ways:
 * JoinTagPaths writes each path through AppendTagPath, and SplitTagPaths reads the same notation
 * back. The round trip holds for trimmed, non-empty levels that contain neither "/" nor ";". Text
 * is handled as UTF-8 bytes.
 */
#include "mainwindow/ListRules.h"

#include "core/TextHelpers.h"
#include "gui/GuiDraw.h"

#include <algorithm>
#include <utility>

std::string FoldForSearch(const std::string& text)
{
    // Folding never changes the length, so a byte position found in the folded text is also valid
    // in the original.
    std::string folded = text;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Read as unsigned, because a plain char may be signed and would then never equal 0xC3.
        unsigned char& c = reinterpret_cast<unsigned char&>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // Ä, Ö and Ü are 0xC3 followed by 0x84, 0x96 or 0x9C, and their small forms lie 0x20
            // higher: C3 84 becomes C3 A4.
            unsigned char& next = reinterpret_cast<unsigned char&>(folded[i + 1]);
            if (next == 0x84 || next == 0x96 || next == 0x9C) {
                next = static_cast<unsigned char>(next + 0x20);
            }
            ++i;
        }
    }
    return folded;
}

std::vector<std::vector<std::string>> CategoryPaths(const std::vector<std::vector<std::string>>& valuesPerField,
                                                    std::size_t cap)
{
    // One empty path is the seed that the first field extends; starting with no path at all would
    // keep the product empty.
    std::vector<std::vector<std::string>> paths(1);
    for (const std::vector<std::string>& field : valuesPerField) {
        static const std::vector<std::string> kWithout{"(ohne)"};
        const std::vector<std::string>& values = field.empty() ? kWithout : field;
        std::vector<std::vector<std::string>> longer;
        for (const std::vector<std::string>& path : paths) {
            for (const std::string& value : values) {
                // This leaves only the inner loop; the remaining paths then stop at their first
                // value. With cap 64 and three fields of ten values the sizes run 10, 64, 64, and
                // every path kept still has one level per field.
                if (longer.size() == cap) {
                    break;
                }
                // The first field varies slowest: {a, b} and {1, 2} give a1, a2, b1, b2.
                longer.push_back(path);
                longer.back().push_back(value);
            }
        }
        paths.swap(longer);
    }
    return paths;
}

int NeighbourRowId(const std::vector<int>& oldVisibleOrder, const std::vector<int>& previousSelection,
                   const std::set<int>& visibleNow)
{
    const std::size_t length = oldVisibleOrder.size();
    // The topmost previously selected row is the starting point; length stands for "none found",
    // which skips the forward search and lets the backward one start at the end.
    std::size_t first = length;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::find(previousSelection.begin(), previousSelection.end(), oldVisibleOrder[i]) !=
            previousSelection.end()) {
            first = i;
            break;
        }
    }
    // With the old order 5, 7, 9, 11 and 7 and 9 selected, visible rows 5 and 11 give 11; if only
    // 5 is visible, the backward search gives 5.
    for (std::size_t i = first + 1; i < length; ++i) {
        if (visibleNow.count(oldVisibleOrder[i])) {
            return oldVisibleOrder[i];
        }
    }
    // The index is unsigned, so it is tested before it is lowered: the loop visits first - 1 down
    // to 0 and ends without wrapping.
    for (std::size_t i = std::min(first, length); i-- > 0;) {
        if (visibleNow.count(oldVisibleOrder[i])) {
            return oldVisibleOrder[i];
        }
    }
    return -1;
}

std::string JoinTagPaths(const std::vector<std::vector<std::string>>& tags)
{
    std::string text;
    for (const std::vector<std::string>& tag : tags) {
        std::string path;
        AppendTagPath(tag, path);
        text += (text.empty() ? "" : "; ") + path;
    }
    return text;
}

void AppendTagPath(const std::vector<std::string>& levels, std::string& text)
{
    // A separator goes only between levels already written: leading empty levels leave none behind.
    const std::size_t start = text.size();
    for (const std::string& level : levels) {
        // Compared with start rather than with empty, because the caller's text may already hold
        // something before this path.
        if (text.size() != start) {
            text += '/';
        }
        text += level;
    }
}

std::vector<std::vector<std::string>> SplitTagPaths(const std::string& text)
{
    const auto cut = [](const std::string& whole, char separator) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (start < whole.size()) {
            // Without a further separator find gives npos, which the minimum turns into the end of
            // the text. A trailing separator adds no empty piece, while "a;;b" gives an empty one
            // in the middle.
            const std::size_t end = std::min(whole.find(separator, start), whole.size());
            pieces.push_back(whole.substr(start, end - start));
            start = end + 1;
        }
        return pieces;
    };
    std::vector<std::vector<std::string>> tags;
    for (const std::string& piece : cut(text, ';')) {
        std::vector<std::string> levels;
        for (const std::string& level : cut(piece, '/')) {
            std::string trimmed = Trimmed(level);
            if (!trimmed.empty()) {
                levels.push_back(std::move(trimmed));
            }
        }
        // " a / b ;; /;c" ends as the two tags a/b and c: the empty piece and the one with only a
        // blank level leave no levels.
        if (!levels.empty()) {
            tags.push_back(std::move(levels));
        }
    }
    return tags;
}

std::string TitleText(const std::string& title)
{
    // Only a title of length zero gets the substitute; one made of blanks goes to ShownLine.
    return title.empty() ? "(ohne Titel)" : zumbra::ShownLine(title);
}
