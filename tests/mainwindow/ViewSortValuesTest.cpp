// The sort texts of a view's rows: found by row id, document and category rows apart, replaced when set
// again, and absent for rows never set, beyond either end, or with negative ids.
#include "mainwindow/ViewSortValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

TEST(ViewSortValues, RowsFoundByIdAndKindApart)
{
    ViewSortValues values;
    values.set(5, {"b", "2"});
    values.set(kFirstCategoryRowId + 5, {"Kategorie"});
    values.set(0, {});
    values.set(7, {"x"});
    values.set(7, {"y"});
    values.set(-1, {"verloren"});

    struct Case
    {
        const char* what;
        int rowId;
        bool isFound;
        Texts texts;
    };
    const Case cases[] = {
        {"a document row", 5, true, {"b", "2"}},
        {"the category row of the same offset is another row", kFirstCategoryRowId + 5, true, {"Kategorie"}},
        {"a row set without texts is still set", 0, true, {}},
        {"set again, the later texts count", 7, true, {"y"}},
        {"a row between set ones", 6, false, {}},
        {"beyond the document rows", 8, false, {}},
        {"the first category row, never set", kFirstCategoryRowId, false, {}},
        {"beyond the category rows", kFirstCategoryRowId + 6, false, {}},
        {"a negative id", -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Texts* found = values.find(c.rowId);
        ASSERT_EQ(found != nullptr, c.isFound);
        if (found) {
            EXPECT_EQ(*found, c.texts);
        }
    }

    values.clear();
    EXPECT_EQ(values.find(5), nullptr);
    EXPECT_EQ(values.find(kFirstCategoryRowId + 5), nullptr);
}

} // namespace
