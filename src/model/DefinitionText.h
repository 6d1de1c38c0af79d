// Rewriting one top-level key of a form or view definition text while keeping the author's layout: the
// value is replaced where it stands (or inserted after "name") as long as the result reads as the intended
// JSON; only when that fails is the whole definition written anew.
#pragma once

#include "model/Json.h"

#include <string>
#include <utility>
#include <vector>

// The "version" member of a form or view definition: absent or 1 passes; anything that is not an integer
// of at least 1, and a larger integer, fail with their messages ("Maske" or "Ansicht" naming the kind).
// Values beyond 32 bits count as newer rather than being cut down, so no version wraps around into 1.
bool CheckDefinitionVersion(const json& object, const std::string& kind, std::string& error);

// False only when `text` is no JSON object (then `out` is unchanged); otherwise `out` is the new text.
bool SetDefinitionKey(const std::string& text, const std::string& key, const json& value, std::string& out);
bool SetDefinitionName(const std::string& text, const std::string& name, std::string& out);
bool SetDefinitionAliases(const std::string& text, const std::vector<std::string>& aliases, std::string& out);

// The position after the JSON value starting at `pos`, or std::string::npos when there is none.
size_t JsonValueEnd(const std::string& text, size_t pos);

// (start, end) of every value that follows the key written as a JSON string and a colon, at any depth,
// in text order.
std::vector<std::pair<size_t, size_t>> FindJsonKeyValues(const std::string& text, const std::string& key);
