// The one reader of JSON text for everything the program reads from outside: files, rows of a base,
// the network and the clipboard. Nesting is bounded before the text is parsed, so no input can
// overflow the stack of the recursive copy, compare and write operations that follow.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Far above any real document, definition, settings or cache file.
constexpr int kMaxJsonDepth = 512;

// Strict JSON (no comments, one value, UTF-8 checked, a leading byte-order mark skipped, the last of
// repeated member names wins). On failure `error` is "kein gültiges JSON: " plus the reason and `out`
// is unchanged.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& error);

// The same, with the parser's callback deciding which values are kept (false drops the value it is
// handed), so a reader can take a long text's parts as they come instead of holding its whole tree.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& error,
                   const nlohmann::json::parser_callback_t& keep);

// The same for callers that only need the value: a discarded value (is_discarded()) when the text is no
// valid JSON or nests too deep.
nlohmann::json ParseJsonOrDiscarded(const std::string& text);
