// Typed field values of documents: the field record, the six field types, whether a stored value fits its
// type, the conversion of a user's input into a stored value and of a stored value into display text,
// the rules for field names and the ASCII case folding that every name comparison goes through.
#pragma once

#include "core/TextHelpers.h"
#include "core/Utf8.h"
#include "model/Json.h"

#include <cstddef>
#include <string>
#include <vector>

// The longest field name in characters, for names typed by a user and names in stored documents alike.
constexpr size_t kMaxFieldNameLength = 256;

// One named field of a document. `type` may be any text; unknown types are carried along unchanged.
struct KbdField
{
    std::string name;
    std::string type;
    std::vector<json> values;
    json extra; // the stored object's other members; null for a field made in memory
};

// "text", "number", "datetime", "date", "bool", "names", in this order.
const std::vector<std::string>& FieldTypeNames();

// Whether a stored value fits the type; every value fits a type outside the six.
bool IsValidFieldValue(const std::string& type, const json& value);

// A stored value from the user's text. Local date-times are converted to UTC through the C library's
// local time. On failure `error` holds the German message and `out` is not to be used.
bool ParseFieldInput(const std::string& type, const std::string& input, json& out, std::string& error);

// The display text of one value: strings unchanged, booleans "ja"/"nein", integers in decimal, other
// numbers "%.15g", anything else as compact JSON. The text depends on the value alone.
std::string FieldValueText(const json& value);
std::string FieldValueText(const std::string& type, const json& value);

// Whether a user may give this name to a field; `error` is untouched when it may.
bool CheckFieldName(const std::string& name, std::string& error);

bool IsUuidText(const char* text, size_t length);
bool IsUuidText(const std::string& text);
bool IsTimestampText(const char* text, size_t length);
bool IsTimestampText(const std::string& text);
bool IsDateText(const std::string& text);
