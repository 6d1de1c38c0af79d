// Deciding whether a document belongs to a view, and the order of the value texts that views sort and
// categorise by: numbers as numbers, everything else as text ignoring ASCII case.
#include "model/KbView.h"

#include "model/FieldValues.h"
#include "model/NumberText.h"

const ViewField* ViewFieldMap::find(const std::string& name) const
{
    const std::string key = AsciiLower(name);
    for (const ViewFieldMap* layer = this; layer; layer = layer->beneath) {
        const auto it = layer->std::map<std::string, ViewField>::find(key);
        if (it != layer->end()) {
            return &it->second;
        }
    }
    return nullptr;
}

int CompareViewValues(const std::string& a, const std::string& b)
{
    double numberA = 0;
    double numberB = 0;
    if (ReadWholeDouble(a, numberA) && ReadWholeDouble(b, numberB)) {
        return numberA < numberB ? -1 : numberB < numberA ? 1 : 0;
    }
    const int order = AsciiLower(a).compare(AsciiLower(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool KbViewCondition::evaluate(const ViewFieldMap& fields) const
{
    if (op == "all") {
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
    return !hasSelect || select.evaluate(fields);
}
