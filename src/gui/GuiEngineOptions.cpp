// The --window-size option and the full-screen key of the main window.
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"

#include <cstring>

namespace zumbra {

namespace {

// Reads digits at pos into value (at most the largest side); false for no digits or a larger number.
bool ReadSide(const std::string& text, size_t& pos, int& value)
{
    // Digits are read from pos on, and pos is left at the first character that is no digit, so the
    // caller can check what follows the number. value is set only on success.
    size_t start = pos;
    long long number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10 + (text[pos] - '0');
        // Checked after every digit, so number never passes 81929 (8192 * 10 + 9) and a very long
        // digit string cannot overflow it.
        if (number > kMaxWindowSide) {
            return false;
        }
        ++pos;
    }
    // An empty run of digits, as before the x in "x600", and a plain 0 both fail here. Leading
    // zeros pass: "0800" reads as 800.
    if (pos == start || number < 1) {
        return false;
    }
    value = int(number);
    return true;
}

} // namespace

// The three results are written only when the whole value is valid. "800x600" stops the first
// ReadSide at pos 3, steps over the x and ends the second at pos 7, the length of the text.
// "800x600x" also stops at 7, but its length is 8, so it is refused.
bool ParseWindowSize(const std::string& value, int& width, int& height, bool& fullscreen)
{
    if (value == "fullscreen") {
        width = 0;
        height = 0;
        fullscreen = true;
        return true;
    }
    if (value.find_first_not_of("0123456789x") != std::string::npos) {
        return false;
    }
    size_t pos = 0;
    int w = 0;
    int h = 0;
    if (!ReadSide(value, pos, w) || pos >= value.size() || value[pos] != 'x') {
        return false;
    }
    ++pos;
    if (!ReadSide(value, pos, h) || pos != value.size()) {
        return false;
    }
    width = w;
    height = h;
    fullscreen = false;
    return true;
}

// Packs the arguments in place: kept never runs ahead of i, so no argument is overwritten before
// it is read. With {prog, --window-size, 800x600, file}, argv becomes {prog, file, null} and *argc
// 2. The loop goes on after an error, so every occurrence is still taken out.
bool GuiEngine::takeWindowSizeOption(int* argc, char** argv)
{
    if (*argc < 2) {
        if (*argc == 1) {
            argv[1] = nullptr;
        }
        return true;
    }
    bool ok = true;
    bool seen = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--window-size") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const char* value = i + 1 < *argc ? argv[i + 1] : nullptr;
        // The next argument is taken as the value whatever it looks like, so a bad value is
        // removed along with the option.
        if (value) {
            ++i;
        }
        if (seen) {
            if (ok) {
                SDL_Log("--window-size darf nur einmal angegeben werden");
            }
            ok = false;
            continue;
        }
        seen = true;
        int w = 0;
        int h = 0;
        bool full = false;
        if (!value || !ParseWindowSize(value, w, h, full)) {
            SDL_Log("--window-size braucht BREITExHOEHE (1 bis 8192) oder fullscreen");
            ok = false;
            continue;
        }
        windowSizeWidth = w;
        windowSizeHeight = h;
        windowSizeFullscreen = full;
    }
    *argc = kept;
    argv[kept] = nullptr;
    return ok;
}

void GuiEngine::applyWindowSizeOption()
{
    // Without a main window the flag stays unset, so a later call can still apply the option.
    if (windowSizeApplied || !mainWindow) {
        return;
    }
    windowSizeApplied = true;
    SDL_Window* main = mainWindow->sdlWindow.get();
    if (windowSizeFullscreen) {
        if (SDL_SetWindowFullscreen(main, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            SDL_Log("Desktop-Vollbild fehlgeschlagen: %s", SDL_GetError());
        }
    } else if (windowSizeWidth > 0 && windowSizeHeight > 0) {
        // Size before position: SDL works out the centred position from the window's current size.
        SDL_SetWindowSize(main, windowSizeWidth, windowSizeHeight);
        int display = SDL_GetWindowDisplayIndex(main);
        int centred = int(SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display));
        SDL_SetWindowPosition(main, centred, centred);
    } else {
        return;
    }
    int w = 0;
    int h = 0;
    // Asks SDL for the size actually reached, which full screen or the window manager may have
    // decided, and fits the surface and the root to it.
    SDL_GetWindowSize(main, &w, &h);
    resizeSurface(mainWindow, w, h);
    if (mainWindow->root) {
        mainWindow->root->setSize(mainWindow->renderer.get(), w, h);
    }
}

bool GuiEngine::handleFullscreenKey(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN || event.key.keysym.sym != fullscreenKey) {
        return false;
    }
    // Only these four modifiers hand the key on to dispatch; Caps Lock and Num Lock do not.
    if ((event.key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) {
        return false;
    }
    if (!mainWindow || event.key.windowID != mainWindow->id || modalDialog || demoPlayer) {
        return false;
    }
    // Repeats of a held key are consumed but do not toggle, or the window would flip back and
    // forth.
    if (event.key.repeat == 0) {
        toggleFullscreen();
    }
    return true;
}

void GuiEngine::toggleFullscreen()
{
    if (!mainWindow) {
        return;
    }
    SDL_Window* main = mainWindow->sdlWindow.get();
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this one test
    // covers both kinds of full screen.
    bool isFullscreen = (SDL_GetWindowFlags(main) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(main, isFullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_Log("Fenstermodus konnte nicht gewechselt werden: %s", SDL_GetError());
    }
}

} // namespace zumbra
