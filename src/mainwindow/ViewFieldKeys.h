// The names a view reads of each listed document, lowered once per rebuild rather than at every lookup,
// and which of the fields made from the list row itself they need: a loop over 100,000 documents makes
// only those.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/KbView.h"

// The fields a view sees from the list row and the form's current name (all of them unless said otherwise).
struct ListRowFields
{
    bool title = true;
    bool tags = true;
    bool author = true;
    bool changed = true;
    bool size = true;
    bool form = true;

    static ListRowFields None() { return {false, false, false, false, false, false}; }
    // Marks the field of this key (ASCII lower case) as needed; any other key changes nothing.
    void add(std::string_view nameKey);
    // Whether a document's title and marks, with its stored values, make all of these fields.
    bool titleAlone() const { return !tags && !author && !changed && !size; }
};

// The fields made from a list row that the view's condition tests: a count over 100,000 documents makes
// only those for each row.
ListRowFields ConditionRowFields(const KbView& view);

// What a view shows of a document: its columns' and categorising fields' keys in their order, and the
// list-row fields among them.
struct ViewShownKeys
{
    std::vector<std::string> columns;
    std::vector<std::string> categories;
    ListRowFields rowFields = ListRowFields::None();
};

ViewShownKeys ShownKeysOf(const KbView& view);

// Whether a view shows a field's values as they are stored: all but sizes, IDs (by name), dates and
// times (in the reader's form) and numbers (with a decimal comma). The key (ASCII lower case) may be empty when the
// field is known to be no size.
bool ShowsAsStored(std::string_view nameKey, const std::string& type);
