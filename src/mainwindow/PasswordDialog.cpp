// The password prompt.
#include "mainwindow/PasswordDialog.h"

#include "mainwindow/AppDialog.h"

#include "core/SecretString.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"

#include <mutex>
#include <system_error>
#include <thread>

using namespace zumbra;

// What the work's thread hands back; shared, so that a prompt closed before it answers leaves it
// behind safely.
struct PasswordDialog::Run
{
    // Guards the three fields below. The thread sets them in one locked step and tick() copies
    // them in another, so `done` is never seen without its answer.
    std::mutex lock;
    bool done = false;
    bool accepted = false;
    std::string error;
};

namespace {

std::string WaitingNote(Uint32 seconds)
{
    return "Schlüssel wird abgeleitet, bitte warten … " + std::to_string(seconds) + " s (Abbrechen bricht ab)";
}

// The field starts at 152 and ends 12 short of the right edge: at width 440 it is 276 wide and
// stops at 428.
GuiTextCtrl* AddPasswordRow(GuiDialog* dialog, int y, int width, const std::string& label, const char* name)
{
    dialog->add(new GuiLabel(nullptr, -1, 12, y, 140, 26, kBlack, label, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    auto* field =
        new GuiTextCtrl(nullptr, -1, 152, y, width - 164, 26, kWhite, GuiEngine::uiFace, GuiTextCtrl::kPassword);
    field->name = name;
    dialog->add(field);
    return field;
}

} // namespace

// Rows are 34 apart, so the message line sits at 74, or at 108 with the repeat row. With the
// heights from ShowPasswordDialog (139 and 173) the buttons then start at 102 or 136, 8 pixels
// below it either way.
PasswordDialog::PasswordDialog(AppWindow* window, int width, int height, const std::string& prompt, bool repeat)
    : GuiDialog(window, -1, 0, 0, width, height, ColourFromWord(0xffc8c8c8)), withRepeat(repeat)
{
    add(new GuiLabel(nullptr, -1, 12, 12, width - 24, 20, kBlack, prompt, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    passwordField = AddPasswordRow(this, 40, width, withRepeat ? "Neues Passwort" : "Passwort", "password");
    int next = 74;
    if (withRepeat) {
        repeatField = AddPasswordRow(this, next, width, "Wiederholen", "password_repeat");
        next += 34;
    }
    message = new GuiLabel(nullptr, -1, 12, next, width - 24, 20, SDL_Color{192, 0, 0, 255}, "", GuiEngine::uiFont,
                           GuiLabel::kLeftAligned);
    message->name = "password_message";
    add(message);
    const SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    auto* ok = new GuiButton(nullptr, 1, width - 220, height - 37, 100, 25, buttonColour, "OK", GuiEngine::uiFont, 0);
    ok->name = "ok";
    add(ok);
    auto* cancel =
        new GuiButton(nullptr, 0, width - 112, height - 37, 100, 25, buttonColour, "Abbrechen", GuiEngine::uiFont, 0);
    cancel->name = "cancel";
    add(cancel);
}

// onOk() empties the field before onAccepted runs, so a handler there must get the password from
// the validator or the work.
std::string PasswordDialog::password() const
{
    return passwordField->text;
}

void PasswordDialog::setMessage(const std::string& text)
{
    message->setValueText(text);
    message->invalidate();
}

void PasswordDialog::focusPassword()
{
    setFocus(passwordField);
}

const char* PasswordDialog::className() const
{
    return "PasswordDialog";
}

void PasswordDialog::onOk()
{
    // Enforces one run at a time: a further OK during the wait would start a second thread.
    if (running) {
        return;
    }
    // Returns before the wiping below, so both entries stay and can be corrected.
    if (withRepeat && repeatField->text != passwordField->text) {
        setMessage("Die beiden Passwörter sind verschieden");
        return;
    }
    std::string error;
    // Without a validator each entry passes this step.
    const bool accepted = !validator || validator(passwordField->text, error);
    // Copied before the fields are emptied, because the work still needs the password.
    SecretString entered(std::string(passwordField->text));
    // The entries are wiped either way (the fields wipe what they replace): nothing reads them later.
    passwordField->setText("");
    if (repeatField) {
        repeatField->setText("");
    }
    if (!accepted) {
        refuse(error);
        return;
    }
    if (work) {
        startWork(entered.bytes());
        return;
    }
    if (onAccepted) {
        onAccepted();
    }
    endModal(kResultOk);
}

void PasswordDialog::startWork(const std::string& password)
{
    auto run = std::make_shared<Run>();
    try {
        // The closure owns its copies of the function and the password and shares the Run, so it
        // touches nothing of the dialog, which may be gone before it ends. The work must not
        // throw: an exception leaving a thread's function ends the program.
        std::thread([run, job = work, entered = SecretString(std::string(password))]() mutable {
            std::string error;
            const bool accepted = job(entered.bytes(), error);
            entered.wipe();
            // Taken only after the job has returned; held during it, the lock would block tick(),
            // and with it the window, for the whole derivation.
            const std::lock_guard<std::mutex> guard(run->lock);
            run->accepted = accepted;
            run->error = std::move(error);
            run->done = true;
        }).detach();
    } catch (const std::system_error&) {
        // `running` is still null here, so the prompt stays usable and OK can be tried again.
        refuse("Kein Thread für die Schlüsselableitung");
        return;
    }
    running = run;
    runStart = SDL_GetTicks();
    shownSeconds = 0;
    setMessage(WaitingNote(0));
    showProgress(WaitingNote(0));
}

void PasswordDialog::onCancel()
{
    // Dropping the pointer is all it takes to abandon the work: tick() no longer looks for an
    // answer, and the thread keeps the Run alive through its own pointer until it has written
    // there.
    if (running) {
        running.reset();
        showProgress(std::string());
    }
    GuiDialog::onCancel();
}

void PasswordDialog::tick(Uint32 now)
{
    GuiDialog::tick(now);
    if (!running) {
        return;
    }
    bool done = false;
    bool accepted = false;
    std::string error;
    {
        // The answer is copied out and the lock released before running.reset() below, which may
        // destroy the Run together with its mutex.
        const std::lock_guard<std::mutex> guard(running->lock);
        done = running->done;
        accepted = running->accepted;
        error = running->error;
    }
    if (!done) {
        // Whole seconds, so the note changes once a second and not on each tick: 4999 ms after the
        // start still shows 4.
        const Uint32 seconds = (now - runStart) / 1000;
        if (seconds != shownSeconds) {
            shownSeconds = seconds;
            setMessage(WaitingNote(seconds));
            showProgress(WaitingNote(seconds));
        }
        return;
    }
    // Cleared before the answer is acted on, so isWorking() is already false in the callbacks and
    // a refused prompt takes the next OK.
    running.reset();
    showProgress(std::string());
    if (!accepted) {
        refuse(error);
        return;
    }
    setMessage(std::string());
    if (onAccepted) {
        onAccepted();
    }
    endModal(kResultOk);
}

void PasswordDialog::refuse(const std::string& error)
{
    setMessage(error);
    focusPassword();
}

void PasswordDialog::showProgress(const std::string& note)
{
    if (onProgress) {
        onProgress(note);
    }
}

PasswordDialog* ShowPasswordDialog(const std::string& title, const std::string& prompt, bool withRepeat)
{
    const int height = withRepeat ? 173 : 139;
    PasswordDialog* dialog = ShowAppDialog<PasswordDialog>(
        title, 440, height, [&](AppWindow* made) { return new PasswordDialog(made, 440, height, prompt, withRepeat); });
    if (dialog) {
        dialog->focusPassword();
    }
    return dialog;
}
