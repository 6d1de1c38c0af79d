// The password prompt: a masked field (and, to set a new password, a masked repeat field), a red
// message line and OK and Cancel. OK closes only when the validator, and then the work, accept the
// password; a refusal shows its reason, empties the entries and keeps the prompt open. The work (a key
// derivation, which may take many seconds) runs on a thread of its own while the window goes on: the
// prompt says how long it has waited, and Cancel ends it at once, leaving the thread to finish unheard.
#pragma once

#include "gui/GuiDialog.h"

#include <functional>
#include <memory>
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
    // True from OK until the work has answered or Cancel left it.
    bool isWorking() const { return running != nullptr; }

    const char* className() const override;
    void onOk() override;
    void onCancel() override;
    void tick(Uint32 now) override;

    // On the GUI thread, first.
    Validator validator;
    // After the validator, on a thread of its own: it may use only what it holds itself, never state
    // of the window. Its answer is taken on the GUI thread.
    Validator work;
    // On the GUI thread once the work has accepted, just before the prompt ends.
    std::function<void()> onAccepted;
    // The waiting note while the work runs, each second, and an empty text when it ends.
    std::function<void(const std::string& note)> onProgress;

private:
    struct Run;

    void startWork(const std::string& password);
    void refuse(const std::string& error);
    void showProgress(const std::string& note);

    std::shared_ptr<Run> running;
    Uint32 runStart = 0;
    Uint32 shownSeconds = 0;
    bool withRepeat = false;
    zumbra::GuiTextCtrl* passwordField = nullptr;
    zumbra::GuiTextCtrl* repeatField = nullptr;
    zumbra::GuiLabel* message = nullptr;
};

// Opens the prompt as the one modal dialog, centred on the main window, with the focus in the password
// field; null when no window could be made.
PasswordDialog* ShowPasswordDialog(const std::string& title, const std::string& prompt, bool withRepeat);
