// A window used as a modal dialog. Dialogs run no loop of their own: the application routes Enter,
// Escape and the dialog's buttons to onOk, onCancel and onCommand, and a dialog ends by posting
// command 9999 with its result, after which the application closes its window.
#pragma once

#include "gui/GuiWindow.h"

namespace zumbra {

class GuiDialog : public GuiWindow
{
public:
    using GuiWindow::GuiWindow;

    // Enter or an OK button (id 1): ends with result 1.
    virtual void onOk();
    // Escape or a Cancel button (id 0): ends with result 2.
    virtual void onCancel();
    // Every other button command of the dialog; nothing by default.
    virtual void onCommand(GuiEvent* event);
    // The widget that has the focus when the dialog opens; null leaves it to the dialog.
    virtual GuiObject* initialFocus();
    // True while a push button has the focus: Enter presses that button rather than the dialog's
    // default, as Space does.
    bool enterPressesFocus() const;

    // Only while this dialog is the engine's modal dialog: it stops being modal, the editable that
    // was focused when it opened is focused again, and command 9999 carries the result to the
    // application (so the application may open the next dialog at once). Does not close the window.
    void endModal(int result);
};

} // namespace zumbra
