// Base64 with the standard alphabet and "=" fill characters, the text form of every byte string in
// JSON and in the settings. Decoding is strict so that one byte string has exactly one text form
// (apart from the unused low bits of the last group).
#pragma once

#include <string>

// No line breaks; empty input gives empty text.
std::string Base64Encode(const std::string& bytes);

// Clears `out`, then decodes. Refuses a length that is not a multiple of four, characters outside
// the alphabet (blanks and line breaks included) and "=" anywhere but the last one or two places of
// the last group. After a refusal `out` holds nothing of meaning.
bool Base64Decode(const std::string& text, std::string& out);
