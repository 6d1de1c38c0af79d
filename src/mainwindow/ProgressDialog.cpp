// The progress note of long work.
#include "mainwindow/ProgressDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"

using namespace zumbra;

// Builds a small modal dialog from one text label and an "Abbrechen" button and hands it to
// ShowAppDialog. Whoever does the work calls setText, which changes the label and then invalidates
// it so that the new text is drawn. The pointers to both widgets are kept for later calls, and the
// button also serves as the initial focus.
ProgressDialog::ProgressDialog(AppWindow* window, int width, int height, const std::string& text)
    : GuiDialog(window, -1, 0, 0, width, height, ColourFromWord(0xffc8c8c8))
{
    note = new GuiLabel(nullptr, -1, 12, 16, width - 24, 20, kBlack, text, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    note->name = "progress_text";
    add(note);
    auto* cancel = new GuiButton(nullptr, 0, width - 112, height - 37, 100, 25, ColourFromWord(0xffc0c0c0), "Abbrechen",
                                 GuiEngine::uiFont, 0);
    cancel->name = "cancel";
    add(cancel);
    cancelButton = cancel;
}

void ProgressDialog::setText(const std::string& text)
{
    note->setValueText(text);
    note->invalidate();
}

std::string ProgressDialog::text() const
{
    std::string shown;
    note->getValueText(shown);
    return shown;
}

GuiObject* ProgressDialog::initialFocus()
{
    return cancelButton;
}

const char* ProgressDialog::className() const
{
    return "ProgressDialog";
}

ProgressDialog* ShowProgressDialog(const std::string& title, const std::string& text)
{
    // The size is given twice, to ShowAppDialog and to the dialog's constructor, so both pairs
    // must change together.
    return ShowAppDialog<ProgressDialog>(title, 440, 100,
                                         [&](AppWindow* made) { return new ProgressDialog(made, 440, 100, text); });
}
