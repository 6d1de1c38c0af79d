// The input dialog: its widgets, the multi-line Enter rule and the window made as every program
// dialog is made.
#include "gui/GuiInputDialog.h"

#include "gui/GuiDialogWindow.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMessageBox.h"
#include "gui/MessageCatalog.h"

#include <algorithm>

namespace zumbra {

namespace {

constexpr int kPromptLineHeight = 20;
constexpr int kPromptMargin = 12;
constexpr int kWidestInputDialog = 640;

} // namespace

GuiInputDialog::GuiInputDialog(AppWindow* window, int id, int x, int y, int width, int height, SDL_Color colour,
                               const std::string& prompt, const std::string& text, unsigned flags)
    : GuiDialog(window, id, x, y, width, height, colour), flags(flags)
{
    bool multiLine = (flags & kMultiLine) != 0;
    // Wrapped with the same width that ShowInputDialog used to count the lines for the height;
    // another width could give another line count and shift the field towards the buttons.
    const std::vector<std::string> lines = promptLines(prompt, width);
    for (size_t i = 0; i < lines.size(); ++i) {
        add(new GuiLabel(nullptr, -1, 12, 12 + kPromptLineHeight * int(i), width - 24, 20, ColourFromWord(0xff000000),
                         lines[i], GuiEngine::uiFont, lines.size() > 1 ? GuiLabel::kLeftAligned : 0));
    }
    // One prompt line puts the field at 40, three lines put it at 80. heightFor grows by the same
    // 20 for each extra line, which keeps the gap between field and buttons constant.
    const int fieldTop = 40 + kPromptLineHeight * (int(lines.size()) - 1);
    textField = new GuiTextCtrl(nullptr, -1, 12, fieldTop, width - 24, multiLine ? 120 : 24, ColourFromWord(0xffffffff),
                                GuiEngine::uiFace, multiLine ? unsigned(GuiTextCtrl::kMultiLine) : 0u);
    textField->name = "input";
    add(textField);
    SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    okButton =
        new GuiButton(nullptr, 1, width - 220, height - 37, 100, 25, buttonColour, tr("OK"), GuiEngine::uiFont, 0);
    okButton->name = "ok";
    add(okButton);
    cancelButton =
        new GuiButton(nullptr, 0, width - 112, height - 37, 100, 25, buttonColour, tr("Cancel"), GuiEngine::uiFont, 0);
    cancelButton->name = "cancel";
    add(cancelButton);
    textField->appendText(text);
}

// The two base heights differ by 96, the difference between the 120 high multi-line field and the
// 24 high single-line one. A multi-line dialog with three prompt lines gets 213 + 40 = 253. A
// count of zero is treated like one line.
int GuiInputDialog::heightFor(unsigned flags, int promptLines)
{
    return ((flags & kMultiLine) ? 213 : 117) + kPromptLineHeight * std::max(promptLines - 1, 0);
}

// Fits the prompt on one line where possible. With a minimum of 420, a text 300 wide needs 332 and
// gets 420, one of 500 gets 532, and one of 700 is capped at 640 and left to promptLines to wrap.
// A minimum above the cap wins over it.
int GuiInputDialog::widthFor(const std::string& prompt, int minimum)
{
    int textWidth = 0;
    int textHeight = 0;
    if (!MeasureText(GuiEngine::uiFont, prompt, textWidth, textHeight)) {
        return minimum;
    }
    return std::max(minimum, std::min(textWidth + 2 * kPromptMargin + 8, kWidestInputDialog));
}

// The usable width is the dialog's less a margin on each side, so 640 leaves 616, the width that
// the constructor gives its labels.
std::vector<std::string> GuiInputDialog::promptLines(const std::string& prompt, int dialogWidth)
{
    return FitMessageLines({prompt}, dialogWidth - 2 * kPromptMargin, [](const std::string& line, int& width) {
        int height = 0;
        return MeasureText(GuiEngine::uiFont, line, width, height);
    });
}

std::string GuiInputDialog::text() const
{
    return textField ? textField->text : std::string();
}

const char* GuiInputDialog::className() const
{
    return "GuiInputDialog";
}

void GuiInputDialog::handleEvent(GuiEvent* event)
{
    // Lets onOk tell whether it was reached from an event passing through this dialog or was
    // called from outside.
    insideEventRouting = true;
    GuiDialog::handleEvent(event);
    insideEventRouting = false;
}

// Hands the field a made-up Return key press directly, without passing through the dialog's own
// handleEvent. Both events live on the stack, so they are valid only until the call returns.
void TypeReturnInto(GuiDialog* dialog, GuiTextCtrl* field)
{
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.windowID = dialog->appWindow ? dialog->appWindow->id : 0;
    enter.key.state = SDL_PRESSED;
    enter.key.keysym.sym = SDLK_RETURN;
    enter.key.keysym.scancode = SDL_SCANCODE_RETURN;
    GuiEvent keyEvent;
    keyEvent.windowId = int(enter.key.windowID);
    keyEvent.sdl = &enter;
    keyEvent.target = field;
    keyEvent.targetId = field->id;
    field->handleEvent(&keyEvent);
}

void GuiInputDialog::onOk()
{
    // An OK from outside event routing, while the multi-line field has the focus, becomes a Return
    // typed into the text and the dialog stays open. With the focus on another widget, in a
    // single-line dialog, or when the OK comes out of routing, it ends the dialog.
    if (!insideEventRouting && (flags & kMultiLine) && textField && focus == textField) {
        TypeReturnInto(this, textField);
        return;
    }
    // Set before endModal, so that whatever runs as the dialog closes already finds the answer.
    accepted = true;
    endModal(kResultOk);
}

void GuiInputDialog::onCancel()
{
    accepted = false;
    endModal(kResultCancel);
}

GuiInputDialog* ShowInputDialog(const std::string& prompt, const std::string& title, const std::string& text,
                                unsigned flags)
{
    GuiEngine* engine = DialogEngine();
    if (!engine) {
        return nullptr;
    }
    // The order matters: the width decides how the prompt wraps, the number of lines decides the
    // height, and centring needs both.
    const int width = GuiInputDialog::widthFor(prompt, 420);
    const int height = GuiInputDialog::heightFor(flags, int(GuiInputDialog::promptLines(prompt, width).size()));
    int x = int(SDL_WINDOWPOS_CENTERED);
    int y = int(SDL_WINDOWPOS_CENTERED);
    engine->centerOnMainWindow(&x, &y, width, height);
    GuiInputDialog* dialog = nullptr;
    // The callback stores the new dialog in the local pointer while the window is being made,
    // which is why dialog is used only after the window has been checked.
    AppWindow* window = MakeModalDialogWindow(engine, title, x, y, width, height, [&](AppWindow* made) {
        dialog = new GuiInputDialog(made, -1, 0, 0, width, height, ColourFromWord(0xffc8c8c8), prompt, text, flags);
        return dialog;
    });
    if (!window) {
        return nullptr;
    }
    engine->openModal(dialog);
    // The caller gets the dialog with the text field focused, or null when there is no engine or
    // no window could be made.
    dialog->setFocus(dialog->textField);
    return dialog;
}

} // namespace zumbra
