// Modal dialogs: the one-dialog protocol, results by command 9999, and the focused editable that a
// dialog saves and gives back.
#include "gui/GuiTestFixture.h"

#include "gui/GuiButton.h"

namespace zumbra::test {
namespace {

// A dialog that keeps the commands of its own buttons.
class RecordingDialog : public GuiDialog
{
public:
    using GuiDialog::GuiDialog;
    // Keeps the id instead of calling the base class, so the list holds just the buttons whose
    // command reached this slot.
    void onCommand(GuiEvent* event) override { commandIds.push_back(event->controlId); }
    std::vector<int> commandIds;
};

class DialogTest : public GuiTest
{
protected:
    // A dialog's result travels as the controlId of the kCommandModalClosed command, so this
    // returns the results in the order the engine recorded them. An empty vector means that no
    // dialog has ended since the commands were last cleared.
    std::vector<int> results() const
    {
        std::vector<int> found;
        for (const RecordedCommand& command : engine->commandsOf(kCommandModalClosed)) {
            found.push_back(command.controlId);
        }
        return found;
    }
};

TEST_F(DialogTest, KeysEndTheDialogWithTheirResultOnce)
{
    struct Case
    {
        SDL_Keycode key;
        int result;
    };
    for (const Case& c : {Case{SDLK_RETURN, kResultOk}, Case{SDLK_ESCAPE, kResultCancel}}) {
        SCOPED_TRACE(c.key);
        // Without this the second round would still see the first result and compare {kResultOk,
        // kResultCancel} with one value.
        engine->commands.clear();
        GuiDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // Copied now because the window is gone after pump(); the last check can then look it up
        // without touching the old pointer.
        unsigned dialogId = dialog->appWindow->id;
        EXPECT_STREQ(dialog->className(), "GuiWindow");
        inject(keyDown(c.key, KMOD_NONE, dialog->appWindow));
        // The same key again, before pump(), must not add a second result.
        inject(keyDown(c.key, KMOD_NONE, dialog->appWindow));
        pump();
        EXPECT_EQ(results(), std::vector<int>{c.result});
        EXPECT_EQ(engine->modalDialog, nullptr);
        EXPECT_EQ(engine->findAppWindow(dialogId), nullptr);
    }
}

TEST_F(DialogTest, ButtonsEndTheDialogOrReachItsCommandSlot)
{
    auto* dialog = openDialog<RecordingDialog>(300, 150);
    ASSERT_NE(dialog, nullptr);
    AppWindow* window = dialog->appWindow;
    struct Placed
    {
        int id;
        int x;
    };
    // Each button is 80 wide and 25 high at y 100, so they cover x 10 to 90, 100 to 180 and 190 to
    // 270. The click at (20, 110) hits id 7 and the one at (110, 110) hits id 0.
    for (const Placed& placed : {Placed{7, 10}, Placed{0, 100}, Placed{1, 190}}) {
        dialog->add(new GuiButton(nullptr, placed.id, placed.x, 100, 80, 25, SDL_Color{192, 192, 192, 255}, "Knopf",
                                  GuiEngine::uiFont, 0));
    }
    click(20, 110, SDL_BUTTON_LEFT, window);
    EXPECT_EQ(dialog->commandIds, std::vector<int>{7});
    // An ordinary id leaves the dialog open, which the next click depends on; id 0 then ends it
    // with kResultCancel.
    EXPECT_TRUE(results().empty());
    click(110, 110, SDL_BUTTON_LEFT, window);
    EXPECT_EQ(results(), std::vector<int>{kResultCancel});
}

TEST_F(DialogTest, OkButtonEndsWithOk)
{
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->add(new GuiButton(nullptr, 1, 10, 100, 80, 25, SDL_Color{192, 192, 192, 255}, "OK", GuiEngine::uiFont, 0));
    click(40, 110, SDL_BUTTON_LEFT, dialog->appWindow);
    EXPECT_EQ(results(), std::vector<int>{kResultOk});
}

TEST_F(DialogTest, MainWindowIsMutedWhileADialogIsModal)
{
    add(new GuiButton(nullptr, 50, 10, 10, 100, 30, SDL_Color{192, 192, 192, 255}, "Start", GuiEngine::uiFont, 0));
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(50, 25);
    // Posted directly, without any mouse input, to show that commands of the main window are held
    // back as well as clicks.
    root()->postCommand(kCommandMenu, 3, 0, nullptr);
    EXPECT_TRUE(engine->commands.empty());
    dialog->onOk();
    pump();
    click(50, 25);
    // Counts kCommandButton alone, because closing the dialog has recorded a command of its own.
    // The same click had no effect earlier.
    EXPECT_EQ(engine->commandsOf(kCommandButton).size(), 1u);
}

TEST_F(DialogTest, OpeningADialogCancelsThePressInTheMainWindow)
{
    auto* button =
        new GuiButton(nullptr, 50, 10, 10, 100, 30, SDL_Color{192, 192, 192, 255}, "Start", GuiEngine::uiFont, 0);
    add(button);
    // Pressed but not released, so the button is still down when the dialog opens. It must come up
    // without sending its command.
    press(50, 25);
    ASSERT_TRUE(button->state);
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(button->state);
    EXPECT_EQ(root()->capture, nullptr);
    EXPECT_TRUE(engine->commands.empty());
}

TEST_F(DialogTest, DialogGivesTheFocusedEditableBack)
{
    auto* field = new EditableProbe(1, 10, 10, 200, 24);
    add(field);
    root()->setFocus(field);
    IEditable* editable = field;
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(engine->focusedEditable, nullptr);
    EXPECT_EQ(engine->savedEditable, editable);
    dialog->onCancel();
    EXPECT_EQ(engine->focusedEditable, editable);
    // Not the modal dialog any more: nothing is posted a second time.
    dialog->onCancel();
    // Uses a different result, so a second post would show up as kResultYes. No pump() may come
    // before this, since the dialog's window can be gone after one.
    dialog->endModal(kResultYes);
    EXPECT_EQ(results(), std::vector<int>{kResultCancel});
}

TEST_F(DialogTest, NextDialogOpenedFromTheResultSavesTheSameEditable)
{
    auto* field = new EditableProbe(1, 10, 10, 200, 24);
    add(field);
    root()->setFocus(field);
    GuiDialog* first = openDialog();
    ASSERT_NE(first, nullptr);
    GuiDialog* second = nullptr;
    engine->intercept = [this, &second](AppWindow*, GuiEvent* event) {
        // The check on second lets just the first closing open a dialog; otherwise ending the
        // second one would open a third.
        if (event->kind == kEventCommand && event->command == kCommandModalClosed && !second) {
            second = openDialog();
        }
        return false;
    };
    first->onOk();
    pump();
    ASSERT_NE(second, nullptr);
    // Ending the first dialog must not clear the modal state that the second has taken over in the
    // meantime.
    EXPECT_EQ(engine->modalDialog, second);
    second->onOk();
    EXPECT_EQ(engine->focusedEditable, static_cast<IEditable*>(field));
}

TEST_F(DialogTest, ClosingTheDialogWindowEndsTheModalState)
{
    auto* field = new EditableProbe(1, 10, 10, 200, 24);
    add(field);
    root()->setFocus(field);
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* inner = new EditableProbe(2, 10, 10, 100, 24);
    dialog->add(inner);
    dialog->setFocus(inner);
    EXPECT_EQ(engine->focusedEditable, static_cast<IEditable*>(inner));
    // Closes the window without going through onOk() or onCancel(). The focus has to leave inner,
    // which belongs to the closing window, and return to field.
    EXPECT_TRUE(engine->closeAppWindow(dialog->appWindow->id));
    EXPECT_EQ(engine->modalDialog, nullptr);
    EXPECT_EQ(engine->focusedEditable, static_cast<IEditable*>(field));
}

TEST_F(DialogTest, PlainDialogWindowFromTheEngine)
{
    AppWindow* window = engine->createDialogWindow("Frage", int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED),
                                                   200, 100, SDL_WINDOW_SHOWN, SDL_Color{200, 200, 200, 255});
    ASSERT_NE(window, nullptr);
    auto* dialog = dynamic_cast<GuiDialog*>(window->root.get());
    ASSERT_NE(dialog, nullptr);
    // Creating the window and making it modal are separate steps here; openDialog() is not
    // involved.
    engine->openModal(dialog);
    key(SDLK_RETURN, KMOD_NONE, window);
    EXPECT_EQ(results(), std::vector<int>{kResultOk});
}

} // namespace
} // namespace zumbra::test
