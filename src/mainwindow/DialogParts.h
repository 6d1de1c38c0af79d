// The parts the list dialogs of the replication share: the grey button of their bottom row and the
// black label of their prompt and hint lines.
#pragma once

#include <string>

namespace zumbra {
class GuiButton;
class GuiDialog;
class GuiLabel;
} // namespace zumbra

// A 150 × 25 button, #C0C0C0, added to the dialog.
zumbra::GuiButton* AddDialogButton(zumbra::GuiDialog* dialog, int id, int x, int y, const std::string& text,
                                   const std::string& name, const std::string& tooltip = std::string());
// A left-aligned black label, 20 pixels high, added to the dialog.
zumbra::GuiLabel* AddDialogLabel(zumbra::GuiDialog* dialog, int x, int y, int width, const std::string& text,
                                 const std::string& name = std::string());
