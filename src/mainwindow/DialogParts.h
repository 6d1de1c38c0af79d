// Pieces the application's own checking dialogs share: the "OK" and "Abbrechen" buttons in their
// corner, the dark red message line, and Enter in a multi-line field, which makes a line break there
// instead of closing the dialog.
#pragma once

#include "gui/GuiDialog.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiTextCtrl.h"

#include <functional>
#include <string>

namespace zumbra {
class GuiLabel;
} // namespace zumbra

// "OK" (id 1, name "ok") and "Abbrechen" (id 0, name "cancel"), 100 × 25 each, in the bottom right
// corner of a dialog of the given size.
void addOkCancelButtons(zumbra::GuiDialog* dialog, int width, int height);

// A left-aligned dark red (#C00000) label for a refusal, empty at first.
zumbra::GuiLabel* AddMessageLine(zumbra::GuiDialog* dialog, int x, int y, int width, const char* name);
void ShowMessageLine(zumbra::GuiLabel* label, const std::string& text);

// A dialog whose OK (the button, or Enter outside its multi-line field) runs the validator and closes
// with result 1 only when it accepts; a refusal's message goes into the red line and the dialog stays.
// Enter while the multi-line field has the focus makes a line break there.
template <class Derived> class CheckingDialog : public zumbra::GuiDialog
{
public:
    // Fills the message when it refuses the input.
    using Validator = std::function<bool(Derived& dialog, std::string& message)>;

    using GuiDialog::GuiDialog;

    void handleEvent(zumbra::GuiEvent* event) override
    {
        inEvent = true;
        GuiDialog::handleEvent(event);
        inEvent = false;
    }

    void onOk() override
    {
        // Inside the dialog's own event handling Enter has reached the field already.
        if (!inEvent && multiLineField && focus == multiLineField) {
            zumbra::TypeReturnInto(this, multiLineField);
            return;
        }
        std::string message;
        if (validator && !validator(static_cast<Derived&>(*this), message)) {
            ShowMessageLine(messageLabel, message);
            return;
        }
        endModal(zumbra::kResultOk);
    }

    Validator validator;

protected:
    zumbra::GuiTextCtrl* multiLineField = nullptr;
    zumbra::GuiLabel* messageLabel = nullptr;

private:
    bool inEvent = false;
};
