// Forms: the definition of a kind of document (its fields with types, labels and visibility, the window
// title template, the answer form, the default flag, aliases, and numbering and uniqueness rules), parsed
// and checked from the JSON text of a design document, and what a parsed form does for its documents.
#pragma once

#include "model/KbdDocument.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct KbFormField
{
    std::string name;
    std::string type = "text";
    std::string label;           // the name when the definition gives none or an empty one
    std::string show = "hidden"; // "hidden", "read" or "edit"
    std::vector<json> defaultValues;
    std::vector<json> choiceValues;
    std::string choicesFromField;
    bool multi = false;
    bool sequence = false; // numbered automatically; only for type "number"
    std::vector<std::string> sequencePer;
    bool unique = false;
    std::vector<std::string> uniquePer;
};

struct KbForm
{
    int32_t version = 1;
    std::string name;
    std::vector<KbFormField> fields;
    std::string windowTitleTemplate;
    bool isDefault = false;
    std::vector<std::string> aliases;
    std::string responseForm;
    std::string designId; // the design document's id; filled by whoever loads the form

    // Stamps a new document: "$Form" = the form's name, then every form field with default values that the
    // document does not have yet.
    void assignTo(KbdDocument& document) const;

    // The template filled in: {$Title} (any case) by `title`, {Field} by the field's values joined with "; ",
    // a missing field by nothing. An empty template gives the empty text.
    std::string windowTitle(const KbdDocument& document, const std::string& title) const;

    // The name followed by the aliases, as written.
    std::vector<std::string> allNames() const;
    bool hasName(const std::string& name) const;
};

// On success fills `form` (with an empty designId); on failure `form` is unchanged and `error` holds the
// message of the first failed check.
bool ParseFormDefinition(const std::string& text, KbForm& form, std::string& error);

// The definition text of a new form: a Status and a due-date field and the title as window title.
std::string DefaultFormDefinition(const std::string& name);

// Values of the other documents of a form, as the storage reads them: per document id, the first value
// text of each field keyed by the field name in ASCII lower case.
using RuleFieldValues = std::map<std::string, std::string>;
using RuleDocumentValues = std::map<std::string, RuleFieldValues>;
// Per field name in ASCII lower case, the value text that places a document in a rule's group.
using RuleGroup = std::map<std::string, std::string>;
// Per document id, its creation time as UTC timestamp text.
using CreationTimes = std::map<std::string, std::string>;

// A document whose value of a unique field repeats the value of an older document of its group.
struct DuplicateValue
{
    std::string document;      // the document that has to change its value
    std::string field;         // the form field's name as the form writes it
    std::string value;         // the repeated value text
    std::string firstDocument; // the document that keeps the value
};

RuleGroup RuleGroupKey(const KbdDocument& document, const std::vector<std::string>& perNames);
bool InRuleGroup(const RuleFieldValues& fields, const RuleGroup& key);

// One more than the largest number the field holds among the other documents of the group (1 for an empty
// group). Clamped to the largest 64-bit number when the stored values reach beyond it.
int64_t NextSequenceValue(const KbFormField& field, const RuleDocumentValues& documents, const RuleGroup& key,
                          const std::string& excludeDocumentId);

// The first other document of the group (in id order) whose value equals `value`; empty when none.
std::string FindSameValueDocument(const KbFormField& field, const RuleDocumentValues& documents,
                                  const std::string& value, const RuleGroup& key, const std::string& excludeDocumentId);

// Every repetition of a unique field's value: fields in form order, groups in order of their texts, within
// a group the younger documents from the oldest on, each naming the oldest as firstDocument.
std::vector<DuplicateValue> FindDuplicateValues(const KbForm& form, const RuleDocumentValues& documents,
                                                const CreationTimes& createdAt);
