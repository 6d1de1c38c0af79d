// The end of a modal dialog.
#include "gui/GuiDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiEngine.h"

namespace zumbra {

void GuiDialog::onOk()
{
    endModal(kResultOk);
}

void GuiDialog::onCancel()
{
    endModal(kResultCancel);
}

void GuiDialog::onCommand(GuiEvent*)
{
}

GuiObject* GuiDialog::initialFocus()
{
    return nullptr;
}

bool GuiDialog::enterPressesFocus() const
{
    const auto* button = dynamic_cast<const GuiButton*>(focus);
    return button && !button->isToggle();
}

void GuiDialog::endModal(int result)
{
    if (!engine || engine->modalDialog != this) {
        return;
    }
    engine->modalDialog = nullptr;
    // Restored before the result is posted: the application may open the next dialog while it
    // handles the result, and that dialog must save this editable, not the empty one.
    engine->focusedEditable = engine->savedEditable;
    engine->savedEditable = nullptr;
    GuiEngine::requestRedraw();
    postCommand(kCommandModalClosed, result, 0, this);
}

} // namespace zumbra
