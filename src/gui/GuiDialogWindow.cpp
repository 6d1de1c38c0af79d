// Window set-up shared by the message box and the input dialog.
#include "gui/GuiDialogWindow.h"

#include <stdexcept>

namespace zumbra {

// Chooses the engine for a ready-made dialog and builds its window in a fixed order: SDL window,
// root widget, registration, modality.
GuiEngine* DialogEngine()
{
    if (GuiEngine::mainWindow) {
        return GuiEngine::mainWindow->engine;
    }
    return GuiEngine::windows.empty() ? nullptr : GuiEngine::windows.front()->engine;
}

AppWindow* MakeModalDialogWindow(GuiEngine* engine, const std::string& title, int x, int y, int w, int h,
                                 const std::function<GuiDialog*(AppWindow*)>& makeRoot)
{
    if (!engine) {
        return nullptr;
    }
    AppWindow* window = nullptr;
    try {
        window = engine->createAppWindow(title, x, y, w, h, SDL_WINDOW_SHOWN);
    } catch (const std::runtime_error& error) {
        SDL_Log("Dialogfenster konnte nicht angelegt werden: %s", error.what());
        return nullptr;
    }
    window->root.reset(makeRoot(window));
    // A failed registration has already deleted the window record together with its root, so the
    // pointer is dead here and must not be touched or closed again.
    if (!engine->registerAppWindow(window, title, w, h)) {
        return nullptr;
    }
    engine->setModalForMain(window);
    return window;
}

} // namespace zumbra
