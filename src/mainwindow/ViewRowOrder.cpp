/*
 * Orders a view's rows by category path, then sort value, then title. Rows come in one by one
 * through add, which replaces categories, keys and sort values by ids of their distinct texts;
 * order then ranks each distinct text once and sorts the rows mostly by comparing numbers. Titles
 * are held as pointers to the caller's strings, which must stay in place until order has run.
 */
#include "mainwindow/ViewRowOrder.h"

#include "core/CompareNatural.h"
#include "model/NumberText.h"

#include <algorithm>
#include <numeric>

namespace {

const std::string kWithout = "(ohne)";

} // namespace

ViewRowOrder::Key ViewRowOrder::MakeKey(const std::string& text)
{
    Key key;
    key.isNumber = ReadWholeDouble(text, key.number);
    // Made for numbers too, since a number beside a text that is none is compared by its folded
    // form.
    key.folded = zumbra::NaturalSortKey(text);
    return key;
}

int ViewRowOrder::Compare(const Key& a, const Key& b)
{
    if (a.isNumber && b.isNumber) {
        return a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
    }
    const int order = a.folded.compare(b.folded);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int ViewRowOrder::Distinct::intern(const std::string& text)
{
    // The id is the count of texts so far, so texts[id] leads back to the map's own key without a
    // second copy. A known text keeps its id.
    const auto [known, isNew] = ids.try_emplace(text, int(texts.size()));
    if (isNew) {
        texts.push_back(&known->first);
    }
    return known->second;
}

std::vector<std::uint32_t> ViewRowOrder::Distinct::ranks() const
{
    std::vector<Key> keys;
    keys.reserve(texts.size());
    for (const std::string* text : texts) {
        keys.push_back(MakeKey(*text));
    }
    std::vector<std::uint32_t> byOrder(texts.size());
    std::iota(byOrder.begin(), byOrder.end(), 0u);
    // A merge sort: texts that read as numbers beside others need not compare transitively, which a
    // quicksort may run past its range for.
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return Compare(keys[a], keys[b]) < 0; });
    std::vector<std::uint32_t> rank(texts.size());
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < byOrder.size(); ++i) {
        // Texts that compare equal share a rank, and the next one follows without a gap: a, b, b,
        // c in order get 0, 1, 1, 2.
        if (i > 0 && Compare(keys[byOrder[i - 1]], keys[byOrder[i]]) != 0) {
            ++next;
        }
        rank[byOrder[i]] = next;
    }
    return rank;
}

void ViewRowOrder::add(const std::vector<std::string>& categories, const std::vector<std::string>& categoryKeys,
                       const std::string& sortValue, const std::string& title)
{
    if (levels.size() < categories.size()) {
        levels.resize(categories.size());
    }
    Row row;
    // All rows' levels lie in one vector: a row of two categories followed by a row of one gives
    // firstLevel 0 and 2.
    row.firstLevel = levelIds.size();
    row.levelCount = categories.size();
    static const std::string kNoKey;
    for (std::size_t level = 0; level < categories.size(); ++level) {
        Level& known = levels[level];
        const int textId = known.texts.intern(categories[level]);
        const std::string& key = level < categoryKeys.size() ? categoryKeys[level] : kNoKey;
        int keyId = -1;
        // Where the key is the text itself, its id is remembered by text id, sparing a second
        // lookup for each further row; -1 means not interned yet.
        if (key == categories[level]) {
            if (known.keyOfText.size() <= std::size_t(textId)) {
                known.keyOfText.resize(std::size_t(textId) + 1, -1);
            }
            int& same = known.keyOfText[std::size_t(textId)];
            if (same < 0) {
                same = known.keys.intern(key);
            }
            keyId = same;
        } else {
            keyId = known.keys.intern(key);
        }
        levelIds.emplace_back(textId, keyId);
    }
    row.sortValue = sortValues.intern(sortValue);
    // Once false this stays false. A title that reads as a number ends it too, because Compare
    // puts two numbers in order by value, not by CompareNatural.
    if (titlesInOrder) {
        double number = 0;
        titlesInOrder =
            !ReadWholeDouble(title, number) && (rows.empty() || zumbra::CompareNatural(*rows.back().title, title) <= 0);
    }
    row.title = &title;
    rows.push_back(row);
}

std::vector<std::size_t> ViewRowOrder::order(Direction direction) const
{
    // Per row and level, the text's id and where its category stands: "(ohne)" after every other text,
    // then by the key's rank, then by the text's. Two texts that differ yet stand alike make their rows
    // equal, without looking at the levels below.
    std::vector<std::pair<int, std::uint64_t>> places(levelIds.size());
    // Ids count from 0 within each level, so each entry must be ranked with the tables of its own
    // level.
    std::vector<std::size_t> levelOf(levelIds.size());
    for (const Row& row : rows) {
        for (std::size_t level = 0; level < row.levelCount; ++level) {
            levelOf[row.firstLevel + level] = level;
        }
    }
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const Level& known = levels[level];
        const std::vector<std::uint32_t> textRanks = known.texts.ranks();
        const std::vector<std::uint32_t> keyRanks = known.keys.ranks();
        const auto without = known.texts.ids.find(kWithout);
        const int withoutId = without == known.texts.ids.end() ? -1 : without->second;
        for (std::size_t i = 0; i < levelIds.size(); ++i) {
            if (levelOf[i] != level) {
                continue;
            }
            const auto [textId, keyId] = levelIds[i];
            // The top bit is for "(ohne)", the key's rank lies above bit 32 and the text's rank
            // below: key rank 2 with text rank 5 stands before key rank 3 with text rank 0. A
            // withoutId of -1 matches no text.
            const std::uint64_t stands = (std::uint64_t(textId == withoutId) << 63) |
                                         (std::uint64_t(keyRanks[std::size_t(keyId)]) << 32) |
                                         textRanks[std::size_t(textId)];
            places[i] = {textId, stands};
        }
    }
    const std::vector<std::uint32_t> sortRanks = sortValues.ranks();
    std::vector<Key> titles;
    if (!titlesInOrder) {
        titles.reserve(rows.size());
        for (const Row& row : rows) {
            titles.push_back(MakeKey(*row.title));
        }
    }
    const bool descending = direction == Direction::Descending;
    // Equal rows keep the order they came in; titles that came in their order stand for themselves.
    const auto less = [&](std::size_t indexA, std::size_t indexB) {
        const Row& a = rows[indexA];
        const Row& b = rows[indexB];
        const std::size_t common = std::min(a.levelCount, b.levelCount);
        for (std::size_t level = 0; level < common; ++level) {
            const auto& [textA, standsA] = places[a.firstLevel + level];
            const auto& [textB, standsB] = places[b.firstLevel + level];
            if (textA != textB) {
                return standsA < standsB;
            }
        }
        // A row whose path is the beginning of another's comes before it.
        if (a.levelCount != b.levelCount) {
            return a.levelCount < b.levelCount;
        }
        const std::uint32_t sortA = sortRanks[std::size_t(a.sortValue)];
        const std::uint32_t sortB = sortRanks[std::size_t(b.sortValue)];
        if (sortA != sortB) {
            // Only the sort value turns round when descending; categories and titles keep their
            // ascending order.
            return descending ? sortA > sortB : sortA < sortB;
        }
        return titlesInOrder ? indexA < indexB : Compare(titles[indexA], titles[indexB]) < 0;
    };
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}
