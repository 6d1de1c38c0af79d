/*
 * Works out which list-row fields a view needs, so that the code making them can leave out the
 * rest. ConditionRowFields gathers them from the condition and ShownKeysOf from the columns and
 * categories. Both lower the names first, because add compares them exactly.
 */
#include "mainwindow/ViewFieldKeys.h"

#include "core/TextHelpers.h"

void ListRowFields::add(std::string_view nameKey)
{
    title = title || nameKey == "$title";
    tags = tags || nameKey == "$tags";
    author = author || nameKey == "$author";
    changed = changed || nameKey == "$changed";
    size = size || nameKey == "$size";
    form = form || nameKey == "$form";
}

ListRowFields ConditionRowFields(const KbView& view)
{
    ListRowFields made = ListRowFields::None();
    std::vector<const KbViewCondition*> pending;
    if (view.hasSelect) {
        pending.push_back(&view.select);
    }
    // A stack of its own replaces recursion, so deep nesting is no burden. The order of the visits
    // is irrelevant, since add only sets flags.
    while (!pending.empty()) {
        const KbViewCondition* node = pending.back();
        pending.pop_back();
        made.add(AsciiLower(node->field));
        for (const KbViewCondition& child : node->children) {
            pending.push_back(&child);
        }
    }
    return made;
}

ViewShownKeys ShownKeysOf(const KbView& view)
{
    ViewShownKeys keys;
    for (const KbViewColumn& column : view.columns) {
        keys.columns.push_back(AsciiLower(column.field));
        keys.rowFields.add(keys.columns.back());
    }
    for (const std::string& name : view.categorize) {
        keys.categories.push_back(AsciiLower(name));
        keys.rowFields.add(keys.categories.back());
    }
    return keys;
}

bool ShowsAsStored(std::string_view nameKey, const std::string& type)
{
    return nameKey != "$size" && type != "names" && type != "date" && type != "datetime" && type != "number";
}
