// Small byte-level rules on text that every layer applies the same way: trimming input, cutting lines,
// lowering ASCII letters, reading hexadecimal digits. They are locale-free on purpose: a name, a key or a setting must
// compare the same on every machine, so only the ASCII letters and digits are touched and every other
// byte, UTF-8 included, passes unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Without leading and trailing blanks, tabs, carriage returns and line feeds; other white space stays.
std::string Trimmed(const std::string& text);

// The lines of a text, cut at each line feed, each without the carriage return a "\r\n" ending leaves
// before it. A line feed at the very end ends the last line and starts no empty one, so an empty text
// has no lines. The views point into `text`.
std::vector<std::string_view> TextLines(std::string_view text);

// Only the ASCII letters A-Z are lowered, so "Ä" and "ä" stay different names.
std::string AsciiLower(const std::string& text);

// AsciiLower(a).compare(AsciiLower(b)) reduced to -1, 0 or 1, without making either text: bytes compare
// as unsigned, and a text that begins the other comes first.
int CompareFolded(const std::string& a, const std::string& b);

// Whether the name, its ASCII letters lowered, equals the key (already lower case) byte for byte.
bool AsciiLowerEquals(const std::string& key, const std::string& name);

// The value 0 to 15 of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);
