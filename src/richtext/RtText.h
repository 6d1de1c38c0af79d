// Character steps over UTF-8 text: grapheme clusters (so that a letter with its marks, a joined emoji
// sequence, a flag, a Hangul syllable or CR LF moves and deletes as one), words, and the cleaning of text
// before it enters a document. Characters are read as DecodeUtf8 reads them, so an ill-formed byte (an
// overlong form, a surrogate) is a character of one byte here as everywhere else. Offsets are byte
// offsets; every function accepts any bytes and any offset and never reads outside the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Marks, joiners, variation selectors and emoji modifiers: code points that never begin a cluster of
// their own.
bool isGraphemeExtender(uint32_t codePoint);

std::size_t nextGraphemeBoundary(std::string_view text, std::size_t pos);
std::size_t previousGraphemeBoundary(std::string_view text, std::size_t pos);

bool isWordCharAt(std::string_view text, std::size_t pos);
std::size_t nextWordBoundary(std::string_view text, std::size_t pos);
std::size_t previousWordBoundary(std::string_view text, std::size_t pos);
// The word under `pos` (double click); a single cluster when `pos` is not on a word character.
void wordAt(std::string_view text, std::size_t pos, std::size_t* start, std::size_t* end);

// CR LF and lone CR become LF, other control bytes but tab and LF are dropped, every byte of broken UTF-8
// becomes U+FFFD, and U+FFFC goes, so that typed or pasted text can never imitate an inline object.
std::string cleanInsertedText(std::string_view text);
