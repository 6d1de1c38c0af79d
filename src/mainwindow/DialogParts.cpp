// Buttons and labels of the replication's list dialogs.
#include "mainwindow/DialogParts.h"

#include "gui/GuiButton.h"
#include "gui/GuiDialog.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"

using namespace zumbra;

GuiButton* AddDialogButton(GuiDialog* dialog, int id, int x, int y, const std::string& text, const std::string& name,
                           const std::string& tooltip)
{
    auto* button = new GuiButton(nullptr, id, x, y, 150, 25, ColourFromWord(0xffc0c0c0), text, GuiEngine::uiFont, 0);
    button->name = name;
    button->tooltip = tooltip;
    dialog->add(button);
    return button;
}

GuiLabel* AddDialogLabel(GuiDialog* dialog, int x, int y, int width, const std::string& text, const std::string& name)
{
    auto* label = new GuiLabel(nullptr, -1, x, y, width, 20, kBlack, text, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    label->name = name;
    dialog->add(label);
    return label;
}
