// The definition editor of a form or view: the JSON text in a monospaced multi-line field, a label
// saying what is edited and a red line for the reason a definition is refused. OK closes only when the
// validator accepts the text; Enter in the text makes a line break.
#pragma once

#include "mainwindow/DialogParts.h"

#include <string>

class FormEditDialog : public CheckingDialog<FormEditDialog>
{
public:
    FormEditDialog(zumbra::AppWindow* window, int width, int height, const std::string& label, const std::string& text);

    // The 760 × 560 editor as the one modal dialog, centred on the main window, the focus in the text;
    // null when no window could be made.
    static FormEditDialog* open(const std::string& caption, const std::string& label, const std::string& text);

    std::string definitionText() const;

    const char* className() const override;
};
