// How the application's own dialogs open: a window of the given size centred on the main window, the
// dialog as its root, modal for the main window and made the engine's one modal dialog.
#pragma once

#include "gui/GuiDialogWindow.h"

#include <string>

// Null when no window could be made (nothing is left behind then).
template <class Dialog, class Make>
Dialog* ShowAppDialog(const std::string& title, int width, int height, const Make& make)
{
    zumbra::GuiEngine* engine = zumbra::DialogEngine();
    if (!engine) {
        return nullptr;
    }
    int x = int(SDL_WINDOWPOS_CENTERED);
    int y = int(SDL_WINDOWPOS_CENTERED);
    engine->centerOnMainWindow(&x, &y, width, height);
    Dialog* dialog = nullptr;
    zumbra::AppWindow* window =
        zumbra::MakeModalDialogWindow(engine, title, x, y, width, height, [&](zumbra::AppWindow* made) {
            dialog = make(made);
            return dialog;
        });
    if (!window) {
        return nullptr;
    }
    engine->openModal(dialog);
    return dialog;
}
