// The order of a categorised view's rows: categories by their stored keys, "(ohne)" last, several levels
// and several values, then the sort column and the title.
#include "mainwindow/ViewRowOrder.h"

#include "model/KbView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// One row as it is passed to add(). The keys run parallel to the categories: keys[level] belongs
// to categories[level], and ComesBefore indexes both by the same level, so they must be equally
// long.
struct Row
{
    Texts categories;
    // What a category is sorted by where its shown text would mislead: "09.03.2024" is shown,
    // "2024-03-09" is the key.
    Texts keys;
    std::string sortValue;
    std::string title;
};

struct Case
{
    const char* what;
    std::vector<Row> rows;
    ViewRowOrder::Direction direction;
    Texts titles; // in the expected order
};

TEST(ViewRowOrder, CategoriesBySortKeysThenSortColumnThenTitle)
{
    using D = ViewRowOrder::Direction;
    // In the case with several levels the paths sort as a/x, a/y, a/(ohne), b/x, which gives the
    // titles 2, 1, 3, 1. In the "(ohne)" case the rows "(ohne)" and "" both have an empty key, yet
    // "" comes first and "(ohne)" last: the shown text decides that, not the key.
    const Case cases[] = {
        {"case is ignored; texts differing in case alone keep the order they came in",
         {{{"beta"}, {"beta"}, "", "1"}, {{"Alpha"}, {"Alpha"}, "", "2"}, {{"alpha"}, {"alpha"}, "", "3"}},
         D::Ascending,
         {"2", "3", "1"}},
        {"umlauts sort with their base letters, as every list sorts names",
         {{{"Äpfel"}, {"Äpfel"}, "", "1"}, {{"Zebra"}, {"Zebra"}, "", "2"}, {{"apfel"}, {"apfel"}, "", "3"}},
         D::Ascending,
         {"1", "3", "2"}},
        {"texts with numbers by their value, as every list sorts names",
         {{{"Teil 10"}, {"Teil 10"}, "", "1"}, {{"Teil 9"}, {"Teil 9"}, "", "2"}},
         D::Ascending,
         {"2", "1"}},
        {"numbers by value, shown text aside",
         {{{"10"}, {"10"}, "", "1"}, {{"2,5"}, {"2.5"}, "", "2"}, {{"9"}, {"9"}, "", "3"}},
         D::Ascending,
         {"2", "3", "1"}},
        {"dates by their stored value, not by the day first",
         {{{"09.03.2024"}, {"2024-03-09"}, "", "1"},
          {{"02.11.2024"}, {"2024-11-02"}, "", "2"},
          {{"15.01.2023"}, {"2023-01-15"}, "", "3"}},
         D::Ascending,
         {"3", "1", "2"}},
        {"equal keys fall back on the shown texts",
         {{{"Zweiter"}, {"1"}, "", "1"}, {{"Erster"}, {"1"}, "", "2"}},
         D::Ascending,
         {"2", "1"}},
        {"(ohne) comes last, after empty texts and numbers",
         {{{"(ohne)"}, {""}, "", "b"}, {{"5"}, {"5"}, "", "c"}, {{"(ohne)"}, {""}, "", "a"}, {{""}, {""}, "", "d"}},
         D::Ascending,
         {"d", "c", "a", "b"}},
        {"several levels and a document under several values",
         {{{"b", "x"}, {"b", "x"}, "", "1"},
          {{"a", "y"}, {"a", "y"}, "", "1"},
          {{"a", "x"}, {"a", "x"}, "", "2"},
          {{"a", "(ohne)"}, {"a", ""}, "", "3"}},
         D::Ascending,
         {"2", "1", "3", "1"}},
        {"a shorter path before the longer one it begins",
         {{{"a", "x"}, {"a", "x"}, "", "1"}, {{"a"}, {"a"}, "", "2"}},
         D::Ascending,
         {"2", "1"}},
        {"within a category by the sort column as numbers, then by title ignoring case",
         {{{"k"}, {"k"}, "10", "b"}, {{"k"}, {"k"}, "9", "c"}, {{"k"}, {"k"}, "10", "A"}},
         D::Ascending,
         {"c", "A", "b"}},
        {"descending turns the sort column only, not the categories or the titles",
         {{{"k"}, {"k"}, "10", "b"}, {{"k"}, {"k"}, "9", "c"}, {{"k"}, {"k"}, "10", "A"}, {{"j"}, {"j"}, "1", "d"}},
         D::Descending,
         {"d", "A", "b", "c"}},
        {"no categories: by title alone",
         {{{}, {}, "", "Beta"}, {{}, {}, "", "alpha"}},
         D::Ascending,
         {"alpha", "Beta"}},
        {"titles that come in their order, equal ones in any case among them, keep it under every category",
         {{{"b"}, {"b"}, "", "Akte"},
          {{"a"}, {"a"}, "", "akte"},
          {{"b"}, {"b"}, "", "Akte"},
          {{"a"}, {"a"}, "", "Brief"},
          {{"b"}, {"b"}, "", "brief 2"}},
         D::Ascending,
         {"akte", "Brief", "Akte", "Akte", "brief 2"}},
        {"titles in the order of their letters that are numbers come by value",
         {{{}, {}, "", "10"}, {{}, {}, "", "9"}},
         D::Ascending,
         {"9", "10"}},
        {"a sort column before titles that come in their order",
         {{{"k"}, {"k"}, "2", "a"}, {{"k"}, {"k"}, "1", "b"}, {{"k"}, {"k"}, "2", "c"}},
         D::Descending,
         {"a", "c", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewRowOrder order;
        for (const Row& row : c.rows) {
            order.add(row.categories, row.keys, row.sortValue, row.title);
        }
        Texts titles;
        // The result holds positions in the order of the add() calls, so they index c.rows
        // directly.
        for (std::size_t index : order.order(c.direction)) {
            titles.push_back(c.rows[index].title);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

// The rule itself, comparing the texts of two rows wherever they are compared.
bool ComesBefore(const Row& a, const Row& b, ViewRowOrder::Direction direction)
{
    // Only the levels both rows have can be compared. If those are all equal, the lengths decide
    // further down.
    const std::size_t common = std::min(a.categories.size(), b.categories.size());
    for (std::size_t level = 0; level < common; ++level) {
        const std::string& textA = a.categories[level];
        const std::string& textB = b.categories[level];
        // The same text is the same category, so its keys are not looked at and the next level
        // decides.
        if (textA == textB) {
            continue;
        }
        // Equal texts have been passed over above, so just one of the two can be "(ohne)" here.
        // With "5" as A and "(ohne)" as B the answer is true, the other way round false.
        if (textA == "(ohne)" || textB == "(ohne)") {
            return textB == "(ohne)";
        }
        // The key decides first and the shown text only breaks a tie: "Zweiter" and "Erster" with
        // the same key "1" come as "Erster", "Zweiter".
        const int byKey = CompareViewSortValues(a.keys[level], b.keys[level]);
        return (byKey != 0 ? byKey : CompareViewSortValues(textA, textB)) < 0;
    }
    // Reached when one path begins the other: "a" comes before "a", "x".
    if (a.categories.size() != b.categories.size()) {
        return a.categories.size() < b.categories.size();
    }
    const int bySort = CompareViewSortValues(a.sortValue, b.sortValue);
    if (bySort != 0) {
        // Only this comparison turns with the direction. Descending puts 10 before 9, while two
        // rows with 10 still fall through to their titles, which ascend either way.
        return direction == ViewRowOrder::Direction::Descending ? bySort > 0 : bySort < 0;
    }
    // Rows with equal titles as well compare as equal both ways, which leaves their order to the
    // stable sort.
    return CompareViewSortValues(a.title, b.title) < 0;
}

TEST(ViewRowOrder, RandomRowsComeInTheOrderOfTheirTexts)
{
    // Texts that differ in case alone, numbers beside words, empty texts and "(ohne)".
    const Texts pool = {"Alpha", "alpha", "Beta", "Äpfel",  "apfel", "Teil 9", "Teil 10", "9",
                        "10",    "2",     "",     "(ohne)", "Zebra", "müller", "Muller"};
    // The seeds are fixed and std::mt19937 yields the same numbers for a seed everywhere, so the
    // seed named in a failure brings back the same rows. Adding or moving a call of random()
    // changes the rows of every seed.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&] { return pool[random() % pool.size()]; };
        // None, one or two category levels.
        const std::size_t levels = random() % 3;
        // Even seeds let the titles arrive already in order, odd seeds draw them at random, so
        // both kinds of input are tried.
        const bool titlesInOrder = seed % 2 == 0;
        std::vector<Row> rows(20 + random() % 60);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[i];
            // Now and then a shorter path, as a row whose last level is missing.
            const std::size_t count = levels > 0 && random() % 8 == 0 ? levels - 1 : levels;
            // About one row in eight stops a level early. Without levels the test on levels > 0
            // keeps levels - 1 from wrapping round to a huge count.
            for (std::size_t level = 0; level < count; ++level) {
                row.categories.push_back(pick());
                // A key that differs from the text, as a date's stored value does.
                row.keys.push_back(random() % 3 == 0 ? pick() : row.categories.back());
            }
            // Empty at least a quarter of the time, so that many rows tie in the sort column and
            // their titles have to decide.
            row.sortValue = random() % 4 == 0 ? std::string() : pick();
            // Each title is given to two neighbouring rows: rows 0 and 1 get "Titel 100", rows 2
            // and 3 "Titel 101". With at most 79 rows the numbers stay at three digits, so they
            // ascend both as text and by value.
            row.title = titlesInOrder ? "Titel " + std::to_string(100 + i / 2) : pick();
        }
        for (const ViewRowOrder::Direction direction :
             {ViewRowOrder::Direction::Ascending, ViewRowOrder::Direction::Descending}) {
            ViewRowOrder order;
            for (const Row& row : rows) {
                order.add(row.categories, row.keys, row.sortValue, row.title);
            }
            std::vector<std::size_t> expected(rows.size());
            // Starting from ascending positions, the stable sort leaves tied rows in the order
            // they were added, and order() is held to the same. Comparing positions instead of
            // titles also tells apart rows that share a title.
            std::iota(expected.begin(), expected.end(), std::size_t(0));
            std::stable_sort(expected.begin(), expected.end(),
                             [&](std::size_t a, std::size_t b) { return ComesBefore(rows[a], rows[b], direction); });
            EXPECT_EQ(order.order(direction), expected);
        }
    }
}

} // namespace
