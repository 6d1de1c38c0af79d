// The display name of an ID reaches log lines, peers' screens and signed records, and it comes from
// files and peers that may have been made to deceive. So it is cleaned wherever it is set or read.
#pragma once

#include <string>

// The name with every control character (line breaks and tabs included, also U+0085, U+2028 and U+2029)
// turned into a blank, every bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) left out, every byte that is not UTF-8 replaced by U+FFFD, and blanks at both ends trimmed.
// A clean name comes back unchanged.
std::string CleanIdentityName(const std::string& name);
