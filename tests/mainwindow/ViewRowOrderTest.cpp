// The order of a categorised view's rows: categories by their stored keys, "(ohne)" last, several levels
// and several values, then the sort column and the title.
#include "mainwindow/ViewRowOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

struct Row
{
    Texts categories;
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
        for (std::size_t index : order.order(c.direction)) {
            titles.push_back(c.rows[index].title);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

} // namespace
