// The main window as a user meets it: title, size and first layout, every menu row and tool by its
// name, the about box, fitting images and the search row.
#include "MainWindowFixture.h"

#include "core/IniFile.h"
#include "gui/GuiDialog.h"
#include "gui/GuiMenu.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiSplitterWindow.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/ShellConstants.h"

#include <cstdint>
#include <fstream>

namespace tovix::test {

using namespace zumbra;

// Checks the first layout from top to bottom, each position derived from the widget above it, and
// then resizes the window once to see which values follow the window and which stay.
TEST_F(MainWindowTest, OpensWithTitleSizeAndFirstLayout)
{
    AppWindow* main = mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title, "Tovix – Quelmora");
    EXPECT_STREQ(SDL_GetWindowTitle(main->sdlWindow.get()), "Tovix – Quelmora");
    EXPECT_EQ(main->width, 1024);
    EXPECT_EQ(main->height, 768);
    // These names are how tests find the widgets, so renaming one in the window breaks every
    // lookup that uses it.
    for (const char* name : {"toolbar", "main_splitter", "navigation", "document_splitter", "documents",
                             "document_pane", "document_view", "statusbar"}) {
        EXPECT_NE(named(name), nullptr) << name;
    }
    // The search row is hidden until Ctrl+F.
    EXPECT_EQ(named("search"), nullptr);

    auto* bar = main->root->menuBar<GuiMenuBar>();
    ASSERT_NE(bar, nullptr);
    auto* tools = static_cast<GuiToolBar*>(named("toolbar"));
    EXPECT_EQ(tools->y, bar->height);
    EXPECT_EQ(tools->height, 30);
    auto* splitter = static_cast<GuiSplitterWindow*>(named("main_splitter"));
    auto* status = static_cast<GuiStatusBar*>(named("statusbar"));
    EXPECT_EQ(splitter->y, tools->y + 30);
    // The splitter takes what the bars leave: the window's 768 less everything above the splitter
    // and less the status bar. A gap or an overlap between them fails here.
    EXPECT_EQ(splitter->height, 768 - splitter->y - status->height);
    EXPECT_EQ(status->y + status->height, 768);
    EXPECT_EQ(splitter->sashPos, 288);
    // The document splitter fills the main splitter's height, so its first sash position is half
    // of that and not half of the window.
    EXPECT_EQ(static_cast<GuiSplitterWindow*>(named("document_splitter"))->sashPos, splitter->height / 2);
    EXPECT_EQ(status->text(0), kNoDatabaseStatus) << "the empty start says how to begin";

    // A later size change keeps the sash where the user put it.
    splitter->setSashPosition(350);
    SDL_SetWindowSize(main->sdlWindow.get(), 1300, 800);
    SDL_Event resized{};
    // The size event is built by hand, so the layout does not depend on when or whether the window
    // system reports the new size.
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.windowID = main->id;
    resized.window.data1 = 1300;
    resized.window.data2 = 800;
    inject(resized);
    pump();
    // A sash that grew in proportion would stand at about 444 here (350 * 1300 / 1024).
    EXPECT_EQ(splitter->sashPos, 350);
    EXPECT_EQ(splitter->width, 1300);
    // The status bar moves down with the lower edge, from 768 to 800.
    EXPECT_EQ(status->y + status->height, 800);
}

// Made small once and large again, the window gives both panes back their sizes; it never gets
// smaller than its minimum, whatever is asked of it.
TEST_F(MainWindowTest, PanesComeBackAfterTheWindowWasMadeSmall)
{
    // The sashes get positions of their own first, so that coming back to them cannot be mistaken
    // for a return to the first layout's 288 and half height.
    AppWindow* main = mainWindow();
    auto* splitter = static_cast<GuiSplitterWindow*>(named("main_splitter"));
    auto* documents = static_cast<GuiSplitterWindow*>(named("document_splitter"));
    splitter->setSashPosition(300);
    documents->setSashPosition(400);
    pump();
    const auto resize = [&](int w, int h) {
        SDL_SetWindowSize(main->sdlWindow.get(), w, h);
        SDL_Event resized{};
        resized.type = SDL_WINDOWEVENT;
        resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        resized.window.windowID = main->id;
        // The event carries the size the window really has and not the one asked for. SDL holds
        // the window to its minimum, so passing w and h on could report a size that does not
        // exist.
        SDL_GetWindowSize(main->sdlWindow.get(), &resized.window.data1, &resized.window.data2);
        inject(resized);
        pump();
    };
    int minimumWidth = 0;
    int minimumHeight = 0;
    SDL_GetWindowMinimumSize(main->sdlWindow.get(), &minimumWidth, &minimumHeight);
    // The minimum is at least 400 by 300, so the request for exactly that size below cannot end
    // above it and must land on the minimum.
    EXPECT_GE(minimumWidth, 400);
    EXPECT_GE(minimumHeight, 300);

    resize(400, 300);
    EXPECT_EQ(main->width, minimumWidth);
    EXPECT_EQ(main->height, minimumHeight);
    // Small, the panes share what there is and none is cut to nothing.
    EXPECT_GE(splitter->width - splitter->sashPos - GuiSplitterWindow::kSashSize, GuiSplitterWindow::kMinimumPane);
    // The sash position is the height of the upper pane, so this bounds the list; the line before
    // bounds the right pane, whose width is what remains after sash position and sash.
    EXPECT_GE(documents->sashPos, GuiSplitterWindow::kMinimumPane);
    saveScreenshot("small-window.png");

    resize(1024, 768);
    EXPECT_EQ(main->width, 1024);
    // The positions set at the beginning return, not the ones the panes were squeezed to. Whoever
    // limits a sash to a small window must therefore keep the position the user chose.
    EXPECT_EQ(splitter->sashPos, 300);
    EXPECT_EQ(documents->sashPos, 400);
    // The sash alone could be right with the pane not laid out again, so the list's own height is
    // checked too.
    EXPECT_EQ(named("documents")->height, 400);
}

// Compares menus and rows by position as well as by content, then looks for one row in an open
// menu and finally checks the toolbar. A new command needs its row here at the same place as in
// the menu.
TEST_F(MainWindowTest, EveryMenuRowAndToolHasItsName)
{
    // Written out rather than taken from the table the bar is built from, so that a row lost, moved or
    // renamed in that table shows here.
    struct ExpectedRow
    {
        const char* name;
        // The label as the menu stores it: an & before the access letter, and a tab before the
        // shortcut text where there is one.
        const char* label;
        std::uint16_t id;
    };
    struct ExpectedMenu
    {
        // The title in the bar carries the & of its access letter, while the menu's own title
        // below is the plain word.
        const char* barTitle;
        const char* title;
        const char* name;
        // In display order: rows are matched by index, so one inserted row shifts all those after
        // it.
        std::vector<ExpectedRow> rows;
    };
    const std::vector<ExpectedMenu> expected = {
        {"&Datei", "Datei", "file", {{"file_quit", "&Beenden", kCmdQuit}}},
        {"D&okument",
         "Dokument",
         "document",
         {
             {"document_new", "&Neu\tStrg+N", kCmdNewDocument},
             {"document_new_response", "An&twort\tStrg+Umschalt+A", kCmdAnswer},
             {"document_open", "Ö&ffnen\tEnter", kCmdOpenDocument},
             {"document_rename", "&Umbenennen\tF2", kCmdRenameDocument},
             {"document_duplicate", "Kop&ie erstellen\tStrg+D", kCmdDuplicate},
             {"document_encrypt", "&Verschlüsseln ...", kCmdEncrypt},
             {"document_new_value", "Neuen &Wert vergeben", kCmdNewValue},
             {"document_delete", "In den &Papierkorb\tEntf", kCmdMoveToTrash},
             {"document_restore", "&Wiederherstellen", kCmdRestore},
             {"document_purge", "En&dgültig löschen ...", kCmdPurge},
             {"document_resolve", "Konflikt &lösen ...", kCmdResolveConflict},
             {"document_info", "Infor&mationen ...\tAlt+Enter", kCmdDocumentInfo},
             {"document_file", "In &Ordner ablegen ...", kCmdFileIntoFolder},
             {"document_unfile", "&Aus Ordner nehmen", kCmdTakeOutOfFolder},
             {"document_mark_read", "Als gel&esen markieren", kCmdMarkRead},
             {"document_mark_unread", "Als ungelesen &markieren", kCmdMarkUnread},
             {"document_mark_all_read", "Alle als gelesen mar&kieren", kCmdMarkAllRead},
         }},
        {"&Ansicht",
         "Ansicht",
         "view",
         {{"view_search", "&Suchen ...\tStrg+F", kCmdSearch}, {"view_fit_images", "Bilder &einpassen", kCmdFitImages}}},
        {"Date&nbank",
         "Datenbank",
         "database",
         {
             {"database_new", "&Neue Datenbank ...", kCmdNewDatabase},
             {"database_open", "Ö&ffnen ...", kCmdOpenDatabase},
             {"database_new_replica", "Neue Re&plik ...", kCmdNewReplica},
             {"database_replicate", "&Replizieren\tStrg+R", kCmdReplicate},
             {"database_replicate_all", "&Alle replizieren", kCmdReplicateAll},
             {"database_info", "&Informationen ...", kCmdDatabaseInfo},
             {"database_empty_trash", "&Papierkorb leeren ...", kCmdEmptyTrash},
             {"database_archive", "Arc&hivieren ...", kCmdArchive},
             {"database_new_form", "Neue &Maske ...", kCmdNewForm},
             {"database_new_view", "Neue A&nsicht ...", kCmdNewView},
             {"database_rename", "&Umbenennen ...", kCmdRenameDatabase},
             {"database_copy", "&Kopieren ...", kCmdCopyDatabase},
             {"database_delete", "&Löschen ...", kCmdDeleteDatabase},
         }},
        {"E&xtras",
         "Extras",
         "extras",
         {
             {"extras_identity", "&ID ...", kCmdIdentity},
             {"extras_grants", "&Freigaben ...", kCmdGrants},
             {"extras_replication_log", "Replikations&protokoll ...", kCmdReplicationLog},
         }},
        {"&Hilfe", "Hilfe", "help", {{"help_about", "Ü&ber Tovix", kCmdAbout}}},
    };
    auto* bar = mainWindow()->root->menuBar<GuiMenuBar>();
    ASSERT_NE(bar, nullptr);
    // This has to be an ASSERT: the loop indexes both lists with the same number, and a missing
    // menu would be read past the end.
    ASSERT_EQ(bar->entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedMenu& spec = expected[i];
        SCOPED_TRACE(spec.name);
        EXPECT_EQ(bar->entries[i].title, spec.barTitle);
        GuiMenu* menu = bar->entries[i].menu;
        EXPECT_EQ(menu->name, spec.name);
        EXPECT_EQ(menu->title, spec.title);
        // The same holds for the rows. A difference in number ends the test here, before an item
        // that does not exist is touched.
        ASSERT_EQ(menu->items.size(), spec.rows.size());
        for (std::size_t row = 0; row < spec.rows.size(); ++row) {
            EXPECT_EQ(menu->items[row]->name, spec.rows[row].name);
            EXPECT_EQ(menu->items[row]->label, spec.rows[row].label);
            EXPECT_EQ(menu->items[row]->id, spec.rows[row].id);
            // The name is a const char*, so it is compared with a std::string; comparing it with a
            // literal would compare addresses. The fit-images row is the only one expected to be
            // checkable.
            EXPECT_EQ(menu->items[row]->checkable, spec.rows[row].name == std::string("view_fit_images"));
        }
    }
    // Screenplays find each row once its menu is open.
    clickNamed("database");
    GuiObject* found = nullptr;
    SDL_Rect rect{};
    // The bar's entry was clicked just before because the row is looked up in the open menu.
    EXPECT_TRUE(mainWindow()->root->findDemoTarget("database_delete", &found, &rect));
    key(SDLK_ESCAPE);

    auto* tools = static_cast<GuiToolBar*>(named("toolbar"));
    std::vector<std::string> toolNames;
    for (const GuiToolBar::Tool& tool : tools->tools) {
        // A tool with the id 0 is a separator and becomes "-", so its place between the buttons is
        // checked too. The others become name, label and tooltip in one string, such as
        // "tool_open_kb|Öffnen|Datenbank öffnen".
        toolNames.push_back(tool.id == 0 ? "-" : tool.name + "|" + tool.label + "|" + tool.tooltip);
    }
    EXPECT_EQ(toolNames, (std::vector<std::string>{"tool_new_kb|Neue Datenbank|Neue Datenbank anlegen",
                                                   "tool_open_kb|Öffnen|Datenbank öffnen", "-",
                                                   "tool_new_document|Neues Dokument|Neues Dokument (Strg+N)"}));
}

// Opens the box through its menu row and closes it with Enter, checking both times that the
// window's modalDialog agrees with what is on the screen.
TEST_F(MainWindowTest, AboutBoxShowsTitleAndVersion)
{
    chooseMenu("help", "help_about");
    AppWindow* about = windowTitled("Über Tovix");
    ASSERT_NE(about, nullptr);
    // The dialog is the root widget of its own window, so both pointers must be the same object.
    EXPECT_EQ(window->modalDialog, static_cast<GuiDialog*>(about->root.get()));
    // The about box is no awaited dialog: its result is ignored.
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    key(SDLK_RETURN, KMOD_NONE, about);
    // The window is gone after Enter; the pointer in about must not be used from here on.
    EXPECT_EQ(windowTitled("Über Tovix"), nullptr);
    EXPECT_EQ(window->modalDialog, nullptr);
}

// Toggles twice and compares four places after each click: the file, the window's own answer, the
// check mark and, at the end, the log.
TEST_F(MainWindowTest, FitImagesWritesTheSettingEachTime)
{
    const std::string settings = folder("tovix.ini");
    // The file says nothing about images, so the default "1" applies and the first click must
    // switch it off.
    std::ofstream(settings) << "[Network]\nPort=7790\n";
    window->loadSettings(settings);
    EXPECT_TRUE(window->fitsImages());
    // The order matters: from the default "1" the first click gives "0" and the second gives "1"
    // again.
    for (const char* expected : {"0", "1"}) {
        chooseMenu("view", "view_fit_images");
        IniFile written;
        // A fresh IniFile reads from disk in each round, so a change held only in memory would not
        // pass.
        ASSERT_TRUE(written.load(settings));
        EXPECT_EQ(written.get("Documents", "PreviewFitImage"), expected);
        EXPECT_EQ(window->fitsImages(), std::string(expected) == "1");
        auto* bar = mainWindow()->root->menuBar<GuiMenuBar>();
        // Positions count from 0: entries[2] is the view menu and items[1] its second row. Both
        // numbers change if the menu is rearranged.
        EXPECT_EQ(bar->entries[2].menu->items[1]->checked, window->fitsImages());
    }
    EXPECT_TRUE(logged("Bilder einpassen: aus"));
    EXPECT_TRUE(logged("Bilder einpassen: an"));
}

// Relies on named() finding nothing for a hidden row, so a null result stands for closed.
TEST_F(MainWindowTest, SearchRowOpensWithCtrlFAndClosesWithEscape)
{
    key(SDLK_f, KMOD_LCTRL);
    ASSERT_NE(named("search"), nullptr);
    // The focus moves to the field at once, so the user can type without clicking into it.
    EXPECT_EQ(mainWindow()->root->focus, named("search"));
    key(SDLK_ESCAPE);
    EXPECT_EQ(named("search"), nullptr);
}

// The fixture's window starts with no database open, so the tool can be clicked right away. The
// click must end in a message that tells the user what to do.
TEST_F(MainWindowTest, ANewDocumentWithoutDatabaseSaysWhatComesFirst)
{
    clickNamed("tool_new_document");
    EXPECT_EQ(window->statusText(), "Zuerst eine Datenbank anlegen oder öffnen");
}

} // namespace tovix::test
