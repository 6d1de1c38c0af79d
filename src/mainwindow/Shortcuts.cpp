// The shortcut table.
#include "mainwindow/Shortcuts.h"

#include "mainwindow/CommandIds.h"

// Maps a key press to a command id by filtering the modifiers first and then switching on the key.
// Ctrl is required and Alt rules a match out, so AltGr, which Windows reports as Ctrl+Alt, gives
// nothing. The Shift branch returns for every key, so Ctrl+Shift+S never falls through to saving.
// Some commands ignore the window kind: Ctrl+N and Ctrl+R work even in ShortcutWindow::Other.
std::uint16_t ShortcutCommand(SDL_Keycode key, Uint16 modifiers, ShortcutWindow window, bool focusInDocumentList)
{
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    if (!ctrl || alt) {
        return 0;
    }
    const bool main = window == ShortcutWindow::Main;
    const bool document = window == ShortcutWindow::Document;
    if (shift) {
        switch (key) {
        case SDLK_n:
            return kCmdNewWithChosenForm;
        case SDLK_a:
            return kCmdAnswer;
        default:
            return 0;
        }
    }
    switch (key) {
    case SDLK_n:
        return kCmdNewDocument;
    case SDLK_c:
        return main && focusInDocumentList ? kCmdCopyDocuments : 0;
    case SDLK_v:
        return main && focusInDocumentList ? kCmdPasteDocuments : 0;
    case SDLK_d:
        return main ? kCmdDuplicate : 0;
    case SDLK_f:
        return main ? kCmdSearch : 0;
    case SDLK_k:
        return document ? kCmdLink : 0;
    case SDLK_r:
        return kCmdReplicate;
    case SDLK_s:
        return document ? kCmdSave : 0;
    case SDLK_w:
        return document ? kCmdCloseDocument : 0;
    default:
        return 0;
    }
}
