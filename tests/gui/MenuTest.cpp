// Menus and the menu bar: label parsing, opening and choosing by mouse, by the arrow keys and by
// mnemonic, moving between bar menus, submenus, context menus at the window's edges, and a
// screenshot of an open menu.
#include "gui/GuiButton.h"
#include "gui/GuiMenuBar.h"
#include "gui/WidgetTestSupport.h"

namespace zumbra::test {
namespace {

// Drives menus as a user would and checks which one is open, which row is highlighted and which
// commands were sent. The fixture owns the two bar menus and the bar refers to them by plain
// pointer; an open menu sits in the root window's popup list, with the newest at the back.
// Choosing a row sends a menu command with the row's id, which chosen() collects for the whole
// test, so later checks compare the accumulated list. The tests find titles and rows by name or by
// row height, and the menu must be open before a row's position means anything.
TEST(MenuLabel, SplitsShortcutAndFindsTheMnemonic)
{
    struct Case
    {
        const char* text;
        const char* shown;
        const char* shortcut;
        int mnemonicPos;
        int mnemonicLen;
    };
    // Positions and lengths count bytes, so a marked Ö has length 2 and a mnemonic after it starts
    // at 2. A doubled ampersand stands for itself and marks nothing, one at the end is dropped,
    // and of two marked letters the last counts. Some literals are split after the Ö because the f
    // that follows is a hex digit and would be read as part of the escape.
    for (const Case& c : {Case{"&Neu\tStrg+N", "Neu", "Strg+N", 0, 1}, Case{"A&&B", "A&B", "", -1, 0},
                          Case{"&\xC3\x96"
                               "ffnen",
                               "\xC3\x96"
                               "ffnen",
                               "", 0, 2},
                          Case{"\xC3\x96&ffnen ...",
                               "\xC3\x96"
                               "ffnen ...",
                               "", 2, 1},
                          Case{"Ende&", "Ende", "", -1, 0}, Case{"&a&b\tF2\tx", "ab", "F2\tx", 1, 1}}) {
        SCOPED_TRACE(c.text);
        std::string label;
        std::string shortcut;
        std::string shown;
        int position = 0;
        int length = 0;
        // The text is cut at its first tab only, so a second tab stays in the shortcut. The
        // mnemonic is then searched in the label alone.
        splitMenuLabel(c.text, label, shortcut);
        stripMnemonic(label, shown, position, length);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shortcut, c.shortcut);
        EXPECT_EQ(position, c.mnemonicPos);
        EXPECT_EQ(length, c.mnemonicLen);
    }
}

class MenuTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        bar = add(new GuiMenuBar(nullptr, -1, SDL_Color{192, 192, 192, 255}, "main", GuiEngine::uiFont));
        fileMenu = makeMenu("file", {{0x101, "&Neu\tStrg+N", "file_new"},
                                     {0x102, "\xC3\x96&ffnen ...\tStrg+O", "file_open"},
                                     {0, "", ""},
                                     {0x1FF, "&Beenden", "file_quit"}});
        viewMenu = makeMenu("view", {{0x401, "&Vorschau", "view_preview"}});
        viewMenu->items[0]->checkable = true;
        viewMenu->items[0]->checked = true;
        // The function fills the submenu when it is needed, so the item itself carries no rows and
        // its id stays 0.
        auto sort = std::make_unique<GuiMenuItem>(0, "&Sortierung", true, [](GuiMenu* submenu) {
            submenu->items.push_back(std::make_unique<GuiMenuItem>(0x501, "nach &Titel"));
            submenu->items.push_back(std::make_unique<GuiMenuItem>(0x502, "nach &Datum"));
        });
        viewMenu->items.push_back(std::move(sort));
        // The bar gets plain pointers, so both menus have to outlive every use the bar makes of
        // them.
        bar->addMenu("&Datei", fileMenu.get());
        bar->addMenu("&Ansicht", viewMenu.get());
        pump();
    }
    void TearDown() override
    {
        // The menus are the application's; the window only borrows the open one.
        if (closeMenusBeforeTheWindow) {
            root()->closePopups(true);
            // Deletions are carried out here, while the fixture's menus still exist; its own
            // members are destroyed only after TearDown has returned.
            root()->processPendingDeletions();
        }
        WidgetTest::TearDown();
    }

    // Cleared by the test that destroys the engine itself, since after that there is no root
    // window left to close popups on.
    bool closeMenusBeforeTheWindow = true;

    struct Row
    {
        int id;
        const char* label;
        const char* name;
    };
    // The menu is created with height 0, which opening replaces with the sum of its rows.
    std::unique_ptr<GuiMenu> makeMenu(const char* name, const std::vector<Row>& rows)
    {
        auto menu = std::make_unique<GuiMenu>(nullptr, -1, 0, 0, 160, 0, SDL_Color{255, 255, 255, 255}, name,
                                              GuiEngine::uiFont);
        menu->name = name;
        for (const Row& row : rows) {
            if (!*row.label) {
                // An empty label becomes a null entry rather than being left out. It takes up a
                // row of its own, so code that walks the items must expect null.
                menu->items.push_back(nullptr);
                continue;
            }
            menu->items.push_back(std::make_unique<GuiMenuItem>(row.id, row.label));
            menu->items.back()->name = row.name;
        }
        return menu;
    }
    void clickTitle(const char* menuName)
    {
        SDL_Rect title{0, 0, 0, 0};
        // Looks the title up by the menu's name, such as "file", not by the text on the bar. A
        // failed assertion leaves only this helper, so callers check the open menu themselves.
        ASSERT_TRUE(bar->findDemoItem(menuName, &title));
        click(title.x + title.w / 2, title.y + title.h / 2);
    }
    SDL_Point rowCentre(GuiMenu* menu, int row) const
    {
        // All rows, blank ones included, have the same height and start at the menu's top edge.
        // The menu has its position only once it is open.
        return SDL_Point{menu->x + menu->width / 2, menu->y + row * menu->rowHeight() + menu->rowHeight() / 2};
    }
    std::vector<int> chosen() const
    {
        std::vector<int> ids;
        for (const RecordedCommand& command : engine->commandsOf(kCommandMenu)) {
            ids.push_back(command.controlId);
        }
        return ids;
    }
    // Runs turns until SDL's own queue is empty (bounded: the display may keep sending).
    void runSystemQueue()
    {
        for (int turn = 0; turn < 100 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); ++turn) {
            engine->runTurn();
        }
    }
    // Lets the display's events reach SDL's queue, without taking any, until the window event is
    // among them; pushes it when the display sends none within a short while.
    void waitForQueued(SDL_Event windowEvent)
    {
        const Uint32 until = SDL_GetTicks() + 300;
        while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
            SDL_PumpEvents();
            SDL_Event queued[64];
            // Peeking leaves the events in the queue, in order, for the engine to take later. Only
            // window events are copied out, at most 64 per look.
            const int count = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
            for (int i = 0; i < count; ++i) {
                if (queued[i].window.event == windowEvent.window.event &&
                    queued[i].window.windowID == windowEvent.window.windowID) {
                    return;
                }
            }
            SDL_Delay(5);
        }
        // SDL_PushEvent returns 1 when the event was queued; 0 means a filter dropped it, and a
        // negative value is an error.
        ASSERT_EQ(SDL_PushEvent(&windowEvent), 1) << SDL_GetError();
    }
    GuiMenu* topPopup() const
    {
        // Gives null both when nothing is open and when the newest popup is not a menu.
        return root()->popups.empty() ? nullptr : dynamic_cast<GuiMenu*>(root()->popups.back());
    }

    GuiMenuBar* bar = nullptr;
    std::unique_ptr<GuiMenu> fileMenu;
    std::unique_ptr<GuiMenu> viewMenu;
};

TEST_F(MenuTest, ClickingATitleOpensItsMenuAndARowChoosesIt)
{
    clickTitle("file");
    ASSERT_EQ(topPopup(), fileMenu.get());
    EXPECT_EQ(bar->openIndex, 0);
    EXPECT_TRUE(fileMenu->hangsFromBar);
    EXPECT_EQ(fileMenu->y, bar->y + bar->height);
    EXPECT_EQ(fileMenu->height, 4 * fileMenu->rowHeight());

    SDL_Point blank = rowCentre(fileMenu.get(), 2);
    // A click on the blank row neither sends a command nor closes the menu.
    click(blank.x, blank.y);
    EXPECT_TRUE(chosen().empty());
    EXPECT_EQ(topPopup(), fileMenu.get());

    SDL_Rect openRow{0, 0, 0, 0};
    ASSERT_TRUE(fileMenu->findDemoItem("file_open", &openRow));
    click(openRow.x + 10, openRow.y + openRow.h / 2);
    EXPECT_EQ(chosen(), std::vector<int>{0x102});
    EXPECT_TRUE(root()->popups.empty());
    EXPECT_EQ(bar->openIndex, -1);
    // Closing clears the parent but keeps the window pointer, so a set window does not mean that
    // the menu is open.
    EXPECT_EQ(fileMenu->window, root());
    EXPECT_TRUE(fileMenu->parent == nullptr) << "a bar menu leaves the window when it closes";
}

// When a dialog opens, the system reports that the main window lost the keyboard. A screenplay's
// clicks are taken before that report when it still waits in the queue: the OK click and the click on
// a title come first, and the old report must not close the menu the title click opened. A loss
// reported after the click still closes it.
TEST_F(MenuTest, TitleClickedRightAfterADialogClosedOpensItsMenu)
{
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->add(
        new GuiButton(nullptr, kResultOk, 10, 100, 80, 25, SDL_Color{192, 192, 192, 255}, "OK", GuiEngine::uiFont, 0));
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    focusLost.window.windowID = mainWindow->id;
    // The display's own report (when the dialog opened under its pointer) reaches SDL's queue first,
    // or the test queues one as the display would.
    waitForQueued(focusLost);
    // The title's place is looked up before anything is injected, because all clicks are queued in
    // one go without a look at the state between them.
    SDL_Rect title{0, 0, 0, 0};
    ASSERT_TRUE(bar->findDemoItem("file", &title));
    // The OK button covers x 10 to 89 and y 100 to 124 of the dialog's window, so 40, 110 hits it.
    // The events after the release go to the main window.
    inject(mouseButton(SDL_MOUSEBUTTONDOWN, 40, 110, SDL_BUTTON_LEFT, dialog->appWindow));
    inject(mouseButton(SDL_MOUSEBUTTONUP, 40, 110, SDL_BUTTON_LEFT, dialog->appWindow));
    inject(mouseMotion(title.x + title.w / 2, title.y + title.h / 2));
    inject(mouseButton(SDL_MOUSEBUTTONDOWN, title.x + title.w / 2, title.y + title.h / 2));
    inject(mouseButton(SDL_MOUSEBUTTONUP, title.x + title.w / 2, title.y + title.h / 2));
    pump();
    // Now the old focus report is taken, after the menu has opened; the checks below would fail if
    // it closed the menu.
    runSystemQueue();
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    EXPECT_EQ(engine->modalDialog, nullptr);
    ASSERT_EQ(topPopup(), fileMenu.get());
    EXPECT_EQ(bar->openIndex, 0);

    // The same report queued again comes after the click this time, so it has to close the menu.
    ASSERT_EQ(SDL_PushEvent(&focusLost), 1) << SDL_GetError();
    runSystemQueue();
    EXPECT_TRUE(root()->popups.empty());
    EXPECT_EQ(bar->openIndex, -1);
}

TEST_F(MenuTest, ClosingTheWindowHandsAnOpenBarMenuBackToItsOwner)
{
    clickTitle("file");
    ASSERT_EQ(topPopup(), fileMenu.get());
    // The engine and its windows go first; the menu, owned here, must survive them untouched
    // (the sanitizer build catches a second deletion).
    closeMenusBeforeTheWindow = false;
    engine.reset();
    // The menu must no longer refer to the window that has just been destroyed.
    EXPECT_EQ(fileMenu->parent, nullptr);
}

TEST_F(MenuTest, KeysMoveTheHighlightAndChoose)
{
    clickTitle("file");
    key(SDLK_RETURN);
    EXPECT_EQ(topPopup(), fileMenu.get()) << "Enter without a highlighted row does nothing";
    // With nothing highlighted, Up starts at the last of the four rows, and Down from there wraps
    // to the first.
    key(SDLK_UP);
    EXPECT_EQ(fileMenu->hoverRow, 3);
    key(SDLK_DOWN);
    EXPECT_EQ(fileMenu->hoverRow, 0);
    key(SDLK_UP);
    key(SDLK_UP);
    EXPECT_EQ(fileMenu->hoverRow, 2) << "blank rows are not skipped";
    // From the blank row 2 this goes to row 1, so Enter chooses the entry with id 0x102.
    key(SDLK_UP);
    key(SDLK_RETURN);
    EXPECT_EQ(chosen(), std::vector<int>{0x102});

    // Mnemonics choose with the key alone, not with Ctrl held.
    clickTitle("file");
    key(SDLK_b, KMOD_LCTRL);
    EXPECT_EQ(topPopup(), fileMenu.get());
    key(SDLK_n);
    EXPECT_EQ(chosen(), (std::vector<int>{0x102, 0x101}));
    clickTitle("file");
    key(SDLK_ESCAPE);
    EXPECT_TRUE(root()->popups.empty());
    EXPECT_EQ(bar->openIndex, -1);
    // Escape sends no command, so the count remains at the two rows chosen before.
    EXPECT_EQ(chosen().size(), 2u);
}

TEST_F(MenuTest, LeftAndRightAndPointingMoveBetweenBarMenus)
{
    clickTitle("file");
    // There are two bar menus, so a step left from index 0 arrives at index 1.
    key(SDLK_LEFT);
    EXPECT_EQ(bar->openIndex, 1) << "Left in the first menu wraps to the last";
    EXPECT_EQ(topPopup(), viewMenu.get());
    key(SDLK_RIGHT);
    EXPECT_EQ(bar->openIndex, 0);
    EXPECT_EQ(topPopup(), fileMenu.get());

    SDL_Rect viewTitle{0, 0, 0, 0};
    ASSERT_TRUE(bar->findDemoItem("view", &viewTitle));
    // While a menu is open, pointing at another title is enough to switch; no click is needed.
    move(viewTitle.x + 5, viewTitle.y + 5);
    EXPECT_EQ(bar->openIndex, 1);
    EXPECT_EQ(topPopup(), viewMenu.get());
    // The former menu was closed and not merely covered by the new one.
    EXPECT_EQ(root()->popups.size(), 1u);
}

TEST_F(MenuTest, PointingAtASubmenuRowOpensItBesideTheRow)
{
    clickTitle("view");
    SDL_Point sortRow = rowCentre(viewMenu.get(), 1);
    move(sortRow.x, sortRow.y);
    GuiMenu* submenu = topPopup();
    ASSERT_NE(submenu, viewMenu.get());
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->parentMenu, viewMenu.get());
    // The submenu overlaps its parent by 2 pixels and its top is level with the row that opened
    // it, row 1.
    EXPECT_EQ(submenu->x, viewMenu->x + viewMenu->width - 2);
    EXPECT_EQ(submenu->y, viewMenu->y + viewMenu->rowHeight());
    EXPECT_EQ(submenu->hoverRow, -1);

    click(sortRow.x, sortRow.y);
    EXPECT_TRUE(chosen().empty()) << "clicking a submenu row chooses nothing";
    key(SDLK_LEFT);
    EXPECT_EQ(topPopup(), viewMenu.get());

    // Two steps end on row 1 whatever the start: the menu has two rows, so row 1 goes to 0 and
    // back, and no highlight goes to 0 and then 1.
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    EXPECT_EQ(viewMenu->hoverRow, 1);
    key(SDLK_RIGHT);
    ASSERT_NE(topPopup(), viewMenu.get());
    EXPECT_EQ(topPopup()->hoverRow, 0) << "opened from the keyboard, the first row is highlighted";
    // D is the mnemonic of the second submenu row, so the highlight on the first row does not
    // decide.
    key(SDLK_d);
    EXPECT_EQ(chosen(), std::vector<int>{0x502});
    EXPECT_TRUE(root()->popups.empty());
}

TEST_F(MenuTest, ContextMenusFlipAtTheWindowsEdges)
{
    struct Case
    {
        int x;
        int y;
        bool flipsLeft;
        bool flipsUp;
    };
    // A menu 120 wide opened at x 630 would end at 750, so it is placed to the left of the point
    // and starts at 510. Each axis is decided on its own, which is why the last case flips both
    // ways.
    for (const Case& c : {Case{100, 100, false, false}, Case{630, 100, true, false}, Case{100, 470, false, true},
                          Case{630, 470, true, true}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        auto* menu =
            new GuiMenu(nullptr, -1, 0, 0, 120, 0, SDL_Color{255, 255, 255, 255}, "kontext", GuiEngine::uiFont);
        for (int i = 0; i < 3; ++i) {
            menu->items.push_back(std::make_unique<GuiMenuItem>(0x610 + i, "Eintrag " + std::to_string(i)));
        }
        menu->popup(root(), c.x, c.y);
        // The position is checked before the click, since choosing a row closes the menu.
        EXPECT_EQ(menu->x, c.flipsLeft ? c.x - menu->width : c.x);
        EXPECT_EQ(menu->y, c.flipsUp ? c.y - menu->height : c.y);
        SDL_Point first = rowCentre(menu, 0);
        click(first.x, first.y);
        // The commands of earlier rounds are still in the list, so only the newest one is
        // compared.
        EXPECT_EQ(chosen().back(), 0x610);
    }
    auto* empty = new GuiMenu(nullptr, -1, 0, 0, 0, 0, SDL_Color{255, 255, 255, 255}, "leer", GuiEngine::uiFont);
    empty->popup(root(), 5, 5);
    // A menu without entries still gets a width of 16 although 0 was asked for, and the arrow keys
    // find no row to highlight.
    EXPECT_EQ(empty->width, 16);
    EXPECT_EQ(empty->height, 0);
    key(SDLK_DOWN);
    EXPECT_EQ(empty->hoverRow, -1);
}

TEST_F(MenuTest, OpenMenuLooksLikeADesktopMenu)
{
    clickTitle("file");
    SDL_Point openRow = rowCentre(fileMenu.get(), 1);
    move(openRow.x, openRow.y);
    EXPECT_EQ(fileMenu->hoverRow, 1);
    EXPECT_TRUE(writeScreenshot(mainWindow, "menu_open"));

    // A check mark and a cascading submenu.
    key(SDLK_RIGHT);
    // The Right key went to the view menu, as the highlighted file row has no submenu. Pointing at
    // its second row then opens the submenu, which makes two popups.
    SDL_Point sortRow = rowCentre(viewMenu.get(), 1);
    move(sortRow.x, sortRow.y);
    ASSERT_EQ(root()->popups.size(), 2u);
    EXPECT_TRUE(writeScreenshot(mainWindow, "menu_submenu"));
}

} // namespace
} // namespace zumbra::test
