/*
 * Keeps sort texts in two sets of vectors, one for ids from kFirstCategoryRowId upward and one for
 * the ids below it. set grows the chosen set to reach the row, and find consults the same set's
 * flag, so a row given no texts differs from one given an empty list.
 */
#include "mainwindow/ViewSortValues.h"

#include <utility>

void ViewSortValues::clear()
{
    documentRows = Rows();
    categoryRows = Rows();
}

std::size_t ViewSortValues::indexOf(int rowId) const
{
    return std::size_t(rowId >= kFirstCategoryRowId ? rowId - kFirstCategoryRowId : rowId);
}

void ViewSortValues::set(int rowId, std::vector<std::string> texts)
{
    if (rowId < 0) {
        return;
    }
    Rows& rows = rowId >= kFirstCategoryRowId ? categoryRows : documentRows;
    const std::size_t index = indexOf(rowId);
    if (index >= rows.texts.size()) {
        // Ids may come in any order; rows skipped by the growth stay unset. Growing can move the
        // texts, so a pointer from find must not be kept across a call of set.
        rows.texts.resize(index + 1);
        rows.isSet.resize(index + 1, false);
    }
    rows.texts[index] = std::move(texts);
    rows.isSet[index] = true;
}

const std::vector<std::string>* ViewSortValues::find(int rowId) const
{
    if (rowId < 0) {
        return nullptr;
    }
    const Rows& rows = rowId >= kFirstCategoryRowId ? categoryRows : documentRows;
    const std::size_t index = indexOf(rowId);
    return index < rows.isSet.size() && rows.isSet[index] ? &rows.texts[index] : nullptr;
}
