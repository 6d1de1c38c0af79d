// The small chooser of a form for a new document: "Ohne Maske" first, then the forms by name. The
// caller keeps the list of forms it showed and reads the choice as an index into it.
#pragma once

#include "gui/GuiDialog.h"

#include <string>
#include <vector>

namespace zumbra {
class GuiTreeListCtrl;
} // namespace zumbra

class ChooseFormDialog : public zumbra::GuiDialog
{
public:
    ChooseFormDialog(zumbra::AppWindow* window, int width, int height, const std::vector<std::string>& names);

    // Opens the chooser (360 × 300, centred on the main window) as the one modal dialog with the list
    // focused; null when no window could be made.
    static ChooseFormDialog* open(const std::vector<std::string>& names);

    // The index of the chosen name; -1 for "Ohne Maske" or no choice.
    int chosenForm() const;

    const char* className() const override;

private:
    zumbra::GuiTreeListCtrl* list = nullptr;
};
