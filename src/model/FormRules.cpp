// What a parsed form does for its documents: the window title, numbering of sequence fields and the
// search for repeated values of unique fields, both within the groups that the rules' "per" fields form.
// Pure computations on values the caller reads from the database.
#include "model/KbForm.h"

#include "model/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Scans the template once from left to right. Inserted text is not scanned again, so a title that
// itself contains "{Status}" appears exactly as written. With the template "{$Title} ({Nr})", the
// title "Brief" and a field Nr holding the numbers 3 and 4, the result is "Brief (3; 4)".
std::string KbForm::windowTitle(const KbdDocument& document, const std::string& title) const
{
    std::string result;
    const std::string& text = windowTitleTemplate;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "{" without a later "}" is ordinary text, so "a{b" stays "a{b". The search takes the
        // nearest "}", so "{a{b}" asks for a field named "a{b".
        const size_t close = text[i] == '{' ? text.find('}', i + 1) : std::string::npos;
        if (close == std::string::npos) {
            result += text[i];
            continue;
        }
        const std::string placeholder = text.substr(i + 1, close - i - 1);
        // Continues at the closing brace; the loop's increment then steps past it.
        i = close;
        if (AsciiLower(placeholder) == "$title") {
            result += title;
            continue;
        }
        const KbdField* field = document.findField(placeholder);
        if (field == nullptr) {
            continue;
        }
        std::string values;
        for (const json& value : field->values) {
            if (!values.empty()) {
                values += "; ";
            }
            values += FieldValueText(field->type, value);
        }
        result += values;
    }
    return result;
}

// Uses lower-case names and first values only, because RuleFieldValues is keyed and filled the
// same way and InRuleGroup compares the two directly. Without per names the key is empty, and
// every document belongs to the group.
RuleGroup RuleGroupKey(const KbdDocument& document, const std::vector<std::string>& perNames)
{
    RuleGroup key;
    for (const std::string& name : perNames) {
        const KbdField* field = document.findField(name);
        key[AsciiLower(name)] =
            field != nullptr && !field->values.empty() ? FieldValueText(field->type, field->values.front()) : "";
    }
    return key;
}

bool InRuleGroup(const RuleFieldValues& fields, const RuleGroup& key)
{
    for (const auto& [name, value] : key) {
        const auto it = fields.find(name);
        // A missing field and an empty text count as the same: the key {"jahr": ""} accepts a
        // document without "jahr" as well as one whose "jahr" is empty.
        if (it == fields.end() ? !value.empty() : it->second != value) {
            return false;
        }
    }
    return true;
}

int64_t NextSequenceValue(const KbFormField& field, const RuleDocumentValues& documents, const RuleGroup& key,
                          const std::string& excludeDocumentId)
{
    const std::string fieldKey = AsciiLower(field.name);
    // Starting at 0 makes negative numbers and zero irrelevant: a group holding only -5 still gets
    // 1 next.
    double largest = 0;
    for (const auto& [id, fields] : documents) {
        if (id == excludeDocumentId || !InRuleGroup(fields, key)) {
            continue;
        }
        const auto it = fields.find(fieldKey);
        double number = 0;
        // Texts that cannot be read as a number are passed over, so one such value does not stop
        // the numbering of the others.
        if (it != fields.end() && ReadWholeDouble(it->second, number) && number > largest) {
            largest = number;
        }
    }
    // 2^63 is the first double beyond the 64-bit range; the next number cannot be told there, so the
    // numbering stops at the top instead of wrapping into negative or undefined values.
    constexpr double kBeyondRange = 9223372036854775808.0;
    if (largest >= kBeyondRange) {
        return std::numeric_limits<int64_t>::max();
    }
    // The cast is defined only because larger values have returned above. A fraction is dropped
    // before adding, so a largest value of 4.7 gives 5. The greatest double below 2^63 is 2^63 -
    // 1024, so adding one cannot overflow.
    return static_cast<int64_t>(std::trunc(largest)) + 1;
}

std::string FindSameValueDocument(const KbFormField& field, const RuleDocumentValues& documents,
                                  const std::string& value, const RuleGroup& key, const std::string& excludeDocumentId)
{
    const std::string fieldKey = AsciiLower(field.name);
    for (const auto& [id, fields] : documents) {
        if (id == excludeDocumentId || !InRuleGroup(fields, key)) {
            continue;
        }
        const auto it = fields.find(fieldKey);
        // Values are compared as exact texts, so "A1" and "a1" are different values, although
        // field names ignore ASCII case.
        if (it != fields.end() && it->second == value) {
            return id;
        }
    }
    return std::string();
}

std::vector<DuplicateValue> FindDuplicateValues(const KbForm& form, const RuleDocumentValues& documents,
                                                const CreationTimes& createdAt)
{
    std::vector<DuplicateValue> duplicates;
    const auto creationTime = [&createdAt](const std::string& id) {
        const auto it = createdAt.find(id);
        // "~" sorts after every digit, so a document without a known creation time counts as
        // younger than those with a timestamp.
        return it == createdAt.end() ? std::string("~") : it->second;
    };
    for (const KbFormField& field : form.fields) {
        if (!field.unique) {
            continue;
        }
        const std::string fieldKey = AsciiLower(field.name);
        // The map is new for each field, so equal values in two different unique fields never
        // meet.
        std::map<std::string, std::vector<std::string>> groups;
        for (const auto& [id, fields] : documents) {
            const auto value = fields.find(fieldKey);
            // Documents without a value, or with an empty one, do not repeat each other.
            if (value == fields.end() || value->second.empty()) {
                continue;
            }
            std::string groupText;
            for (const std::string& per : field.uniquePer) {
                const auto perValue = fields.find(AsciiLower(per));
                if (perValue != fields.end()) {
                    groupText += perValue->second;
                }
                // The separator follows each per field, even a missing one, which keeps positions
                // apart: per values "1" and "23" give "1\x1f23\x1f", while "12" and "3" give
                // "12\x1f3\x1f".
                groupText += '\x1f';
            }
            groupText += value->second;
            groups[groupText].push_back(id);
        }
        for (auto& [groupText, ids] : groups) {
            if (ids.size() < 2) {
                continue;
            }
            // Oldest first, because the front document keeps its value. Equal times are decided by
            // id, so the outcome is the same on each run.
            std::sort(ids.begin(), ids.end(), [&creationTime](const std::string& a, const std::string& b) {
                const std::string timeA = creationTime(a);
                const std::string timeB = creationTime(b);
                return timeA != timeB ? timeA < timeB : a < b;
            });
            const std::string& first = ids.front();
            // Neither at() can throw: an id enters a group only from `documents` and only when it
            // has this field.
            const std::string& value = documents.at(first).at(fieldKey);
            for (size_t i = 1; i < ids.size(); ++i) {
                duplicates.push_back(DuplicateValue{ids[i], field.name, value, first});
            }
        }
    }
    return duplicates;
}
