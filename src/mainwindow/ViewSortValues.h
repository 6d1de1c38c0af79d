// The sort texts of a user view's rows by row id, one per column, which the list's sort compares
// instead of the cells. A view may list 100,000 rows and a sort reads two of them per comparison, so
// they are held in vectors indexed by the row id, document rows and category rows apart, and never
// in a tree that a comparison would walk.
#pragma once

#include "mainwindow/ListRules.h"

#include <cstddef>
#include <string>
#include <vector>

class ViewSortValues
{
public:
    void clear();
    // Gives the row these texts, replacing any it had. Negative row ids are ignored.
    void set(int rowId, std::vector<std::string> texts);
    // The row's texts, or null when it has none.
    const std::vector<std::string>* find(int rowId) const;

private:
    struct Rows
    {
        std::vector<std::vector<std::string>> texts;
        std::vector<bool> isSet;
    };
    // The row's place in its kind's vectors.
    std::size_t indexOf(int rowId) const;

    Rows documentRows;
    Rows categoryRows;
};
