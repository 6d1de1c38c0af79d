// Views: user-defined document lists, parsed and checked from the JSON text of a design document (a
// selection condition, category fields, columns, the form for new documents, whether answers are listed),
// and their evaluation on a document's field values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Json.h"

// One field of a listed document as views see it: its type and its values as texts.
struct ViewField
{
    std::string type;
    std::vector<std::string> values; // an empty list counts as a field without value
};

// A document's field values keyed by the field name in ASCII lower case; built-in values use names that
// begin with "$" ("$title", "$changed", ...). A document has few fields and a view reads those of
// 100,000 documents, so they lie side by side in key order rather than in a node each, and a map reused
// for one document after another keeps its entries' memory.
struct ViewFieldMap
{
    using Entry = ViewField;
    using value_type = std::pair<std::string, ViewField>;
    using const_iterator = std::vector<value_type>::const_iterator;

    // Read in place for the names this map lacks, so that a few fields can lie over a document's stored
    // ones without copying them; must outlive every find. Null: this map alone.
    const ViewFieldMap* beneath = nullptr;

    // The entry of AsciiLower(name), or null.
    const ViewField* find(const std::string& name) const;
    // The entry of a name already in ASCII lower case, or null: a loop lowers its names once.
    const ViewField* findKey(std::string_view key) const;
    // This map's entry of the key, which must be in ASCII lower case; added empty when missing. The
    // reference holds until the next entry is added.
    ViewField& operator[](std::string_view key);
    void erase(std::string_view key);
    void clear() { entries.clear(); }
    // Room for this many entries without growing.
    void reserve(std::size_t count) { entries.reserve(count); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

private:
    std::vector<value_type>::iterator lowerBound(std::string_view key);
    std::vector<value_type>::const_iterator lowerBound(std::string_view key) const;

    std::vector<value_type> entries;
};

// A node of a view's selection tree.
struct KbViewCondition
{
    std::string op;    // "all", "any", "not", "eq", "ne", "lt", "gt", "contains", "exists", "missing"
    std::string field; // tests only, as written
    std::string value; // compared tests only, as text
    std::vector<KbViewCondition> children;

    bool evaluate(const ViewFieldMap& fields) const;
};

struct KbViewColumn
{
    std::string field;
    std::string title;
    int32_t width = 150; // 24 to 2000
    std::string sort;    // "ascending", "descending" or empty
};

struct KbView
{
    int32_t version = 1;
    std::string name; // levels of the navigation tree separated by backslashes
    bool hasSelect = false;
    KbViewCondition select;
    std::vector<std::string> categorize;
    std::vector<KbViewColumn> columns;
    std::string form;
    bool responses = false;
    std::string designId; // the design document's id; filled by whoever loads the view

    // True without a select condition, else the condition's result.
    bool matches(const ViewFieldMap& fields) const;
};

// On success fills `view` (with an empty designId); on failure `view` is unchanged and `error` holds the
// message of the first failed check.
bool ParseViewDefinition(const std::string& text, KbView& view, std::string& error);

// Parses one condition object with its subtree into an empty condition; every message starts with `context`.
bool ParseViewCondition(const json& value, KbViewCondition& condition, const std::string& context, std::string& error);

// The definition text of a new view: open tickets grouped by status.
std::string DefaultViewDefinition(const std::string& name);

// -1, 0 or 1: as numbers when both texts are non-empty and read completely as numbers (strtod), otherwise
// byte by byte after AsciiLower, a prefix first.
int CompareViewValues(const std::string& a, const std::string& b);
// -1, 0 or 1 for the order of a view's rows: as numbers as CompareViewValues reads them, other texts as
// the lists sort names (CompareNatural), so that a view's titles and categories sort as every list does.
int CompareViewSortValues(const std::string& a, const std::string& b);
