// Parsing and checking form definitions, the text of a new form, and stamping a new document with its
// form. Checks run in a fixed order and the first failure ends the parse with its one message; the form
// is built aside and handed over only on success.
#include "model/KbForm.h"

#include "model/DefinitionText.h"

#include <algorithm>
#include <set>

namespace {

// A key that is absent leaves `target` as it is; present, it must be a string.
bool ReadTextMember(const json& object, const char* key, std::string& target, const std::string& context,
                    std::string& error)
{
    // JSON null counts as present and is refused as not being text; only a missing key keeps the
    // default already in `target`.
    const json* value = JsonMember(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        error = context + ": " + key + " ist kein Text";
        return false;
    }
    target = value->get<std::string>();
    return true;
}

// One value or a list of values, each a scalar that fits the type.
bool ReadTypedValues(const json& value, const std::string& type, std::vector<json>& list, const std::string& context,
                     std::string& error)
{
    list.clear();
    // A single value is wrapped so that one loop serves both spellings: "offen" is read like
    // ["offen"]. An empty list is accepted and leaves `list` empty.
    const json elements = value.is_array() ? value : json::array({value});
    for (const json& element : elements) {
        // The kind tests come on top of the type check, so nested lists, objects and null are
        // refused whatever the type says.
        if (element.is_null() || element.is_object() || element.is_array() || !IsValidFieldValue(type, element)) {
            error = context + ": " + CompactJson(element) + " passt nicht zum Typ " + type;
            return false;
        }
        list.push_back(element);
    }
    return true;
}

bool ReadAliases(const json& object, const std::string& name, std::vector<std::string>& aliases, std::string& error)
{
    const json* alias = JsonMember(object, "alias");
    if (alias == nullptr) {
        return true;
    }
    if (!alias->is_array()) {
        error = "alias ist keine Liste von Namen";
        return false;
    }
    // Starting the set with the form's own name lets one insertion test catch both errors: for a
    // form "Brief", the alias "brief" fails just as a second "Memo" does. The aliases themselves
    // keep their spelling.
    std::set<std::string> seen = {AsciiLower(name)};
    for (const json& element : *alias) {
        if (!IsNonEmptyString(&element)) {
            error = "alias ist keine Liste von Namen";
            return false;
        }
        const std::string& text = element.get_ref<const std::string&>();
        if (!seen.insert(AsciiLower(text)).second) {
            error = "alias nennt \"" + text + "\" doppelt oder den Namen der Maske";
            return false;
        }
        aliases.push_back(text);
    }
    return true;
}

// Needs field.type already read and checked, since the values are tested against it. `values` and
// `from_field` may both be given, and both are then kept.
bool ReadChoices(const json& object, KbFormField& field, const std::string& context, std::string& error)
{
    const json* choices = JsonMember(object, "choices");
    if (choices == nullptr) {
        return true;
    }
    // JsonMember returns null for anything but an object, so a `choices` that is a list or a text
    // ends in the same message as an object lacking both members.
    const json* values = JsonMember(*choices, "values");
    const json* fromField = JsonMember(*choices, "from_field");
    if (values == nullptr && fromField == nullptr) {
        error = context + ": choices braucht values oder from_field";
        return false;
    }
    if (values != nullptr && !ReadTypedValues(*values, field.type, field.choiceValues, context + ", choices", error)) {
        return false;
    }
    if (fromField != nullptr) {
        if (!IsNonEmptyString(fromField)) {
            error = context + ": from_field ist kein Feldname";
            return false;
        }
        field.choicesFromField = fromField->get<std::string>();
    }
    return true;
}

// The kind of a rule object: the only key of an object with exactly one key, else empty.
std::string RuleKind(const json& rule)
{
    return rule.is_object() && rule.size() == 1 ? rule.begin().key() : std::string();
}

bool ReadRules(const json& object, KbFormField& field, const std::string& context, std::string& error)
{
    const json* rules = JsonMember(object, "rules");
    if (rules == nullptr) {
        return true;
    }
    if (!rules->is_array()) {
        error = context + ": rules ist keine Liste";
        return false;
    }
    const std::string ownName = AsciiLower(field.name);
    for (const json& rule : *rules) {
        const std::string kind = RuleKind(rule);
        // RuleKind is empty for a non-object and for an object with several keys, so this test
        // refuses those too. A field that is both numbered and unique needs two entries in the
        // list, not one object with two keys.
        if (kind != "sequence" && kind != "unique") {
            error = context + ": eine Regel ist {\"sequence\": {...}} oder {\"unique\": {...}}";
            return false;
        }
        // begin() has an element here because a kind that is not empty means exactly one key.
        const json& settings = rule.begin().value();
        const json* per = JsonMember(settings, "per");
        if (!settings.is_object() || (per != nullptr && !per->is_array())) {
            error = context + ": " + kind + " braucht ein Objekt, per eine Liste von Feldnamen";
            return false;
        }
        std::vector<std::string> perNames;
        if (per != nullptr) {
            for (const json& element : *per) {
                // A field grouped by itself would put each value in a group of its own, and the
                // rule would compare nothing but equal values. The kind is tested first because
                // get<std::string>() throws on a value that is not a string.
                if (!IsNonEmptyString(&element) || AsciiLower(element.get<std::string>()) == ownName) {
                    error = context + ": per nennt Feldnamen außer dem Feld selbst";
                    return false;
                }
                perNames.push_back(element.get<std::string>());
            }
        }
        if (kind == "unique") {
            // A second rule of the same kind replaces the per list of the first; the lists are not
            // merged.
            field.unique = true;
            field.uniquePer = std::move(perNames);
        } else if (field.type != "number") {
            error = context + ": sequence nur für Typ number";
            return false;
        } else {
            field.sequence = true;
            field.sequencePer = std::move(perNames);
        }
    }
    return true;
}

// The order of the steps matters: the name comes first because later messages quote it, and the
// type is settled before defaults, choices and rules, which all depend on it. `names` is shared by
// all fields of the form and collects their lower-case names.
bool ReadField(const json& object, size_t position, std::set<std::string>& names, KbFormField& field,
               std::string& error)
{
    // Until the name is known to be valid, messages identify the field by its position counted
    // from 1, such as "Feld 3"; afterwards by name, such as "Feld Status".
    std::string context = "Feld " + std::to_string(position);
    if (!object.is_object()) {
        error = context + " ist kein Objekt";
        return false;
    }
    if (!GetOptionalString(object, "name", field.name)) {
        error = context + ": name fehlt";
        return false;
    }
    std::string nameError;
    if (!CheckFieldName(field.name, nameError)) {
        error = context + ": " + nameError;
        return false;
    }
    context = "Feld " + field.name;
    // "Status" and "status" collide, as they must: the rule functions look values up by the
    // lower-case name, so two such fields would share one entry.
    if (!names.insert(AsciiLower(field.name)).second) {
        error = context + " steht zweimal da";
        return false;
    }
    // Missing members keep the defaults of KbFormField, so a field given only a name is a hidden
    // text field labelled with that name.
    if (!ReadTextMember(object, "type", field.type, context, error) ||
        !ReadTextMember(object, "label", field.label, context, error) ||
        !ReadTextMember(object, "show", field.show, context, error)) {
        return false;
    }
    const std::vector<std::string>& types = FieldTypeNames();
    // Has to precede the reading of values, because IsValidFieldValue accepts every value for a
    // type it does not know.
    if (std::find(types.begin(), types.end(), field.type) == types.end()) {
        error = context + ": unbekannter Typ " + field.type;
        return false;
    }
    if (field.show != "hidden" && field.show != "read" && field.show != "edit") {
        error = context + ": show ist hidden, read oder edit, nicht " + field.show;
        return false;
    }
    if (field.label.empty()) {
        field.label = field.name;
    }
    if (!GetOptionalBool(object, "multi", field.multi)) {
        error = context + ": multi ist true oder false";
        return false;
    }
    // In a field, `default` holds one or more values; in the form object the same key is the
    // true/false flag for the form itself.
    if (const json* defaults = JsonMember(object, "default")) {
        if (!ReadTypedValues(*defaults, field.type, field.defaultValues, context + ", default", error)) {
            return false;
        }
    }
    return ReadChoices(object, field, context, error) && ReadRules(object, field, context, error);
}

// Fills `form` step by step and may leave it half filled on failure, so callers pass an object
// they can throw away, as ParseFormDefinition does.
bool ReadForm(const json& object, KbForm& form, std::string& error)
{
    if (!object.is_object()) {
        error = "die Definition ist kein JSON-Objekt";
        return false;
    }
    if (!CheckDefinitionVersion(object, "Maske", error)) {
        return false;
    }
    if (!IsNonEmptyString(JsonMember(object, "name"))) {
        error = "name fehlt";
        return false;
    }
    form.name = JsonMember(object, "name")->get<std::string>();
    if (const json* title = JsonMember(object, "window_title")) {
        if (!title->is_string()) {
            error = "window_title ist kein Text";
            return false;
        }
        form.windowTitleTemplate = title->get<std::string>();
    }
    // Runs after form.name is set, since the aliases are checked against it.
    if (!ReadAliases(object, form.name, form.aliases, error)) {
        return false;
    }
    if (const json* responseForm = JsonMember(object, "response_form")) {
        if (!IsNonEmptyString(responseForm)) {
            error = "response_form ist kein Name einer Maske";
            return false;
        }
        form.responseForm = responseForm->get<std::string>();
    }
    if (!GetOptionalBool(object, "default", form.isDefault)) {
        error = "default ist nicht true oder false";
        return false;
    }
    const json* fields = JsonMember(object, "fields");
    // A form without `fields` is valid and has none; `fields` set to null is present and therefore
    // refused below.
    if (fields == nullptr) {
        return true;
    }
    if (!fields->is_array()) {
        error = "fields ist keine Liste";
        return false;
    }
    std::set<std::string> names;
    for (size_t i = 0; i < fields->size(); ++i) {
        KbFormField field;
        if (!ReadField((*fields)[i], i + 1, names, field, error)) {
            return false;
        }
        form.fields.push_back(std::move(field));
    }
    return true;
}

} // namespace

// Both stages, JSON syntax and then form rules, report through the same `error`. Success replaces
// `form` as a whole, including any designId it had, so the id has to be set after this call.
bool ParseFormDefinition(const std::string& text, KbForm& form, std::string& error)
{
    json object;
    if (!ParseJsonText(text, object, error)) {
        return false;
    }
    KbForm read;
    if (!ReadForm(object, read, error)) {
        return false;
    }
    form = std::move(read);
    return true;
}

// The outer object is put together by hand because CompactJson would sort its members and write a
// single line. The name still passes through CompactJson, which adds the quotes and escapes: a
// name containing a quotation mark stays valid JSON. An empty name gives a text that ReadForm
// refuses.
std::string DefaultFormDefinition(const std::string& name)
{
    // The library turns a braced list of name/value pairs into an object. The doubled braces
    // around "values" are needed for that: with single ones, `choices` would become a two-element
    // array.
    const json status = {{"name", "Status"},
                         {"type", "text"},
                         {"show", "edit"},
                         {"default", "offen"},
                         {"choices", {{"values", json::array({"offen", "erledigt"})}}}};
    const json due = {{"name", "Fällig"}, {"type", "date"}, {"show", "edit"}};
    return "{\n"
           "  \"version\": 1,\n"
           "  \"name\": " +
           CompactJson(json(name)) +
           ",\n"
           "  \"fields\": [\n"
           "    " +
           CompactJson(status) +
           ",\n"
           "    " +
           CompactJson(due) +
           "\n"
           "  ],\n"
           "  \"window_title\": \"{$Title}\"\n"
           "}\n";
}

void KbForm::assignTo(KbdDocument& document) const
{
    document.setField("$Form", "text", {json(name)});
    for (const KbFormField& field : fields) {
        // Only a missing field receives its defaults. One the document already has is left alone,
        // so values set before the stamping survive.
        if (!field.defaultValues.empty() && document.findField(field.name) == nullptr) {
            document.setField(field.name, field.type, field.defaultValues);
        }
    }
}

std::vector<std::string> KbForm::allNames() const
{
    std::vector<std::string> names = {name};
    names.insert(names.end(), aliases.begin(), aliases.end());
    return names;
}

bool KbForm::hasName(const std::string& wanted) const
{
    const std::string lower = AsciiLower(wanted);
    // The list returned by allNames is a temporary, which the range-based for keeps alive until
    // the loop ends.
    for (const std::string& known : allNames()) {
        // Folding covers ASCII only: "BRIEF" finds "Brief", but "ÄNDERUNG" does not find
        // "Änderung".
        if (AsciiLower(known) == lower) {
            return true;
        }
    }
    return false;
}
