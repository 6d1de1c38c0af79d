// The toolkit's message box: a modal dialog with a drawn icon, the message wrapped into lines and up to
// four buttons (Yes, No, OK, Cancel) whose texts come from the toolkit's catalog. It runs no loop of
// its own: it ends by posting command 9999 with 1 OK, 2 Cancel, 3 Yes or 4 No. Every answer can be
// given by keyboard: Tab and the arrow keys move the focus between the buttons, Space or Enter
// presses the focused one, and the frame of the default marks the button Enter presses.
#pragma once

#include "gui/GuiButton.h"
#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"

#include <string>
#include <vector>

namespace zumbra {

class GuiMessageBoxDialog : public GuiDialog
{
public:
    enum Flags : int
    {
        kCancelButton = 0x2,
        kYesButton = 0x4,
        kNoButton = 0x8,
        kInformationIcon = 0x100,
        kWarningIcon = 0x200,
        kErrorIcon = 0x400,
        kQuestionIcon = 0x800,
        kIconMask = 0xF00,
        kCentred = 0x1000,
        kAlwaysOnTop = 0x2000,
        kSecondButtonDefault = 0x20000,
        kThirdButtonDefault = 0x40000,
    };

    GuiMessageBoxDialog(AppWindow* window, int id, int x, int y, int width, int height, SDL_Color colour, int flags);
    ~GuiMessageBoxDialog() override;

    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    // Enter gives the default button's result; a click on OK gives 1.
    void onOk() override;
    // Escape or Cancel: 2 with a Cancel button, else 4 with a No button, else the first button's result.
    void onCancel() override;
    // The Yes and No buttons end with 3 and 4.
    void onCommand(GuiEvent* event) override;
    // The default button: Enter presses it until Tab or an arrow key moves the focus to another.
    GuiObject* initialFocus() override;

    int flags = 0;
    int result = 0;
    int enterResult = kResultOk;
    int escapeResult = kResultCancel;
    GuiButton* defaultButton = nullptr;
    bool showDefaultFrame = false;
    bool insideEventRouting = false;
    SDL_Texture* iconTexture = nullptr;

private:
    void finish(int value);
    void drawIcon(SDL_Renderer* renderer);
};

// The message as shown: split at line feeds (an empty line stays, a blank one goes) and refilled into
// lines of at most 40 bytes at white space; a longer word keeps a line of its own. At least one line.
std::vector<std::string> WrapMessageLines(const std::string& text);
// The lines refitted to the width their labels have, in pixels as the measure gives them: a line that
// fits stays as it is; one that does not is refilled at its blanks, and a word wider than the width on
// its own (a long path) is broken after a "/" or "\" that fits, else after its last UTF-8 character
// that fits. No text is lost. A text that cannot be measured counts as fitting.
std::vector<std::string> FitMessageLines(const std::vector<std::string>& lines, int width, const TextMeasure& measure);
// Window size for the lines, the flags and the number of buttons.
SDL_Point MessageBoxSize(const std::vector<std::string>& lines, int flags, int buttonCount);

// Builds and shows the message box as the modal dialog; the caller keeps it until command 9999.
// Negative coordinates or the flag 0x1000 centre it on the main window; other coordinates count from
// the usable area of the main window's display. Null when its window cannot be made.
GuiMessageBoxDialog* ShowMessageBox(const std::string& text, const std::string& title, int flags, int x, int y);

} // namespace zumbra
