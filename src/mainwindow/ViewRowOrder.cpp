#include "mainwindow/ViewRowOrder.h"

#include "core/CompareNatural.h"
#include "model/NumberText.h"

#include <algorithm>
#include <numeric>

ViewRowOrder::Key ViewRowOrder::MakeKey(const std::string& text)
{
    Key key;
    key.isNumber = ReadWholeDouble(text, key.number);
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

int ViewRowOrder::Intern(std::unordered_map<std::string, int>& ids, std::vector<Key>& keys, const std::string& text)
{
    const auto [known, isNew] = ids.try_emplace(text, int(keys.size()));
    if (isNew) {
        keys.push_back(MakeKey(text));
    }
    return known->second;
}

void ViewRowOrder::add(const std::vector<std::string>& categories, const std::vector<std::string>& categoryKeys,
                       const std::string& sortValue, const std::string& title)
{
    if (levels.size() < categories.size()) {
        levels.resize(categories.size());
    }
    Row row;
    row.firstLevel = levelIds.size();
    row.levelCount = categories.size();
    static const std::string kNoKey;
    for (std::size_t level = 0; level < categories.size(); ++level) {
        Level& known = levels[level];
        const std::size_t textCount = known.texts.size();
        const int textId = Intern(known.textIds, known.texts, categories[level]);
        if (known.texts.size() != textCount) {
            known.isWithout.push_back(categories[level] == "(ohne)");
        }
        const int keyId = Intern(known.keyIds, known.keys, level < categoryKeys.size() ? categoryKeys[level] : kNoKey);
        levelIds.emplace_back(textId, keyId);
    }
    row.sortValue = MakeKey(sortValue);
    if (titlesInOrder) {
        double number = 0;
        titlesInOrder =
            !ReadWholeDouble(title, number) && (rows.empty() || zumbra::CompareNatural(*rows.back().title, title) <= 0);
    }
    row.title = &title;
    rows.push_back(std::move(row));
}

template <typename ByTitle>
bool ViewRowOrder::less(std::size_t indexA, std::size_t indexB, Direction direction, ByTitle byTitle) const
{
    const Row& a = rows[indexA];
    const Row& b = rows[indexB];
    const std::size_t common = std::min(a.levelCount, b.levelCount);
    for (std::size_t level = 0; level < common; ++level) {
        const auto [textA, keyA] = levelIds[a.firstLevel + level];
        const auto [textB, keyB] = levelIds[b.firstLevel + level];
        if (textA == textB) {
            continue;
        }
        const Level& known = levels[level];
        if (known.isWithout[std::size_t(textA)]) {
            return false;
        }
        if (known.isWithout[std::size_t(textB)]) {
            return true;
        }
        const int byKey = Compare(known.keys[std::size_t(keyA)], known.keys[std::size_t(keyB)]);
        return (byKey != 0 ? byKey : Compare(known.texts[std::size_t(textA)], known.texts[std::size_t(textB)])) < 0;
    }
    if (a.levelCount != b.levelCount) {
        return a.levelCount < b.levelCount;
    }
    const int bySortValue = Compare(a.sortValue, b.sortValue);
    if (bySortValue != 0) {
        return direction == Direction::Descending ? bySortValue > 0 : bySortValue < 0;
    }
    return byTitle(indexA, indexB);
}

std::vector<std::size_t> ViewRowOrder::order(Direction direction) const
{
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (titlesInOrder) {
        // Each title compares as the ones added before it or after them; equal ones keep the order they
        // came in, as the stable sort keeps that of equal rows.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return less(a, b, direction, [](std::size_t titleA, std::size_t titleB) { return titleA < titleB; });
        });
        return order;
    }
    std::vector<Key> titles;
    titles.reserve(rows.size());
    for (const Row& row : rows) {
        titles.push_back(MakeKey(*row.title));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return less(a, b, direction, [&](std::size_t titleA, std::size_t titleB) {
            return Compare(titles[titleA], titles[titleB]) < 0;
        });
    });
    return order;
}
