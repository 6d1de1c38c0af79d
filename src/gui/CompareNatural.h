// The natural order of texts that every list of the program sorts by: runs of digits compare by their
// value, so "Teil 9" comes before "Teil 10", other ASCII characters compare without regard to case,
// and bytes from 0x80 up (the parts of UTF-8 sequences) compare by value after all ASCII.
#pragma once

#include <string>

namespace zumbra {

// -1, 0 or 1. Leading zeros do not count ("007" equals "7"); texts that differ only in ASCII case or
// leading zeros compare equal, so callers that need a total order break ties themselves.
int CompareNatural(const std::string& a, const std::string& b);

// A byte string whose plain (lexicographic, unsigned) order is CompareNatural's order of the texts,
// so that long lists sort by memcmp: ASCII is lower-cased, a run of digits becomes "0", its length
// without leading zeros in four bytes and those digits.
std::string NaturalSortKey(const std::string& text);
// Appends the text's key to out, for callers that keep many keys in one buffer.
void AppendNaturalSortKey(const std::string& text, std::string& out);

} // namespace zumbra
