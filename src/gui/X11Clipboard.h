// The X11 clipboard (the CLIPBOARD selection) for formats other than text, which SDL handles itself.
// Reading asks the owner for its targets or one target's data and waits a bounded time (a second for
// each answer, a few seconds for a whole transfer); offering
// makes a thread of ours the owner, serving every request (large data incrementally) until another
// program takes the clipboard. Without an X11 display every call reports nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zumbra {

// The first of the preferred targets (MIME types) the clipboard offers; "" for none.
std::string X11ClipboardFirstOffered(const std::vector<std::string>& preferred);
// The clipboard's data in that target, at most maxBytes; false when it cannot be had.
bool X11ClipboardRead(const std::string& target, uint64_t maxBytes, std::vector<uint8_t>& data);
// The same, but true for empty data too, and with the German reason when it cannot be had: too large,
// too slow, no answer, not offered in that target.
bool X11ClipboardRead(const std::string& target, uint64_t maxBytes, std::vector<uint8_t>& data, std::string& error);
// Offers the formats (target name and data) in their order of preference; false when the
// clipboard could not be taken.
bool X11ClipboardOffer(std::vector<std::pair<std::string, std::vector<uint8_t>>> formats);
// Gives up the clipboard if this process owns it (waits for the owner thread to end).
void X11ClipboardRelease();

} // namespace zumbra
