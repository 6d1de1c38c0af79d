// Clipboard text through the program's own X11 layer, which bounds the transfer; where that layer
// finds no text target (no X11 display, or an owner that offers only older forms) SDL's reading is
// used and its result checked against the same size.
#include "gui/ClipboardText.h"

#include "gui/X11Clipboard.h"

#include <SDL.h>

#include <memory>
#include <vector>

namespace zumbra {

namespace {

std::string TooLong(uint64_t maxBytes)
{
    return "Die Zwischenablage enthält mehr als " + std::to_string(maxBytes >> 20) + " MB Text";
}

} // namespace

bool ReadClipboardText(uint64_t maxBytes, std::string& text, std::string& error)
{
    text.clear();
    const std::string target = X11ClipboardFirstOffered({"UTF8_STRING", "text/plain;charset=utf-8"});
    if (target.empty()) {
        std::unique_ptr<char, decltype(&SDL_free)> raw(SDL_GetClipboardText(), &SDL_free);
        text = raw ? raw.get() : "";
        if (text.size() > maxBytes) {
            error = TooLong(maxBytes);
            text.clear();
            return false;
        }
        return true;
    }
    std::vector<uint8_t> data;
    if (!X11ClipboardRead(target, maxBytes, data, error)) {
        return false;
    }
    text.assign(data.begin(), data.end());
    // A text target ends at its first NUL, as SDL reads it.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return true;
}

} // namespace zumbra
