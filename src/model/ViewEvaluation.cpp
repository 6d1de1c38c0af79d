// Deciding whether a document belongs to a view, and the order of the value texts that views sort and
// categorise by: numbers as numbers, everything else as text ignoring ASCII case for conditions and
// in the lists' order of names for sorting.
#include "model/KbView.h"

#include "core/CompareNatural.h"
#include "model/FieldValues.h"
#include "model/NumberText.h"

#include <algorithm>

// Entries are kept sorted by key, compared byte by byte. The result is the first entry not below
// the key, which either holds the key or marks where it has to be inserted.
std::vector<ViewFieldMap::value_type>::iterator ViewFieldMap::lowerBound(std::string_view key)
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const value_type& entry, std::string_view wanted) { return entry.first < wanted; });
}

std::vector<ViewFieldMap::value_type>::const_iterator ViewFieldMap::lowerBound(std::string_view key) const
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const value_type& entry, std::string_view wanted) { return entry.first < wanted; });
}

const ViewField* ViewFieldMap::find(const std::string& name) const
{
    // Folding happens only here: findKey, operator[] and erase take the key as it is, so keys must
    // be stored in ASCII lower case to be found by name.
    return findKey(AsciiLower(name));
}

const ViewField* ViewFieldMap::findKey(std::string_view key) const
{
    // The map's own entries hide those in the layers beneath. The first layer holding the key
    // answers, even with an empty value list. erase works on the top layer alone, so an erased key
    // can show through again from below.
    for (const ViewFieldMap* layer = this; layer; layer = layer->beneath) {
        const auto it = layer->lowerBound(key);
        if (it != layer->entries.end() && it->first == key) {
            return &it->second;
        }
    }
    return nullptr;
}

ViewField& ViewFieldMap::operator[](std::string_view key)
{
    // Entries mostly come in key order: the end is the place to look first.
    if (entries.empty() || entries.back().first < key) {
        return entries.emplace_back(std::string(key), ViewField()).second;
    }
    const auto it = lowerBound(key);
    if (it != entries.end() && it->first == key) {
        return it->second;
    }
    // Inserting at the lower bound keeps the order that the binary search needs. Like the append
    // above, it may move the other entries, so a reference from an earlier call must not be kept
    // across it.
    return entries.emplace(it, std::string(key), ViewField())->second;
}

void ViewFieldMap::erase(std::string_view key)
{
    const auto it = lowerBound(key);
    if (it != entries.end() && it->first == key) {
        entries.erase(it);
    }
}

int CompareViewValues(const std::string& a, const std::string& b)
{
    double numberA = 0;
    double numberB = 0;
    // Both texts must read as numbers: "10" against "9" gives 1, but "10" against "9a" is compared
    // as text and gives -1.
    if (ReadWholeDouble(a, numberA) && ReadWholeDouble(b, numberB)) {
        return numberA < numberB ? -1 : numberB < numberA ? 1 : 0;
    }
    const int order = AsciiLower(a).compare(AsciiLower(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int CompareViewSortValues(const std::string& a, const std::string& b)
{
    double numberA = 0;
    double numberB = 0;
    if (ReadWholeDouble(a, numberA) && ReadWholeDouble(b, numberB)) {
        return numberA < numberB ? -1 : numberB < numberA ? 1 : 0;
    }
    return zumbra::CompareNatural(a, b);
}

bool KbViewCondition::evaluate(const ViewFieldMap& fields) const
{
    if (op == "all") {
        // With no children "all" holds and "any" below does not.
        for (const KbViewCondition& child : children) {
            if (!child.evaluate(fields)) {
                return false;
            }
        }
        return true;
    }
    if (op == "any") {
        for (const KbViewCondition& child : children) {
            if (child.evaluate(fields)) {
                return true;
            }
        }
        return false;
    }
    if (op == "not") {
        // Only the first child is negated; without children the condition is false.
        return !children.empty() && !children.front().evaluate(fields);
    }
    const ViewField* entry = fields.find(field);
    const bool hasValues = entry != nullptr && !entry->values.empty();
    if (op == "exists") {
        return hasValues;
    }
    if (op == "missing") {
        return !hasValues;
    }
    if (op == "ne") {
        // A document without values for the field counts as different. With several values, a
        // single equal one makes "ne" fail.
        if (!hasValues) {
            return true;
        }
        for (const std::string& v : entry->values) {
            if (CompareViewValues(v, value) == 0) {
                return false;
            }
        }
        return true;
    }
    if (!hasValues) {
        return false;
    }
    const std::string lowerValue = AsciiLower(value);
    for (const std::string& v : entry->values) {
        // One fitting value is enough, and an unknown operator fits none.
        const bool holds = op == "eq"         ? CompareViewValues(v, value) == 0
                           : op == "lt"       ? CompareViewValues(v, value) < 0
                           : op == "gt"       ? CompareViewValues(v, value) > 0
                           : op == "contains" ? AsciiLower(v).find(lowerValue) != std::string::npos
                                              : false;
        if (holds) {
            return true;
        }
    }
    return false;
}

bool KbView::matches(const ViewFieldMap& fields) const
{
    // A view without a selection takes in every document.
    return !hasSelect || select.evaluate(fields);
}
