// JSON plumbing shared by the stored formats: a parser that refuses nesting deep enough to exhaust the
// stack, the compact writer every format uses, and the member accessors with which the readers take
// optional members and carry unrecognised ones along. Every accessor tests a value's kind first, so the
// JSON library's type errors never arise from outside input.
#pragma once

#include "core/JsonText.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

using json = nlohmann::json;

// Compact text, members in byte order of their names, non-ASCII characters as UTF-8. Invalid UTF-8 in a
// string is written as U+FFFD instead of failing, so writing never throws.
std::string CompactJson(const json& value);

// The member's value, or null when `object` is no object or lacks the member.
const json* JsonMember(const json& object, const char* member);

// True and `out` set only when the member exists and is a string; `out` untouched otherwise.
bool GetOptionalString(const json& object, const char* member, std::string& out);

// An absent member is fine (true, `out` untouched); present, it must be a boolean.
bool GetOptionalBool(const json& object, const char* member, bool& out);

// An absent member is fine; present, it must be an integer from 1 to 1000000.
bool GetOptionalCount(const json& object, const char* member, std::optional<int>& out);

// A new object with every member of `object` whose name is not in `known`.
json UnknownMembers(const json& object, const std::set<std::string>& known);

// Whether the value exists and is a string that is not empty.
bool IsNonEmptyString(const json* value);

// Whether a value is a signed or unsigned integer in [minimum, maximum]; a floating-point number never is.
bool IsIntegerInRange(const json& value, int64_t minimum, int64_t maximum);
