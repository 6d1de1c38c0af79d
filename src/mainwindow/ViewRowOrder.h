// The order of a categorised view's rows: level by level, category texts that differ compare by their
// stored keys (a date by its stored value, a number by its value) and then by the texts, "(ohne)" last;
// rows under the same categories by the sort column and then by title. Every text is folded and read as
// a number once and ranked among the distinct texts of its kind, so sorting 100,000 rows compares ranks
// only; the order is exactly the one that comparing the texts themselves with CompareViewSortValues
// gives. Titles that come in that order already, as a list in the store's order brings them, are not
// prepared at all: a row's place among the rows added stands for its title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ViewRowOrder
{
public:
    enum class Direction
    {
        Ascending,
        Descending
    };

    // Adds the next row. categoryKeys holds one key per category text; a missing key counts as empty.
    // The title is read until order(), so it must stay as it is until then.
    void add(const std::vector<std::string>& categories, const std::vector<std::string>& categoryKeys,
             const std::string& sortValue, const std::string& title);

    // The rows' indices in the order of the list, equal rows in the order they were added. Without a sort
    // column, pass an empty sortValue for every row.
    std::vector<std::size_t> order(Direction direction) const;

    // The number of category texts of the row added as `row`-th, and its text at `level`.
    std::size_t levelCount(std::size_t row) const { return rows[row].levelCount; }
    const std::string& category(std::size_t row, std::size_t level) const
    {
        return *levels[level].texts.texts[std::size_t(levelIds[rows[row].firstLevel + level].first)];
    }

private:
    // A text as CompareViewSortValues sees it: as a number when it reads completely as one, else by its
    // natural sort key.
    struct Key
    {
        bool isNumber = false;
        double number = 0;
        std::string folded;
    };
    // The distinct texts of one kind (a level's category texts or keys, the sort values), each prepared
    // and ranked once when the order is asked: rows then compare ranks alone.
    struct Distinct
    {
        std::unordered_map<std::string, int> ids;
        std::vector<const std::string*> texts;

        int intern(const std::string& text);
        // Per id, its place among the distinct texts by Compare, equal ones alike.
        std::vector<std::uint32_t> ranks() const;
    };
    struct Level
    {
        Distinct texts;
        Distinct keys;
        // Per text id, the key id of the same text, or -1: most categories are their own keys, and each
        // is then looked up once rather than once per row.
        std::vector<int> keyOfText;
    };
    struct Row
    {
        std::size_t firstLevel = 0; // into levelIds
        std::size_t levelCount = 0;
        int sortValue = 0; // into sortValues
        const std::string* title = nullptr;
    };

    static Key MakeKey(const std::string& text);
    static int Compare(const Key& a, const Key& b);

    std::vector<Level> levels;
    // Per row and level: the text's and the key's id in the level.
    std::vector<std::pair<int, int>> levelIds;
    Distinct sortValues;
    std::vector<Row> rows;
    // While true, every title added so far compares as no number and none before the one after it.
    bool titlesInOrder = true;
};
