// Number reading and writing for the model, independent of the process locale: the GUI may switch the
// C library to a German locale, but stored and compared number texts always use "." as the decimal point.
#pragma once

#include <string>

// Reads the whole text the way strtod does (leading white space, sign, decimal or hexadecimal notation,
// infinity, NaN) in the "C" locale; true only when the text is not empty and used up to its end.
bool ReadWholeDouble(const std::string& text, double& out);

// printf of one double in the "C" locale, for formats such as "%.15g" and "%.1f".
std::string FormatDouble(const char* format, double value);

// A stored number text as German readers read it, as forms and views show numbers: the decimal point
// becomes a comma ("4997.79" gives "4997,79"), which the input of a number field reads back as the
// same number.
std::string ShownNumberText(std::string stored);

// A small scanf for patterns of "%d", "%c", blanks (any run of white space, or none) and literal
// characters, with the same item counting as scanf: reading stops at the first character that does not
// fit, and the result is the number of items read. A "%d" that overflows is clamped to the int range
// rather than wrapped, so an overlong number never turns into a small valid one. `numbers` receives the
// "%d" items in order, `character` the "%c" item.
int ScanNumbers(const std::string& text, const char* pattern, int* numbers, int maxNumbers, char& character);
