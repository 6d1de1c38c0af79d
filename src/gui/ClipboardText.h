// Text from the system clipboard, read with the same limits as every other clipboard transfer: a
// size limit and a deadline, so that neither a huge text nor a slow owner can hold the window, and a
// refusal comes with its reason instead of an empty paste.
#pragma once

#include <cstdint>
#include <string>

namespace zumbra {

// Largest text a paste takes in.
constexpr uint64_t kMaxPasteTextBytes = uint64_t(4) << 20;

// The clipboard's text ("" when it holds none). False with a German reason when text is there but
// cannot be had: larger than maxBytes, or its owner too slow or silent.
bool ReadClipboardText(uint64_t maxBytes, std::string& text, std::string& error);

} // namespace zumbra
