// The keyboard focus of a window: Tab and Shift+Tab through the fields, boxes and buttons of a dialog
// in reading order, Space and Enter on a focused button, and the left Alt with a title's underlined
// letter, which opens that menu and types nothing.
#include "gui/GuiButton.h"
#include "gui/GuiComboBox.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/WidgetTestSupport.h"

#include <memory>

namespace zumbra::test {
namespace {

// Checks which widget holds the keyboard focus and what a key does with it. The tests build small
// dialogs with the helpers here, send keys and clicks through the fixture, and then read the focus
// by widget name or look at the recorded dialog results. A second fixture further down puts a menu
// bar with two menus and a focused text field into the main window, so that a letter which opens a
// menu can be told from one that is typed.
class FocusTest : public WidgetTest
{
protected:
    // Names the widget before adding it, since the tests identify the focused widget by this name,
    // and returns it with its own type so that the caller can go on using its fields.
    template <class Widget> Widget* put(GuiWindow* into, Widget* widget, const char* name)
    {
        widget->name = name;
        into->add(widget);
        return widget;
    }
    // The flags reach the control unchanged and also choose its height: 60 with kMultiLine set,
    // otherwise 24.
    GuiTextCtrl* field(GuiWindow* into, int x, int y, const char* name, unsigned flags = 0)
    {
        return put(into,
                   new GuiTextCtrl(nullptr, -1, x, y, 200, flags & GuiTextCtrl::kMultiLine ? 60 : 24,
                                   SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, flags),
                   name);
    }
    // One string serves as caption and as name. The id decides what a press does in a dialog:
    // TestEngine sends kResultOk to onOk, 0 to onCancel and other ids to onCommand.
    GuiButton* button(GuiWindow* into, int id, int x, int y, const char* name, int flags = 0)
    {
        return put(
            into,
            new GuiButton(nullptr, id, x, y, 90, 25, SDL_Color{192, 192, 192, 255}, name, GuiEngine::uiFont, flags),
            name);
    }
    std::string focusName(GuiWindow* in) const { return in->focus ? in->focus->name : "(keine)"; }
};

TEST_F(FocusTest, TabWalksADialogInReadingOrderAndTypesIntoEachField)
{
    GuiDialog* dialog = openDialog(420, 260);
    ASSERT_NE(dialog, nullptr);
    AppWindow* window = windowOf(dialog);
    // Added out of order: the walk follows the places, not the order of adding.
    button(dialog, 0, 310, 220, "cancel");
    button(dialog, 1, 210, 220, "ok");
    GuiTextCtrl* tags = field(dialog, 100, 50, "tags");
    put(dialog, new GuiLabel(nullptr, -1, 10, 12, 80, 24, SDL_Color{0, 0, 0, 255}, "Titel", GuiEngine::uiFont, 0),
        "label");
    GuiTextCtrl* title = field(dialog, 100, 12, "title");
    GuiTextCtrl* shown = field(dialog, 100, 90, "read_only");
    shown->readOnly = true;
    put(dialog,
        new GuiCheckBox(nullptr, -1, 100, 130, 200, 20, SDL_Color{0, 0, 0, 255}, "Verschlüsseln", GuiEngine::uiFont, 0),
        "encrypt");
    // The combo box sits inside the panel, so the walk has to enter the container. With the panel
    // at y 160, its turn comes after the check box at 130 and before the buttons at 220.
    auto* panel =
        put(dialog, new GuiPanel(nullptr, -1, 10, 160, 400, 40, SDL_Color{200, 200, 200, 255}, "", nullptr), "panel");
    auto* combo = new GuiComboBox(nullptr, -1, 0, 5, 150, 24, SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255},
                                  GuiEngine::uiFont, 100);
    combo->name = "kind";
    panel->add(combo);
    pump();

    // Seven tabs for six stops: the first enters at the top field, as the test has set no focus
    // yet, and the last wraps from cancel to title. Both buttons are at y 220, so ok at x 210
    // comes before cancel at 310.
    std::vector<std::string> expected = {"title", "tags", "encrypt", "kind", "ok", "cancel", "title"};
    std::vector<std::string> visited;
    for (size_t i = 0; i < expected.size(); ++i) {
        key(SDLK_TAB, KMOD_NONE, window);
        visited.push_back(focusName(dialog));
    }
    EXPECT_EQ(visited, expected) << "labels and read-only fields are passed over";
    // The forward walk ended on title, so the first step back wraps to cancel.
    std::vector<std::string> back;
    for (int i = 0; i < 3; ++i) {
        key(SDLK_TAB, KMOD_LSHIFT, window);
        back.push_back(focusName(dialog));
    }
    EXPECT_EQ(back, (std::vector<std::string>{"cancel", "ok", "kind"}));

    // "Titel", Tab, "Tags": each field gets its own text and neither a TAB.
    dialog->setFocus(title);
    typeText("Protokoll", window);
    key(SDLK_TAB, KMOD_NONE, window);
    typeText("Verein", window);
    EXPECT_EQ(title->text, "Protokoll");
    EXPECT_EQ(tags->text, "Verein");
    EXPECT_EQ(dialog->focus, tags);
    EXPECT_TRUE(dialogResults().empty());
}

// Each case opens its own dialog, since the key under test ends it. Enter in the field takes the
// default, because TestEngine calls onOk while enterPressesFocus() is false; on a focused button
// the key goes to the window and comes back as that button's command.
TEST_F(FocusTest, SpaceAndEnterPressTheFocusedButtonAndEnterElseKeepsItsDefault)
{
    struct Case
    {
        const char* focusOn;
        SDL_Keycode key;
        int result;
    };
    for (const Case& c : {Case{"field", SDLK_RETURN, kResultOk}, Case{"cancel", SDLK_RETURN, kResultCancel},
                          Case{"cancel", SDLK_SPACE, kResultCancel}, Case{"ok", SDLK_SPACE, kResultOk}}) {
        SCOPED_TRACE(std::string(c.focusOn) + " " + SDL_GetKeyName(c.key));
        GuiDialog* dialog = openDialog(300, 150);
        ASSERT_NE(dialog, nullptr);
        AppWindow* window = windowOf(dialog);
        GuiTextCtrl* name = field(dialog, 10, 10, "field");
        button(dialog, 1, 100, 110, "ok");
        button(dialog, 0, 200, 110, "cancel");
        dialog->setFocus(name);
        // From the field, one Tab reaches ok and two reach cancel. The limit of 3 ends the loop if
        // the focus never arrives, and the assertion below then shows where it stands.
        for (int tabs = 0; tabs < 3 && focusName(dialog) != c.focusOn; ++tabs) {
            key(SDLK_TAB, KMOD_NONE, window);
        }
        ASSERT_EQ(focusName(dialog), c.focusOn);
        // Results add up over the cases, so only the growth by one and the newest entry count.
        const size_t before = dialogResults().size();
        key(c.key, KMOD_NONE, window);
        ASSERT_EQ(dialogResults().size(), before + 1);
        EXPECT_EQ(dialogResults().back(), c.result);
        pump();
    }
    GuiDialog* dialog = openDialog(300, 150);
    GuiTextCtrl* name = field(dialog, 10, 10, "field");
    // Id 5 is neither OK nor Cancel, so the click ends in onCommand and not in one of the two
    // closing answers.
    GuiButton* other = button(dialog, 5, 200, 110, "other");
    dialog->setFocus(name);
    click(other->x + 10, other->y + 10, SDL_BUTTON_LEFT, windowOf(dialog));
    EXPECT_EQ(engine->commandsOf(kCommandButton).back().controlId, 5);
    EXPECT_EQ(dialog->focus, name) << "a clicked button acts but leaves the keyboard focus in the field";
    key(SDLK_ESCAPE, KMOD_NONE, windowOf(dialog));
}

TEST_F(FocusTest, FocusedButtonIsMarked)
{
    GuiDialog* dialog = openDialog(300, 150);
    GuiButton* ok = button(dialog, 1, 100, 60, "ok");
    pump();
    SDL_Renderer* renderer = windowOf(dialog)->renderer.get();
    // Draws the dialog afresh before reading, because SDL does not promise the back buffer's
    // content after a present. The pitch of 4 is one ARGB8888 pixel, and the mask drops its alpha
    // so that only the colour is compared.
    auto pixelAt = [&](int px, int py) {
        dialog->draw(renderer);
        Uint32 pixel = 0;
        SDL_Rect one{px, py, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
        return pixel & 0xffffff;
    };
    const Uint32 plain = pixelAt(ok->x + 4, ok->y + 12);
    key(SDLK_TAB, KMOD_NONE, windowOf(dialog));
    ASSERT_EQ(dialog->focus, ok);
    EXPECT_NE(pixelAt(ok->x + 4, ok->y + 12), plain) << "the dotted frame inside the face";
}

class MnemonicTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        bar = add(new GuiMenuBar(nullptr, -1, SDL_Color{255, 255, 255, 255}, "", GuiEngine::uiFont));
        for (auto [title, name] : {std::pair{"&Datenbank", "database"}, std::pair{"&Ansicht", "view"}}) {
            auto menu = std::make_unique<GuiMenu>(nullptr, -1, 0, 0, 160, 0, SDL_Color{255, 255, 255, 255}, name,
                                                  GuiEngine::uiFont);
            menu->name = name;
            menu->items.push_back(std::make_unique<GuiMenuItem>(0x101, "&Neu"));
            // The bar gets a bare pointer while the fixture keeps ownership in menus. Moving the
            // unique_ptr afterwards leaves the menu's address as it was.
            bar->addMenu(title, menu.get());
            menus.push_back(std::move(menu));
        }
        search =
            add(new GuiTextCtrl(nullptr, -1, 20, 60, 200, 24, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, 0));
        // The click gives the field the focus, so a letter that is not swallowed would show up in
        // its text.
        click(search->x + 5, search->y + 5);
        pump();
    }
    // Open popups and pending deletions are dealt with while the window still exists, so the base
    // TearDown has to come last. The menus are members and live until the fixture itself is
    // destroyed.
    void TearDown() override
    {
        root()->closePopups(true);
        root()->processPendingDeletions();
        WidgetTest::TearDown();
    }
    // The key and the text input that a keyboard layout sends for it.
    void altLetter(SDL_Keycode letter, Uint16 modifiers, const char* text)
    {
        key(letter, modifiers);
        typeText(text);
    }

    GuiMenuBar* bar = nullptr;
    GuiTextCtrl* search = nullptr;
    std::vector<std::unique_ptr<GuiMenu>> menus;
};

TEST_F(MnemonicTest, AltAndTheUnderlinedLetterOpensThatMenuAndTypesNothing)
{
    altLetter(SDLK_d, KMOD_LALT, "d");
    ASSERT_FALSE(root()->popups.empty());
    EXPECT_EQ(root()->popups.back(), menus[0].get());
    EXPECT_EQ(menus[0]->hoverRow, 0) << "the first row is ready for Enter";
    EXPECT_EQ(search->text, "");

    altLetter(SDLK_a, KMOD_LALT, "a");
    EXPECT_EQ(root()->popups.back(), menus[1].get()) << "another letter switches menus";
    key(SDLK_ESCAPE);
    EXPECT_TRUE(root()->popups.empty());

    // A letter no title underlines opens nothing and still types nothing; AltGr types as always.
    altLetter(SDLK_q, KMOD_LALT, "q");
    EXPECT_TRUE(root()->popups.empty());
    altLetter(SDLK_q, KMOD_RALT, "@");
    EXPECT_TRUE(root()->popups.empty());
    // The exact comparison also shows that the earlier d, a and q left nothing behind.
    EXPECT_EQ(search->text, "@");
}

} // namespace
} // namespace zumbra::test
