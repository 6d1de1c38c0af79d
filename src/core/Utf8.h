// UTF-8 text, read one way everywhere: paths, peer names, settings, text fields and menus all step
// through text with DecodeUtf8, so they agree on what one character is. Well-formed means shortest
// forms only, no surrogates and nothing above U+10FFFF; anything else reads as U+FFFD for one byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Step
{
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// The character that starts at `pos` (< text.size()): a well-formed sequence gives its code point and
// byte length; a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF or a
// sequence cut short gives U+FFFD and length 1.
Utf8Step DecodeUtf8(std::string_view text, std::size_t pos);

// The start of the character that holds the byte at `pos`, as DecodeUtf8 steps through the text: the
// first byte of the well-formed sequence `pos` lies inside, else `pos` itself (a stray continuation
// byte is a character of its own). `pos` at or past the end is returned as it is. A cut there keeps
// every character whole.
std::size_t Utf8CharacterStart(std::string_view text, std::size_t pos);

// The first character boundary at or after `pos`: `pos` when a character starts there, else the end of
// the well-formed sequence it lies inside. `pos` at or past the end is returned as it is.
std::size_t Utf8CharacterEnd(std::string_view text, std::size_t pos);

// True when every step of the text is well-formed.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint);

// The number of steps (characters) of the text.
std::size_t Utf8Length(std::string_view text);

// The byte offset after `characters` steps, capped at the end of the text.
std::size_t Utf8ByteOffset(std::string_view text, std::size_t characters);

// C0 controls, DEL and C1 controls: the characters that end lines, split settings or move a terminal's
// cursor.
bool IsControlCharacter(char32_t codePoint);

// A control character or U+2028/U+2029, which end a line in most displays as control characters do.
bool IsControlOrLineSeparator(char32_t codePoint);

// Embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069): they turn the text after
// them around, so a name could show as another, or a message hide what it says.
bool IsBidiOverride(char32_t codePoint);

// The overrides and the invisible direction marks (U+061C, U+200E, U+200F).
bool IsBidiControl(char32_t codePoint);

// The text with every control character replaced by `replacement`; every other byte, ill-formed ones
// included, is kept as it is.
std::string ReplaceControlCharacters(std::string_view text, std::string_view replacement);

// True when the text holds a control character.
bool HasControlCharacter(std::string_view text);
