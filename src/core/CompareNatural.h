// The order of names that every list of the program sorts by, as a German reader expects it: runs of
// digits compare by their value, so "Teil 9" comes before "Teil 10"; letters compare without regard to
// case, and Latin letters with marks as their base letter ("Ö" with "O", "é" with "e"), "ß" as "ss",
// "Æ" as "ae", marks written apart from their letter not at all. Other characters outside ASCII
// compare by their UTF-8 bytes after all ASCII.
#pragma once

#include <string>

namespace zumbra {

// -1, 0 or 1. Leading zeros do not count ("007" equals "7"); texts that differ only in case, marks or
// leading zeros compare equal ("Müller" and "muller"), so callers that need a total order break ties
// themselves.
int CompareNatural(const std::string& a, const std::string& b);

// A byte string whose plain (lexicographic, unsigned) order is CompareNatural's order of the texts,
// so that long lists sort by memcmp: letters are folded as above, a run of digits becomes "0", its
// length without leading zeros in four bytes and those digits.
std::string NaturalSortKey(const std::string& text);
// Appends the text's key to out, for callers that keep many keys in one buffer.
void AppendNaturalSortKey(const std::string& text, std::string& out);

} // namespace zumbra
