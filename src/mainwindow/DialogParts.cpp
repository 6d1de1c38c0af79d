// The shared pieces of the checking dialogs.
#include "mainwindow/DialogParts.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"

using namespace zumbra;

// Builds the controls the checking dialogs share and adds them to the dialog passed in. Button
// places are measured back from the given size: at 480 × 303 OK starts at x 260, Abbrechen at x
// 368, both at y 266.
void addOkCancelButtons(GuiDialog* dialog, int width, int height)
{
    const SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    auto* ok = new GuiButton(nullptr, 1, width - 220, height - 37, 100, 25, buttonColour, "OK", GuiEngine::uiFont, 0);
    ok->name = "ok";
    dialog->add(ok);
    auto* cancel =
        new GuiButton(nullptr, 0, width - 112, height - 37, 100, 25, buttonColour, "Abbrechen", GuiEngine::uiFont, 0);
    cancel->name = "cancel";
    dialog->add(cancel);
}

GuiLabel* AddMessageLine(GuiDialog* dialog, int x, int y, int width, const char* name)
{
    auto* label = new GuiLabel(nullptr, -1, x, y, width, 20, SDL_Color{192, 0, 0, 255}, "", GuiEngine::uiFont,
                               GuiLabel::kLeftAligned);
    label->name = name;
    dialog->add(label);
    return label;
}

// The label starts out empty, so a refusal becomes visible only through this call; an empty text
// blanks the line again.
void ShowMessageLine(GuiLabel* label, const std::string& text)
{
    label->setValueText(text);
    label->invalidate();
}
