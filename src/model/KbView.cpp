// Parsing and checking view definitions and the text of a new view. Checks run in a fixed order and the
// first failure ends the parse with its one message; the view is built aside and handed over only on
// success.
#include "model/KbView.h"

#include "model/DefinitionText.h"
#include "model/FieldValues.h"

namespace {

// The order is significant: ParseViewCondition takes the first of these found in a test and
// ignores the rest, so a test with both "ne" and "eq" becomes an "eq" test.
const char* const kCompareOperators[] = {"eq", "ne", "lt", "gt", "contains"};

// Picks the heading for a column without its own title: "$Changed" gives "Geändert", "$Form" has
// no entry and gives "Form", and "Status" stays as written.
std::string DefaultColumnTitle(const std::string& field)
{
    static const std::map<std::string, std::string> builtIn = {
        {"$title", "Titel"},      {"$tags", "Tags"},        {"$author", "Autor"},
        {"$changed", "Geändert"}, {"$created", "Erstellt"}, {"$size", "Größe"},
    };
    // The table's keys are lower case, so the name has to be lowered for the lookup; an unlowered
    // "$Title" would miss its entry and be shown as "Title".
    const auto it = builtIn.find(AsciiLower(field));
    if (it != builtIn.end()) {
        return it->second;
    }
    return field[0] == '$' ? field.substr(1) : field;
}

// `position` counts from 1 and serves only the messages. `sortedColumns` runs on across the calls
// for one view, because a single column cannot tell whether another one is sorted too.
bool ReadColumn(const json& object, size_t position, KbViewColumn& column, int& sortedColumns, std::string& error)
{
    const std::string context = "Spalte " + std::to_string(position);
    const json* field = JsonMember(object, "field");
    if (!IsNonEmptyString(field)) {
        error = context + ": field fehlt";
        return false;
    }
    column.field = field->get<std::string>();
    // Set before the optional title is looked at, so a given title replaces it, even an empty one.
    column.title = DefaultColumnTitle(column.field);
    if (const json* title = JsonMember(object, "title")) {
        if (!title->is_string()) {
            error = context + ": title ist kein Text";
            return false;
        }
        column.title = title->get<std::string>();
    }
    if (const json* width = JsonMember(object, "width")) {
        // The range check comes before the narrowing to 32 bits below, which therefore cannot lose
        // digits.
        if (!IsIntegerInRange(*width, 24, 2000)) {
            error = context + ": width ist eine ganze Zahl von 24 bis 2000";
            return false;
        }
        column.width = static_cast<int32_t>(width->get<int64_t>());
    }
    if (const json* sort = JsonMember(object, "sort")) {
        // A JSON value that is not a string equals neither word, so this also refuses numbers and
        // lists, and the string read below cannot throw.
        if (*sort != "ascending" && *sort != "descending") {
            error = context + ": sort ist ascending oder descending";
            return false;
        }
        column.sort = sort->get<std::string>();
        ++sortedColumns;
    }
    return true;
}

// Fills `view` step by step and leaves it half filled on failure, so the caller must pass a fresh
// one and discard it when this returns false.
bool ReadView(const json& object, KbView& view, std::string& error)
{
    if (!object.is_object()) {
        error = "die Definition ist kein JSON-Objekt";
        return false;
    }
    if (!CheckDefinitionVersion(object, "Ansicht", error)) {
        return false;
    }
    const json* name = JsonMember(object, "name");
    if (!IsNonEmptyString(name)) {
        error = "name fehlt";
        return false;
    }
    view.name = name->get<std::string>();
    if (const json* form = JsonMember(object, "form")) {
        if (!IsNonEmptyString(form)) {
            error = "form ist kein Name einer Maske";
            return false;
        }
        view.form = form->get<std::string>();
    }
    if (!GetOptionalBool(object, "responses", view.responses)) {
        error = "responses ist nicht true oder false";
        return false;
    }
    if (const json* select = JsonMember(object, "select")) {
        // Kept apart from the condition itself, since a view without "select" matches every
        // document.
        view.hasSelect = true;
        if (!ParseViewCondition(*select, view.select, "select", error)) {
            return false;
        }
    }
    if (const json* categorize = JsonMember(object, "categorize")) {
        // A single name is wrapped into a list, so "Status" and ["Status"] read the same. A lone
        // number is wrapped as well and then fails the name check in the loop. An empty list
        // passes and gives no categories.
        const json names = categorize->is_array() ? *categorize : json::array({*categorize});
        for (const json& element : names) {
            if (!IsNonEmptyString(&element)) {
                error = "categorize nennt Feldnamen";
                return false;
            }
            view.categorize.push_back(element.get<std::string>());
        }
    }
    const json* columns = JsonMember(object, "columns");
    if (columns == nullptr || !columns->is_array() || columns->empty()) {
        error = "columns fehlt (eine Liste mit mindestens einer Spalte)";
        return false;
    }
    int sortedColumns = 0;
    for (size_t i = 0; i < columns->size(); ++i) {
        KbViewColumn column;
        if (!ReadColumn((*columns)[i], i + 1, column, sortedColumns, error)) {
            return false;
        }
        view.columns.push_back(std::move(column));
    }
    // Checked only after all columns are read, so a faulty later column is reported before a
    // second sort.
    if (sortedColumns > 1) {
        error = "nur eine Spalte kann sort haben";
        return false;
    }
    return true;
}

} // namespace

// Tries "all", "any" and "not" first and treats anything else as a test of one field. It calls
// itself for nested conditions with the same `context`, so a message names the outermost place,
// not the depth. On failure `condition` may be partly filled.
bool ParseViewCondition(const json& value, KbViewCondition& condition, const std::string& context, std::string& error)
{
    if (!value.is_object()) {
        error = context + ": eine Bedingung ist ein Objekt";
        return false;
    }
    for (const char* group : {"all", "any"}) {
        const json* children = JsonMember(value, group);
        if (children == nullptr) {
            continue;
        }
        // A group must be the object's only member: {"all": [...], "field": "x"} is refused, and
        // so is "all" beside "any". An empty list is accepted and yields a group without children.
        if (!children->is_array() || value.size() != 1) {
            error = context + ": " + group + " ist eine Liste von Bedingungen und steht allein";
            return false;
        }
        condition.op = group;
        for (const json& element : *children) {
            KbViewCondition child;
            if (!ParseViewCondition(element, child, context, error)) {
                return false;
            }
            condition.children.push_back(std::move(child));
        }
        return true;
    }
    if (const json* negated = JsonMember(value, "not")) {
        if (value.size() != 1) {
            error = context + ": not steht allein";
            return false;
        }
        condition.op = "not";
        // The child is created first and parsed in place. The reference to it holds because the
        // recursive call adds only to the child's own list, never to this one.
        condition.children.emplace_back();
        return ParseViewCondition(*negated, condition.children.back(), context, error);
    }
    const json* field = JsonMember(value, "field");
    if (!IsNonEmptyString(field)) {
        error = context + ": Bedingung ohne field (oder all/any/not)";
        return false;
    }
    condition.field = field->get<std::string>();
    for (const char* op : kCompareOperators) {
        const json* operand = JsonMember(value, op);
        if (operand == nullptr) {
            continue;
        }
        // Null, lists and objects are refused here, so only single values reach the conversion to
        // text.
        if (!operand->is_string() && !operand->is_boolean() && !operand->is_number()) {
            error = context + ": " + op + " braucht Text, Zahl oder true/false";
            return false;
        }
        condition.op = op;
        condition.value = FieldValueText(*operand);
        return true;
    }
    // Only the member's presence counts, not its value, and `condition.value` stays empty. These
    // come after the comparisons, so "eq" beside "exists" is read as "eq".
    for (const char* op : {"exists", "missing"}) {
        if (JsonMember(value, op) != nullptr) {
            condition.op = op;
            return true;
        }
    }
    error = context + ": Feld " + condition.field + " ohne eq, ne, lt, gt, contains, exists oder missing";
    return false;
}

bool ParseViewDefinition(const std::string& text, KbView& view, std::string& error)
{
    json object;
    if (!ParseJsonText(text, object, error)) {
        return false;
    }
    // Must start empty, because columns, categories and child conditions are appended, not
    // replaced.
    KbView read;
    if (!ReadView(object, read, error)) {
        return false;
    }
    view = std::move(read);
    return true;
}

std::string DefaultViewDefinition(const std::string& name)
{
    // The name goes through the JSON writer, which adds the quotes and escapes: a level separator
    // as in A\B is written as A\\B. An empty name yields a text that ParseViewDefinition refuses.
    // The second column has no title and so gets its field name as heading.
    return "{\n"
           "  \"version\": 1,\n"
           "  \"name\": " +
           CompactJson(json(name)) +
           ",\n"
           "  \"select\": {\"all\": [{\"field\": \"$Form\", \"eq\": \"Ticket\"}, {\"field\": \"Status\", \"ne\": "
           "\"erledigt\"}]},\n"
           "  \"categorize\": [\"Status\"],\n"
           "  \"columns\": [\n"
           "    {\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 300, \"sort\": \"ascending\"},\n"
           "    {\"field\": \"Fällig\", \"width\": 100},\n"
           "    {\"field\": \"$Changed\", \"title\": \"Geändert\", \"width\": 160}\n"
           "  ]\n"
           "}\n";
}
