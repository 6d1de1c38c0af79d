// The toolkit's input dialog: a prompt, a one-line or multi-line text field and the buttons OK and
// Cancel. Like every dialog it runs no loop of its own; the caller reads the text when command 9999
// arrives with result 1.
#pragma once

#include "gui/GuiButton.h"
#include "gui/GuiDialog.h"
#include "gui/GuiTextCtrl.h"

#include <string>
#include <vector>

namespace zumbra {

class GuiInputDialog : public GuiDialog
{
public:
    enum Flags : unsigned
    {
        kMultiLine = 1,
    };

    // The application also builds input dialogs of other sizes with it and adds widgets of its own. The
    // prompt takes as many lines as the width needs; the field follows below it.
    GuiInputDialog(AppWindow* window, int id, int x, int y, int width, int height, SDL_Color colour,
                   const std::string& prompt, const std::string& text, unsigned flags);

    // 213 for a multi-line dialog, 117 for one line, and 20 more for each further line of the prompt.
    static int heightFor(unsigned flags, int promptLines = 1);
    // The dialog width that shows the prompt on one line: at least the minimum, at most 640 (a longer
    // prompt wraps there).
    static int widthFor(const std::string& prompt, int minimum);
    // The prompt as the dialog of that width shows it, refilled at blanks to fit.
    static std::vector<std::string> promptLines(const std::string& prompt, int dialogWidth);
    std::string text() const;

    const char* className() const override;
    void handleEvent(GuiEvent* event) override;
    // Enter in a focused multi-line field makes a line break instead of ending the dialog.
    void onOk() override;
    void onCancel() override;

    unsigned flags = 0;
    bool accepted = false;
    bool insideEventRouting = false;
    GuiTextCtrl* textField = nullptr;
    GuiButton* okButton = nullptr;
    GuiButton* cancelButton = nullptr;
};

// Builds and shows the input dialog (420 wide or as wide as its prompt, centred on the main window, the
// focus in its field) as the modal dialog. Null when its window cannot be made.
GuiInputDialog* ShowInputDialog(const std::string& prompt, const std::string& title, const std::string& text,
                                unsigned flags);

// Hands the dialog's field a Return key press as if typed there: what OK does while a multi-line field
// has the focus, so that Enter makes a line break instead of closing.
void TypeReturnInto(GuiDialog* dialog, GuiTextCtrl* field);

} // namespace zumbra
