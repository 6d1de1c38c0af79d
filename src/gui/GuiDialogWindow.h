// How the toolkit's ready-made dialogs get their window: made at the given position, the dialog as
// its root, registered with the engine and modal for the main window, as every program dialog is.
#pragma once

#include "gui/GuiDialog.h"
#include "gui/GuiEngine.h"

#include <functional>
#include <string>

namespace zumbra {

// The engine of the main window, else of the first open window; null while no window exists.
GuiEngine* DialogEngine();

// The window with the root that makeRoot builds for it; null (everything released) when the window
// cannot be made or registered.
AppWindow* MakeModalDialogWindow(GuiEngine* engine, const std::string& title, int x, int y, int w, int h,
                                 const std::function<GuiDialog*(AppWindow*)>& makeRoot);

} // namespace zumbra
