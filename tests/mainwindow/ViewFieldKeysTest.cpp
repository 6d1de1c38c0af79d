// The keys a view reads of each document, lowered once, and the list-row fields among them: a row field
// left out is one the view never reads, so none the view reads may be missing.
#include "mainwindow/ViewFieldKeys.h"

#include "core/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ViewFieldKeys, KeysAreLoweredAndNameTheRowFieldsTheViewReads)
{
    struct Case
    {
        std::vector<std::string> columns;
        std::vector<std::string> categories;
        ListRowFields rowFields;
    };
    // The flags stand in the order title, tags, author, changed, size, form. Columns and
    // categories both count: in the first case $Title comes from a column, $TAGS and $Form from
    // the categories. $created sets none of the six. The last case holds near misses: $Titel and
    // $form2 are other names, and Tags lacks the dollar sign.
    const Case cases[] = {
        {{"$Title", "Nummer"}, {"$TAGS", "$Form"}, {true, true, false, false, false, true}},
        {{"Status"}, {}, ListRowFields::None()},
        {{"$author", "$Changed", "$SIZE"}, {"$created"}, {false, false, true, true, true, false}},
        {{"$Titel", "$form2"}, {"Tags"}, ListRowFields::None()},
    };
    for (const Case& c : cases) {
        // Names the case by its first column, so each case needs at least one.
        SCOPED_TRACE(c.columns.front());
        KbView view;
        for (const std::string& field : c.columns) {
            view.columns.push_back(KbViewColumn{field, field, 150, ""});
        }
        view.categorize = c.categories;
        const ViewShownKeys keys = ShownKeysOf(view);
        // The sizes are asserted before the loops, which index the keys by the case's own lists
        // and would run past the end of a shorter result.
        ASSERT_EQ(keys.columns.size(), c.columns.size());
        ASSERT_EQ(keys.categories.size(), c.categories.size());
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_EQ(keys.columns[i], AsciiLower(c.columns[i]));
        }
        for (std::size_t i = 0; i < c.categories.size(); ++i) {
            EXPECT_EQ(keys.categories[i], AsciiLower(c.categories[i]));
        }
        // The six flags are compared as one list, so a failure prints them all side by side. A
        // flag added to ListRowFields has to be added to both lists here, or it goes untested.
        const ListRowFields& got = keys.rowFields;
        const ListRowFields& want = c.rowFields;
        EXPECT_EQ(std::vector<bool>({got.title, got.tags, got.author, got.changed, got.size, got.form}),
                  std::vector<bool>({want.title, want.tags, want.author, want.changed, want.size, want.form}));
    }
}

TEST(ViewFieldKeys, ValuesShownAsStoredAreAllButSizesIdsAndTimes)
{
    struct Case
    {
        const char* nameKey;
        const char* type;
        bool asStored;
    };
    const Case cases[] = {
        {"$tags", "text", true},         {"nummer", "number", false}, {"$size", "number", false},
        {"", "number", false},           {"autor", "names", false},   {"fällig", "date", false},
        {"$changed", "datetime", false}, {"$form", "text", true},     {"$sizes", "number", false},
    };
    for (const Case& c : cases) {
        // Key and type are traced together, since several cases share a type and one has an empty
        // key.
        SCOPED_TRACE(std::string(c.nameKey) + " " + c.type);
        EXPECT_EQ(ShowsAsStored(c.nameKey, c.type), c.asStored);
    }
}

} // namespace
