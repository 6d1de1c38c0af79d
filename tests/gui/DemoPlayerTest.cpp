// The screenplay player against real windows: a whole screenplay through a tree list, a text entry,
// a button, a menu and a dialog; the messages and line numbers of failing screenplays; its clock,
// start gate, scene file, trace and window-id file; and the user's input while it plays.
#include "gui/GuiTestFixture.h"

#include "gui/DemoPlayer.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMenu.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/X11Window.h"

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zumbra::test {
namespace {

// Runs DemoPlayer against a real engine and a main window built in code, then checks what the
// widgets hold and what the player reports. DemoPlayerTest attaches the player so that the
// engine's loop ticks it with real time. DemoPlayerClockTest detaches it and calls tick() with
// chosen times, which makes durations exact. In both cases the player acts by queuing SDL events
// in the engine's injectedEvents, which the engine then dispatches. A hook on the engine turns the
// resulting commands into visible changes, and the SDL log is collected for comparison.
constexpr int kMenuNew = 501;
constexpr int kOpenButton = 10;

// A file that cannot be opened reads as no text, the same as an empty one, so a test that cares
// about the difference must check for the file itself.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// SDL passes userData back untouched; it must be the fixture's log vector, which is why TearDown
// has to put the previous function back before the fixture goes.
void CollectLog(void* userData, int, SDL_LogPriority, const char* message)
{
    static_cast<std::vector<std::string>*>(userData)->push_back(message);
}

class DemoPlayerTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // The player takes settings from these variables, so values left in the caller's
        // environment would change what the tests see. Tests set what they need before they create
        // their player.
        for (const char* name : kVariables) {
            unsetenv(name);
        }
        // The test's own name is part of the path, so tests do not meet each other's files. The
        // folder is emptied before the test and not after it, so the output stays there once the
        // test has run.
        folder = std::filesystem::path(TOVIX_BUILD_DIR) / "demo-player-test" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        SDL_LogGetOutputFunction(&previousLog, &previousLogData);
        // Redirected before the engine starts, so messages from its start are collected too.
        SDL_LogSetOutputFunction(CollectLog, &log);
        GuiTest::SetUp();
        buildMainWindow();
    }

    void TearDown() override
    {
        // Popups go while the engine and the root still exist, since closing them leaves deletions
        // that the root has to process.
        if (root()->popups.size() > 0) {
            root()->closePopups(true);
            root()->processPendingDeletions();
        }
        GuiTest::TearDown();
        // The engine closes the caption font; the player goes after it.
        player.reset();
        // The menu bar was given only a plain pointer to this menu, so the menu must outlive the
        // window that holds the bar.
        fileMenu.reset();
        SDL_LogSetOutputFunction(previousLog, previousLogData);
        for (const char* name : kVariables) {
            unsetenv(name);
        }
    }

    // Menu bar "Datei", a tree list, a text entry, a status label, a button and an empty panel. "Neu"
    // opens the dialog "Neues Dokument" with a title field and OK; its result goes to the status.
    void buildMainWindow()
    {
        TTF_Font* font = GuiEngine::uiFont;
        fileMenu = std::make_unique<GuiMenu>(nullptr, -1, 0, 0, 160, 0, SDL_Color{255, 255, 255, 255}, "Datei", font);
        // Screenplays address controls by this name, not by id or caption, so renaming one breaks
        // the screenplays and the expected messages that mention it.
        fileMenu->name = "datei";
        fileMenu->items.push_back(std::make_unique<GuiMenuItem>(kMenuNew, "&Neu..."));
        fileMenu->items.back()->name = "neu";
        fileMenu->items.push_back(std::make_unique<GuiMenuItem>(502, "&Beenden"));
        fileMenu->items.back()->name = "beenden";
        auto* bar = add(new GuiMenuBar(nullptr, -1, SDL_Color{240, 240, 240, 255}, "", font));
        bar->addMenu("&Datei", fileMenu.get());

        list = add(new GuiTreeListCtrl(nullptr, 20, 10, 40, 300, 250, SDL_Color{255, 255, 255, 255}, font));
        list->name = "liste";
        list->addColumn("Titel", 180);
        list->addColumn("Nummer", 80);
        list->sortOnHeaderClick = true;
        list->setMultiSelect(true);
        int folderItem = list->addItem(-1, 1, {"Ablage", "3"});
        // \"Brief 10\" before \"Brief 9\" is the order of plain byte comparison; an order that
        // reads the numbers by value turns the two around.
        list->addItem(folderItem, 2, {"Brief 10", "10"});
        list->addItem(folderItem, 3, {"Brief 9", "9"});
        // The title contains the same slash that joins the levels of a row's value, as in
        // \"Ablage/Brief 9\".
        list->addItem(folderItem, 4, {"a/b", "1"});
        list->addItem(-1, 5, {"Notizen", "0"});

        auto* entry =
            add(new GuiTextCtrl(nullptr, 21, 330, 40, 280, 24, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, 0));
        entry->name = "eingabe";
        status = add(
            new GuiLabel(nullptr, 22, 330, 80, 280, 24, SDL_Color{0, 0, 0, 0}, "bereit", font, GuiLabel::kLeftAligned));
        status->name = "status";
        auto* button =
            add(new GuiButton(nullptr, kOpenButton, 330, 120, 100, 28, SDL_Color{0, 0, 0, 0}, "Öffnen", font, 0));
        button->name = "oeffnen";
        auto* frame = add(new GuiPanel(nullptr, -1, 330, 170, 280, 100, SDL_Color{230, 230, 230, 255}, "", font));
        frame->name = "rahmen";

        // The hook sees events before the engine handles them. Returning true swallows the event,
        // and returning false lets it go on, so the commands below are observed but not taken
        // away.
        engine->intercept = [this](AppWindow*, GuiEvent* event) {
            // On a display shared with other tests their windows take the focus at random moments,
            // and a window that loses it closes its menus under the screenplay.
            if (event->kind == kEventSdl) {
                return event->sdl->type == SDL_WINDOWEVENT && event->sdl->window.event == SDL_WINDOWEVENT_FOCUS_LOST;
            }
            if (event->command == kCommandMenu && event->controlId == kMenuNew) {
                openNewDocumentDialog();
            } else if (event->command == kCommandButton && event->controlId == kOpenButton) {
                status->setValueText("Geöffnet");
            } else if (event->command == kCommandModalClosed && dialogTitle) {
                // The text is read at this moment because the entry belongs to the closing dialog.
                // The pointer is cleared afterwards, so a later closing of some other modal window
                // does not touch a deleted control.
                std::string title;
                dialogTitle->getValueText(title);
                status->setValueText("Dialog " + std::to_string(event->controlId) + ": " + title);
                dialogTitle = nullptr;
            }
            return false;
        };
    }

    void openNewDocumentDialog()
    {
        int w = 320;
        int h = 140;
        int x = int(SDL_WINDOWPOS_CENTERED);
        int y = int(SDL_WINDOWPOS_CENTERED);
        // The placeholders for a centred position are handed over by pointer and may be replaced
        // with real coordinates before the window is created.
        engine->centerOnMainWindow(&x, &y, w, h);
        AppWindow* window = engine->createAppWindow("Neues Dokument", x, y, w, h, SDL_WINDOW_SHOWN);
        auto* dialog = new GuiDialog(window, -1, 0, 0, w, h, SDL_Color{220, 220, 220, 255});
        // The window's root takes ownership of the dialog, and the controls are added to the
        // dialog after that. Registration and the modal state come last, when the contents are
        // complete.
        window->root.reset(dialog);
        dialogTitle =
            new GuiTextCtrl(nullptr, -1, 10, 20, 300, 24, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, 0);
        dialogTitle->name = "titel";
        dialog->add(dialogTitle);
        auto* ok =
            new GuiButton(nullptr, kResultOk, 210, 90, 100, 28, SDL_Color{0, 0, 0, 0}, "OK", GuiEngine::uiFont, 0);
        ok->name = "ok";
        dialog->add(ok);
        ASSERT_TRUE(engine->registerAppWindow(window, "Neues Dokument", w, h));
        engine->setModalForMain(window);
        engine->openModal(dialog);
    }

    // A player for the screenplay text, attached to the engine; speed 8 unless given.
    DemoPlayer& load(const std::string& text, double speed = 8.0)
    {
        // Assigning here destroys any earlier player. The engine holds only a plain pointer, so it
        // must not run again until that pointer has been set anew or cleared.
        player = std::make_unique<DemoPlayer>(engine.get());
        // EXPECT is needed because ASSERT returns without a value and cannot be used in a function
        // that returns a reference.
        EXPECT_TRUE(player->parseScreenplay(text)) << player->error;
        player->speed = speed;
        engine->demoPlayer = player.get();
        return *player;
    }

    // Runs the loop until the program is asked to end or the player stops playing (at most 30 s).
    void play()
    {
        // Subtracting unsigned tick counts gives the right distance even if the counter wraps
        // around during the run.
        Uint32 begin = SDL_GetTicks();
        while (engine->runTurn() && SDL_GetTicks() - begin < 30000) {
            // This relies on the order of the states: the ones after kPlaying are those in which
            // the player has stopped. If closing has been requested, the loop goes on instead, so
            // that the engine can finish its shutdown and runTurn() can return false.
            if (player->state > DemoPlayer::kPlaying && !engine->closeRequested) {
                break;
            }
        }
    }

    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    static constexpr const char* kVariables[] = {"GUI_DEMO_TRACE", "GUI_DEMO_SCENES", "GUI_DEMO_START_GATE",
                                                 "GUI_DEMO_WINDOW_ID_FILE", "GUI_DEMO_SHOTS"};

    std::unique_ptr<DemoPlayer> player;
    std::unique_ptr<GuiMenu> fileMenu;
    GuiTreeListCtrl* list = nullptr;
    GuiLabel* status = nullptr;
    // Set only while the dialog is open; the hook also uses it to tell that a closed modal window
    // was this dialog.
    GuiTextCtrl* dialogTitle = nullptr;
    std::filesystem::path folder;
    std::vector<std::string> log;
    SDL_LogOutputFunction previousLog = nullptr;
    void* previousLogData = nullptr;
};

TEST_F(DemoPlayerTest, RundgangPlaysToTheEnd)
{
    std::filesystem::path scenes = folder / "szenen.txt";
    setenv("GUI_DEMO_SCENES", scenes.c_str(), 1);
    setenv("GUI_DEMO_TRACE", "", 1);
    const std::filesystem::path pictures = folder / "bilder";
    setenv("GUI_DEMO_SHOTS", pictures.c_str(), 1);
    player = std::make_unique<DemoPlayer>(engine.get());
    ASSERT_TRUE(player->loadScreenplay(std::string(TOVIX_TEST_DATA) + "/screenplays/rundgang.demo")) << player->error;
    player->speed = 8.0;
    engine->demoPlayer = player.get();
    // The environment, the screenplay and the speed are all in place by now, because the player
    // starts on the loop's first ticks.
    play();
    EXPECT_EQ(player->error, "");
    ASSERT_EQ(player->state, DemoPlayer::kFinished);
    EXPECT_TRUE(engine->quitting);
    std::string value;
    ASSERT_TRUE(list->getValueText(value));
    // The value is the path from the top-level row down, joined by slashes. It names one row
    // although two are selected.
    EXPECT_EQ(value, "Ablage/Brief 9");
    EXPECT_EQ(list->selectedCount(), 2);
    EXPECT_EQ(list->sortedColumn(), 0);

    // One line per scene: milliseconds since the start, a tab, the title; no caption meanwhile.
    std::istringstream lines(ReadFile(scenes));
    std::vector<std::string> titles;
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // The first character that is no digit must be the tab itself, so nothing but the time can
        // stand in front of it.
        EXPECT_EQ(line.find_first_not_of("0123456789"), tab) << line;
        titles.push_back(line.substr(tab + 1));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Die Liste", "Die Eingabe", "Menü und Dialog"}));
    EXPECT_TRUE(logged("Demo-Szene: Die Eingabe"));
    bool traced = false;
    for (const std::string& entry : log) {
        // The start and the end of the trace line are matched separately, as the frame and
        // position between them differ from run to run. The 5 is the line of the click in
        // rundgang.demo, so lines inserted above it there change this expectation.
        if (entry.starts_with("Demo-Trace Zeile 5: click | Frame ") &&
            entry.find(" auf GuiTreeListCtrl \"liste\"") != std::string::npos) {
            traced = true;
        }
    }
    EXPECT_TRUE(traced);

    // Every scene left a picture of the window it ended in, named by its number and title.
    for (const char* name : {"01-Die-Liste.png", "02-Die-Eingabe.png", "03-Menü-und-Dialog.png"}) {
        SDL_Surface* picture = IMG_Load((pictures / name).c_str());
        ASSERT_NE(picture, nullptr) << name << ": " << IMG_GetError();
        EXPECT_GT(picture->w, 100) << name;
        EXPECT_GT(picture->h, 100) << name;
        SDL_FreeSurface(picture);
    }
    // Exactly three, one for each scene, so an additional picture is a failure as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pictures), std::filesystem::directory_iterator()), 3);
}

TEST_F(DemoPlayerTest, FailuresNameTheLineAndStopTheProgram)
{
    struct Case
    {
        std::string screenplay;
        std::string error;
    };
    const Case cases[] = {
        {"scene a\nwindow Nirgends", "Zeile 2: Fenster \"Nirgends\" nicht gefunden"},
        {"scene a\nset rahmen 1", "Zeile 2: Control \"rahmen\" hat keinen Wert"},
        {"expect status falsch", "Zeile 1: \"status\" hat \"bereit\" statt \"falsch\""},
        {"expect liste.spalte x", "Zeile 1: Control \"liste.spalte\" hat keinen Wert"},
        {"\n\nmove_to nirgends", "Zeile 3: Control \"nirgends\" nicht gefunden"},
        {"set liste \"Gibt/es nicht\"", "Zeile 1: ungültiger Wert \"Gibt/es nicht\" für Control \"liste\""},
        {"set nirgends x", "Zeile 1: Control \"nirgends\" nicht gefunden"},
        {"wait_value status fertig 0.1", "Zeile 1: Zeitüberschreitung: \"status\" hat \"bereit\" statt \"fertig\""},
        {"wait_command button 0.1", "Zeile 1: Zeitüberschreitung beim Warten auf Kommando button"},
        {"wait_window Dialog 0.1", "Zeile 1: Zeitüberschreitung bei Öffnen von Fenster \"Dialog\""},
        {"wait_window_closed Tovix-Test 0.1", "Zeile 1: Zeitüberschreitung bei Schließen von Fenster \"Tovix-Test\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenplay);
        // A failing screenplay asks the program to close. Without this reset the next row would
        // start with the request still standing and could end before its player had done anything.
        engine->closeRequested = false;
        engine->quitting = false;
        log.clear();
        load(c.screenplay);
        play();
        EXPECT_EQ(player->state, DemoPlayer::kFailed);
        EXPECT_EQ(player->error, c.error);
        EXPECT_TRUE(engine->closeRequested);
        EXPECT_TRUE(logged("Demo-Fehler in " + c.error));
        // Detached here because load() destroys this player in the next round.
        engine->demoPlayer = nullptr;
    }
}

TEST_F(DemoPlayerTest, MissingControlFailsAtOnceWithoutWaiting)
{
    // The time limit of 20 seconds is far above the 5 allowed below, and the speed does not
    // shorten it, so a player that waited for the control to appear would fail the test.
    load("wait_value nirgends x 20");
    Uint32 begin = SDL_GetTicks();
    play();
    EXPECT_EQ(player->error, "Zeile 1: Control \"nirgends\" nicht gefunden");
    EXPECT_LT(SDL_GetTicks() - begin, 5000u);
}

TEST_F(DemoPlayerTest, ControlCoveredByAnOpenMenuIsNotReachable)
{
    auto* menu = new GuiMenu(nullptr, -1, 0, 0, 200, 0, SDL_Color{255, 255, 255, 255}, "Kontext", GuiEngine::uiFont);
    menu->name = "kontext";
    // The list's centre is at 160,165. The menu covers x from 110 to 310 and starts at y 90, so it
    // needs enough entries to reach 75 pixels down. The hit test below confirms this before the
    // player is asked.
    for (int i = 0; i < 12; ++i) {
        menu->items.push_back(std::make_unique<GuiMenuItem>(600 + i, "Eintrag " + std::to_string(i)));
    }
    menu->popup(root(), list->x + 100, list->y + 50);
    ASSERT_EQ(root()->popups.size(), 1u);
    int centreX = list->x + list->width / 2;
    int centreY = list->y + list->height / 2;
    ASSERT_EQ(root()->hitTest(centreX, centreY), menu);
    load("move_to liste");
    play();
    EXPECT_EQ(player->error, "Zeile 1: Control \"liste\" nicht erreichbar (Mitte " + std::to_string(centreX) + "," +
                                 std::to_string(centreY) + " trifft GuiMenu \"kontext\", offenes Popup)");
}

// The clock is driven by hand here: tick() with chosen times, the engine only dispatching.
class DemoPlayerClockTest : public DemoPlayerTest
{
protected:
    // The first tick already starts the screenplay and runs it up to the first command that has to
    // wait, unless a start gate holds it back. After the call pc may therefore be past 0.
    DemoPlayer& prepare(const std::string& text, double speed)
    {
        DemoPlayer& loaded = load(text, speed);
        // Detached, so that the loop does not tick it with the real clock.
        engine->demoPlayer = nullptr;
        loaded.tick(now);
        return loaded;
    }
    // Ticks every 50 ms, dispatching what the player injects; gives the time from the tick that started
    // command `index` to the one that ended it (or ended the playing).
    Uint32 durationOf(size_t index)
    {
        Uint32 started = now;
        // At most 400 ticks, or 20 seconds of made-up time, so a command that never ends gives a
        // wrong duration instead of a hang.
        for (int i = 0; i < 400 && player->state == DemoPlayer::kPlaying && player->pc <= index; ++i) {
            // Until the command is active its start moves along with the tick about to be made. If
            // prepare() has already started it, as for \"wait 1\" at index 0, the value set before
            // the loop stays, and ten ticks at speed 2 give 500.
            if (player->pc < index || !player->stepActive) {
                started = now + 50;
            }
            // A single tick advances the player's clock by no more than 50 milliseconds, so longer
            // steps would make the measured durations too long.
            now += 50;
            // The next command waits until the injected events have been dispatched, so they are
            // drained before the tick; otherwise the delay would be counted as part of the
            // command.
            while (!engine->injectedEvents.empty() && engine->runTurn()) {
            }
            player->tick(now);
        }
        return now - started;
    }
    Uint32 now = 100000;
};

TEST_F(DemoPlayerClockTest, SpeedShortensWaitsMovesAndClicksButNotTimeOuts)
{
    struct Case
    {
        std::string screenplay;
        double speed;
        size_t command;
        Uint32 milliseconds;
    };
    // The index counts every command, so after mouse_speed the measured move is number 2. For the
    // moves, 100 pixels at 500 per second would take 0.2 s and are raised to 0.5, 750 take 1.5 s,
    // and 2100 would take 4.2 s and are cut to 2, which speed 2 halves to 1. The window wait keeps
    // its full second at speed 4, because it is a time-out.
    const Case cases[] = {
        {"wait 1\nfinish", 2.0, 0, 500},
        {"wait 1\nfinish", 1.0, 0, 1000},
        // Moves without a time last the distance at 500 pixels per second, within 0.5 s and 2 s.
        {"move 0 0 0\nmove 100 0\nfinish", 1.0, 1, 500},
        {"move 0 0 0\nmove 750 0\nfinish", 1.0, 1, 1500},
        {"move 0 0 0\nmove 2100 0\nfinish", 1.0, 1, 2000},
        {"move 0 0 0\nmove 2100 0\nfinish", 2.0, 1, 1000},
        {"mouse_speed 100\nmove 0 0 0\nmove 100 0\nfinish", 1.0, 2, 1000},
        {"move 0 0 0\nmove 10 10 0.3\nfinish", 1.0, 1, 300},
        {"move 20 20\nclick\nfinish", 2.0, 1, 100},
        {"wait_window Nie 1\nfinish", 4.0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenplay + " speed " + std::to_string(c.speed));
        prepare(c.screenplay, c.speed);
        EXPECT_EQ(durationOf(c.command), c.milliseconds);
        // The finish command and a time-out both ask the program to close, which must not carry
        // over into the next row.
        engine->closeRequested = false;
        engine->quitting = false;
    }
}

TEST_F(DemoPlayerClockTest, AStalledFrameAdvancesTheClockBy50Milliseconds)
{
    DemoPlayer& playing = prepare("wait 0.2\nfinish", 1.0);
    // The clock jumps by 10 seconds, far beyond the wait of 0.2, yet only 0.05 of them count, so
    // the first command is still running.
    now += 10000;
    playing.tick(now);
    EXPECT_NEAR(playing.elapsed, 0.05, 1e-9);
    EXPECT_EQ(playing.pc, 0u);
}

TEST_F(DemoPlayerClockTest, ClickHoldsTheButtonThenReleasesIt)
{
    DemoPlayer& playing = prepare("move 50 300 0\nclick right\nwait 1", 2.0);
    // The jump is one motion; the click waits until it has been dispatched.
    ASSERT_EQ(playing.pc, 1u);
    ASSERT_EQ(engine->injectedEvents.size(), 1u);
    EXPECT_EQ(engine->injectedEvents[0].type, Uint32(SDL_MOUSEMOTION));
    // Emptying the queue by hand stands in for the engine dispatching it, which is what the click
    // has been waiting for.
    engine->injectedEvents.clear();
    now += 16;
    playing.tick(now);
    ASSERT_EQ(engine->injectedEvents.size(), 1u);
    EXPECT_EQ(engine->injectedEvents[0].type, Uint32(SDL_MOUSEBUTTONDOWN));
    EXPECT_EQ(engine->injectedEvents[0].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(engine->injectedEvents[0].button.x, 50);
    EXPECT_EQ(engine->injectedEvents[0].button.y, 300);
    // The mask has one bit per button, as in SDL: the right button is number 3, so its bit is 1 <<
    // 2, which is 4.
    EXPECT_EQ(playing.buttons, 4u);
    engine->injectedEvents.clear();
    // At speed 2 the button is held for 100 milliseconds. After 50 nothing may come yet, and the
    // next 50 bring the release.
    now += 50;
    playing.tick(now);
    EXPECT_TRUE(engine->injectedEvents.empty());
    now += 50;
    playing.tick(now);
    ASSERT_EQ(engine->injectedEvents.size(), 1u);
    EXPECT_EQ(engine->injectedEvents[0].type, Uint32(SDL_MOUSEBUTTONUP));
    EXPECT_EQ(playing.buttons, 0u);
}

TEST_F(DemoPlayerClockTest, KeysTextAndWheelBecomeEventsOfTheCurrentWindow)
{
    DemoPlayer& playing = prepare("move 40 60 0\nkey ctrl+shift+F5\ntype \"Grüße\"\nwheel -2\nwait 1", 1.0);
    std::vector<SDL_Event> events;
    // Each round takes the queued events before the next tick, since the player starts no further
    // command while any are left. It ends at the wait, command 4, and the line after the loop
    // picks up the last command's events.
    for (int i = 0; i < 4 && playing.pc < 4; ++i) {
        events.insert(events.end(), engine->injectedEvents.begin(), engine->injectedEvents.end());
        engine->injectedEvents.clear();
        now += 16;
        playing.tick(now);
    }
    events.insert(events.end(), engine->injectedEvents.begin(), engine->injectedEvents.end());
    // One motion, a key press and its release, one text input and one wheel event. Ctrl and Shift
    // appear only as modifiers of F5 and have no key events of their own.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1].type, Uint32(SDL_KEYDOWN));
    EXPECT_EQ(events[1].key.keysym.sym, SDLK_F5);
    EXPECT_EQ(events[1].key.keysym.mod, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(events[1].key.windowID, mainWindow->id);
    EXPECT_EQ(events[2].type, Uint32(SDL_KEYUP));
    EXPECT_EQ(events[3].type, Uint32(SDL_TEXTINPUT));
    EXPECT_STREQ(events[3].text.text, "Grüße");
    EXPECT_EQ(events[4].type, Uint32(SDL_MOUSEWHEEL));
    EXPECT_EQ(events[4].wheel.y, -2);
    EXPECT_EQ(events[4].wheel.mouseX, 40);
    EXPECT_EQ(events[4].wheel.mouseY, 60);
}

TEST_F(DemoPlayerClockTest, StartGateHoldsTheScreenplayBack)
{
    std::filesystem::path gate = folder / "los";
    setenv("GUI_DEMO_START_GATE", gate.c_str(), 1);
    DemoPlayer& waiting = prepare("wait 1", 1.0);
    EXPECT_EQ(waiting.state, DemoPlayer::kWaiting);
    now += 50;
    waiting.tick(now);
    EXPECT_EQ(waiting.state, DemoPlayer::kWaiting);
    // The temporary stream closes at the end of this statement, so the file is there before the
    // next tick looks for it.
    std::ofstream(gate).put('\n');
    now += 50;
    waiting.tick(now);
    EXPECT_EQ(waiting.state, DemoPlayer::kPlaying);
    // The start time is the tick that found the gate open, not the first tick of all, so the time
    // spent waiting does not count as playing.
    EXPECT_EQ(waiting.startTicks, now);
    // The cursor starts in the middle of the main window.
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(mainWindow->sdlWindow.get(), &wx, &wy);
    // The player keeps the cursor in screen coordinates, so the window's position is added to half
    // its size, 320 by 240.
    EXPECT_FLOAT_EQ(waiting.cursorX, float(wx + 320));
    EXPECT_FLOAT_EQ(waiting.cursorY, float(wy + 240));
}

TEST_F(DemoPlayerClockTest, UserInputInterruptsOrIsDropped)
{
    DemoPlayer& playing = prepare("wait 5", 1.0);
    SDL_Event motion = mouseMotion(5, 5);
    // False means that the event is dropped. Mouse motion and the wheel are kept from the program
    // without stopping the screenplay, while window events pass.
    EXPECT_FALSE(playing.filterInput(motion));
    SDL_Event wheelEvent = wheel(5, 5, 1);
    EXPECT_FALSE(playing.filterInput(wheelEvent));
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    EXPECT_TRUE(playing.filterInput(resize));
    EXPECT_EQ(playing.state, DemoPlayer::kPlaying);
    // A key press ends the playing and is itself let through. From then on the motion that was
    // dropped above passes too.
    SDL_Event press = keyDown(SDLK_x);
    EXPECT_TRUE(playing.filterInput(press));
    EXPECT_EQ(playing.state, DemoPlayer::kInterrupted);
    EXPECT_TRUE(logged("Demo durch Benutzereingabe unterbrochen"));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_TRUE(playing.filterInput(motion));
}

// Injected events go first, so a screenplay without pauses would otherwise starve the program of its
// own window events, which then pile up for as long as it plays.
TEST_F(DemoPlayerClockTest, NextCommandWaitsUntilTheProgramHasTakenItsOwnEvents)
{
    DemoPlayer& playing = prepare("key a\nkey b\nwait 1", 1.0);
    ASSERT_EQ(playing.pc, 1u);
    // With the injected events gone, the program's own event pushed next is the only thing that
    // can hold back the second command.
    engine->injectedEvents.clear();
    SDL_Event own{};
    own.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&own), 1);
    now += 16;
    playing.tick(now);
    EXPECT_EQ(playing.pc, 1u);
    EXPECT_TRUE(engine->injectedEvents.empty());
    // SDL's poll sentinel stays behind in the queue; it is no event of the program's.
    const auto ownEventsWaiting = [] {
        // Two ranges leave out the sentinel, which would otherwise keep the answer true and use up
        // all the turns below.
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) ||
               SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT);
    };
    for (int turn = 0; turn < 100 && ownEventsWaiting(); ++turn) {
        engine->runTurn();
    }
    now += 16;
    playing.tick(now);
    EXPECT_EQ(playing.pc, 2u);
    // Once the queue is clear, a single tick runs the command, and both the press and the release
    // of b are queued.
    ASSERT_EQ(engine->injectedEvents.size(), 2u);
    EXPECT_EQ(engine->injectedEvents[0].key.keysym.sym, SDLK_b);
}

TEST_F(DemoPlayerClockTest, ScreenplayWithoutFinishEndsFinishedAndKeepsRunning)
{
    DemoPlayer& playing = prepare("scene Anfang\nwait 0.1", 1.0);
    // Without a scene file the scene shows as a caption in the current window.
    EXPECT_EQ(playing.caption, "Anfang");
    EXPECT_TRUE(logged("Demo-Szene: Anfang"));
    // Used here for its effect rather than its result: it ticks until the wait, command 1, is over
    // and the screenplay has run out.
    durationOf(1);
    EXPECT_EQ(playing.state, DemoPlayer::kFinished);
    // Only a finish command asks the program to close; running out of commands just ends the
    // playing and takes the caption away.
    EXPECT_FALSE(engine->closeRequested);
    EXPECT_TRUE(playing.caption.empty());
}

TEST_F(DemoPlayerClockTest, WindowIdFileHoldsTheX11Id)
{
    std::filesystem::path idFile = folder / "fenster-id";
    setenv("GUI_DEMO_WINDOW_ID_FILE", idFile.c_str(), 1);
    prepare("wait 1", 1.0);
    unsigned long x11Id = 0;
    // A window has an X11 id only when SDL runs on X11. Elsewhere the player must write no file
    // and log the reason; the folder was emptied in SetUp, so a file found here would be from this
    // run.
    if (X11WindowId(mainWindow->sdlWindow.get(), x11Id)) {
        EXPECT_EQ(ReadFile(idFile), std::to_string(x11Id) + "\n");
    } else {
        EXPECT_FALSE(std::filesystem::exists(idFile));
        EXPECT_TRUE(logged("Demo: X11-Fenster-ID nicht verfügbar (" + idFile.string() + ")"));
    }
}

} // namespace
} // namespace zumbra::test
