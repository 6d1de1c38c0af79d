// The definition editor.
#include "mainwindow/FormEditDialog.h"

#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/MonoFont.h"

using namespace zumbra;

namespace {

// Shows a text in a monospaced multi-line field above a message line and the OK and Cancel
// buttons. open() creates the window and the dialog at the same fixed size and then focuses the
// field; definitionText() hands back what the field holds. The check before closing is left to the
// CheckingDialog base, which also owns the field and message pointers set here.
const int kFormDialogWidth = 760;
const int kFormDialogHeight = 560;

} // namespace

FormEditDialog::FormEditDialog(AppWindow* window, int w, int h, const std::string& label, const std::string& text)
    : CheckingDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, label, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    // At a height of 560 the field covers y 40 to 487, and the message line follows at 495.
    multiLineField = new GuiTextCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite, MonoFont(), GuiTextCtrl::kMultiLine);
    multiLineField->name = "form_definition";
    add(multiLineField);
    multiLineField->setText(text);
    messageLabel = AddMessageLine(this, 12, h - 65, w - 24, "form_message");
    addOkCancelButtons(this, w, h);
}

FormEditDialog* FormEditDialog::open(const std::string& caption, const std::string& label, const std::string& text)
{
    FormEditDialog* dialog =
        ShowAppDialog<FormEditDialog>(caption, kFormDialogWidth, kFormDialogHeight, [&](AppWindow* made) {
            return new FormEditDialog(made, kFormDialogWidth, kFormDialogHeight, label, text);
        });
    if (dialog) {
        dialog->setFocus(dialog->multiLineField);
    }
    return dialog;
}

// Returned exactly as it stands in the field, without trimming or parsing.
std::string FormEditDialog::definitionText() const
{
    return multiLineField->text;
}

const char* FormEditDialog::className() const
{
    return "FormEditDialog";
}
