// The Ctrl shortcuts of every window as a pure table: which command a key with its modifiers gives in
// which kind of window. A combination that gives nothing is left to the focused widget, so text fields
// keep their own Ctrl+C, Ctrl+V and Ctrl+A.
#pragma once

#include <SDL.h>

#include <cstdint>

enum class ShortcutWindow : int
{
    Main,
    Document,
    Other,
};

// The command id of the shortcut, or 0 when the combination is none. Ctrl+C and Ctrl+V give the
// document copy and paste commands only in the main window while the focus lies in the documents list.
std::uint16_t ShortcutCommand(SDL_Keycode key, Uint16 modifiers, ShortcutWindow window, bool focusInDocumentList);
