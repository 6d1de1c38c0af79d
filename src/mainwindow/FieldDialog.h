// The dialog in which one field of a document is entered or changed: its name, one of the six field
// types and its values, one per line. OK closes only when the validator accepts the input; Enter in
// the values makes a new line.
#pragma once

#include "mainwindow/DialogParts.h"

#include <string>
#include <vector>

namespace zumbra {
class GuiComboBox;
} // namespace zumbra

class FieldDialog : public CheckingDialog<FieldDialog>
{
public:
    FieldDialog(zumbra::AppWindow* window, int width, int height, const std::string& name, const std::string& type,
                const std::vector<std::string>& values);

    // The 480 × 303 dialog as the one modal dialog, centred on the main window, the focus in the name;
    // null when no window could be made. A type outside the six selects "text".
    static FieldDialog* open(const std::string& title, const std::string& name, const std::string& type,
                             const std::vector<std::string>& values);

    // Without leading and trailing blanks and tabs.
    std::string fieldName() const;
    // Empty when no type is selected.
    std::string fieldType() const;
    // One entry per line that holds more than blanks and tabs, as typed.
    std::vector<std::string> values() const;

    const char* className() const override;

private:
    zumbra::GuiTextCtrl* nameField = nullptr;
    zumbra::GuiComboBox* typeBox = nullptr;
};
