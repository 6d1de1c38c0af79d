// The password prompt: a masked field (and, to set a new password, a masked repeat field), a red
// message line and OK and Cancel. OK closes only when the validator accepts the password; a refusal
// shows its reason, empties the entries and keeps the prompt open.
#pragma once

#include "gui/GuiDialog.h"

#include <functional>
#include <string>

namespace zumbra {
class GuiLabel;
class GuiTextCtrl;
} // namespace zumbra

class PasswordDialog : public zumbra::GuiDialog
{
public:
    // Takes the password and fills the error text on refusal.
    using Validator = std::function<bool(const std::string& password, std::string& error)>;

    PasswordDialog(zumbra::AppWindow* window, int width, int height, const std::string& prompt, bool withRepeat);

    std::string password() const;
    void setMessage(const std::string& text);
    void focusPassword();

    const char* className() const override;
    void onOk() override;

    Validator validator;

private:
    bool withRepeat = false;
    zumbra::GuiTextCtrl* passwordField = nullptr;
    zumbra::GuiTextCtrl* repeatField = nullptr;
    zumbra::GuiLabel* message = nullptr;
};

// Opens the prompt as the one modal dialog, centred on the main window, with the focus in the password
// field; null when no window could be made.
PasswordDialog* ShowPasswordDialog(const std::string& title, const std::string& prompt, bool withRepeat);
