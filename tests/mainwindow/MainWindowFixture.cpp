// The main window fixture.
#include "MainWindowFixture.h"

#include "gui/GuiDialog.h"
#include "gui/GuiMenu.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/RealInputFilter.h"
#include "mainwindow/PasswordDialog.h"
#include "model/Json.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace tovix::test {
namespace {

// One filter serves every test in the process. SetUp hands its address to each window as
// demoPlayer, so it has static storage and outlives them.
zumbra::test::RealInputFilter realInput;
// Points at the running test's logLines from SetUp to TearDown and is null otherwise. SDL's log
// callback is a plain function, so it finds the test through this pointer.
std::vector<std::string>* collectedLog = nullptr;
// The network server's threads log too.
std::mutex collectedLogLock;

// Runs on whichever thread logs. The lock keeps push_back from moving the vector while logged or
// countLogged walks it, and lines that arrive with no test collecting are dropped.
void CollectLog(void*, int, SDL_LogPriority, const char* message)
{
    std::lock_guard<std::mutex> lock(collectedLogLock);
    if (collectedLog) {
        collectedLog->push_back(message);
    }
}

} // namespace

// The order matters: the environment is set before the window is built, the test's folder is
// emptied before anything can write to it, and the log is hooked up early enough to catch what the
// window's constructor logs.
void MainWindowTest::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none. The last argument 1 makes setenv replace a driver that is
    // already set.
    if (!display || !*display) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    setenv("WINEUSERNAME", "tovix-test", 1);
    setenv("USERNAME", "Testperson", 1);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = std::filesystem::path(TOVIX_BUILD_DIR) / "test-mainwindow" /
           (std::string(info->test_suite_name()) + "." + info->name());
    // Emptied at the start and not in TearDown, so the files of a finished test stay on disk until
    // its next run.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // The program finds its fonts relative to its folder, which the start makes the working directory.
    previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(TOVIX_BUILD_DIR);
    collectedLog = &logLines;
    SDL_LogSetOutputFunction(CollectLog, nullptr);
    window = std::make_unique<MainWindow>();
    window->framesPerSecond = 1000;
    window->demoPlayer = &realInput;
    pump(5);
}

// The window goes first, while its last messages still have a collector and the working directory
// is still the build folder.
void MainWindowTest::TearDown()
{
    window.reset();
    // Waits for a callback that is just adding a line, so that none writes to logLines once the
    // pointer is cleared.
    std::lock_guard<std::mutex> lock(collectedLogLock);
    collectedLog = nullptr;
    SDL_LogSetOutputFunction(nullptr, nullptr);
    std::filesystem::current_path(previousDirectory);
}

// An empty name gives the test's folder itself, without a trailing separator.
std::string MainWindowTest::folder(const std::string& name) const
{
    return name.empty() ? root.string() : (root / name).string();
}

// Runs turns until the queue is empty, including events that a turn adds, then `extra` more for
// effects that follow without input. Each loop ends early when runTurn returns false.
void MainWindowTest::pump(int extra)
{
    while (!window->injectedEvents.empty() && window->runTurn()) {
    }
    for (int i = 0; i < extra && window->runTurn(); ++i) {
    }
}

// The condition is tested before the clock, so one that already holds succeeds even with 0
// seconds. The deadline is looked at only between turns, so a long turn can overrun it.
bool MainWindowTest::pumpUntil(const std::function<bool()>& condition, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        pump(1);
        // Leaves time for worker threads and limits the loop to about 100 checks a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pump();
    return true;
}

// Only queues the event; it is handled in the next pump. That lets press and key line up several
// events that are then worked off in order.
void MainWindowTest::inject(const SDL_Event& event)
{
    window->injectedEvents.push_back(event);
}

// Press and release are both queued before the pump, so the key is up again when this returns. A
// null target means the main window, as in the other helpers that fall back to it.
void MainWindowTest::key(SDL_Keycode keyCode, Uint16 modifiers, zumbra::AppWindow* target)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = (target ? target : mainWindow())->id;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = keyCode;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(keyCode);
    event.key.keysym.mod = modifiers;
    inject(event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    inject(event);
    pump();
}

void MainWindowTest::click(int x, int y, zumbra::AppWindow* target)
{
    press(x, y, SDL_BUTTON_LEFT, target);
    pump();
}

void MainWindowTest::rightClick(int x, int y, zumbra::AppWindow* target)
{
    press(x, y, SDL_BUTTON_RIGHT, target);
    pump(3);
}

// Empty when the name is not found or belongs to something other than a menu, since dynamic_cast
// gives null in both cases.
std::vector<std::string> MainWindowTest::menuItems(const std::string& menuName, zumbra::AppWindow* target) const
{
    std::vector<std::string> names;
    if (auto* menu = dynamic_cast<zumbra::GuiMenu*>(named(menuName, target))) {
        for (const auto& item : menu->items) {
            names.push_back(item->name);
        }
    }
    return names;
}

// Queues movement, press and release without running a turn; click and rightClick do the pumping.
// The movement comes first so that the pointer is already at the spot when the button goes down.
void MainWindowTest::press(int x, int y, Uint8 button, zumbra::AppWindow* target)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = (target ? target : mainWindow())->id;
    event.motion.x = x;
    event.motion.y = y;
    inject(event);
    // SDL_Event is a union, so it is cleared to keep the motion's values from showing through in
    // the button fields.
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = (target ? target : mainWindow())->id;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    inject(event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    inject(event);
}

// Clicks the middle: a rect at x 100 with width 40 is hit at 120. A failed assertion leaves only
// this function, so the calling test goes on unless it checks for the failure.
void MainWindowTest::clickNamed(const std::string& name, zumbra::AppWindow* target)
{
    zumbra::AppWindow* in = target ? target : mainWindow();
    zumbra::GuiObject* found = in->root->findByName(name);
    SDL_Rect rect = found ? found->rect() : SDL_Rect{};
    // Asked only when no object has the name. It fills in the rect itself, for targets that are
    // not found as objects of their own.
    ASSERT_TRUE(found || in->root->findDemoTarget(name, &found, &rect)) << name;
    click(rect.x + rect.w / 2, rect.y + rect.h / 2, in);
}

// The first click pumps before it returns, so the menu has reacted by the time the row is looked
// up.
void MainWindowTest::chooseMenu(const std::string& menu, const std::string& row)
{
    clickNamed(menu);
    clickNamed(row);
}

void MainWindowTest::awaitPasswordWork()
{
    // Reads modalDialog anew at each check, because a turn may close or replace the dialog. No
    // dialog, or one of another kind, counts as finished.
    EXPECT_TRUE(pumpUntil([this] {
        const auto* prompt = dynamic_cast<const PasswordDialog*>(window->modalDialog);
        return !prompt || !prompt->isWorking();
    }));
}

void MainWindowTest::typeText(const std::string& text, zumbra::AppWindow* target)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = (target ? target : mainWindow())->id;
    // SDL's field holds 32 bytes. Copying at most 31 leaves the final zero from the
    // initialisation, so a single call carries no more than 31 bytes of UTF-8.
    std::strncpy(event.text.text, text.c_str(), sizeof(event.text.text) - 1);
    inject(event);
    pump();
}

// Gives the vertical middle of the item's row in window coordinates. With the control at y 100, a
// header of 20, rows of 16 and no scrolling, row 3 lies at 100 + 20 + 48 + 8 = 176.
SDL_Point MainWindowTest::rowPoint(zumbra::GuiTreeListCtrl* control, int index) const
{
    const int row = control->rowOfItem(index);
    // An item's index and its row can differ, so the row is asked for; a negative one fails the
    // test.
    EXPECT_GE(row, 0) << index;
    EXPECT_LT((row + 1) * control->rowHeightPixels() - control->scrollOffsetY(),
              control->height - control->headerHeight())
        << "row " << index << " is out of view";
    return {control->x + 80, control->y + control->headerHeight() + row * control->rowHeightPixels() -
                                 control->scrollOffsetY() + control->rowHeightPixels() / 2};
}

// One step of a drag: a test sends button down, motions and button up in separate calls, and each
// is handled before the next.
void MainWindowTest::mouse(Uint32 type, SDL_Point at)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = mainWindow()->id;
        event.motion.x = at.x;
        event.motion.y = at.y;
        // Marks the left button as held, which makes this movement part of a drag, unlike the
        // plain one in press.
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.windowID = mainWindow()->id;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = at.x;
        event.button.y = at.y;
    }
    inject(event);
    pump();
}

void MainWindowTest::answerInput(const std::string& text)
{
    zumbra::AppWindow* dialog = dialogWindow();
    ASSERT_NE(dialog, nullptr);
    // Sets the text directly instead of typing it, so its length is not bound by typeText's limit.
    // The cast is unchecked: the dialog must have a GuiTextCtrl named "input".
    static_cast<zumbra::GuiTextCtrl*>(named("input", dialog))->setText(text);
    key(SDLK_RETURN, KMOD_NONE, dialog);
    // The dialog's window closes and the focus comes back, which closes any popup.
    pump(5);
}

std::string MainWindowTest::focusName(zumbra::AppWindow* target) const
{
    zumbra::AppWindow* in = target ? target : mainWindow();
    zumbra::GuiObject* focus = in && in->root ? in->root->focus : nullptr;
    return focus ? focus->name : "(keine)";
}

void MainWindowTest::openLastDatabase(const std::string& fileName)
{
    const std::string settings = folder("tovix.ini");
    // The temporary stream is destroyed at the end of the statement, so the file is complete on
    // disk before loadSettings reads it.
    std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=" << fileName << "\n";
    window->loadSettings(settings);
    window->loadIdentity(window->identityFilePath());
    window->openStartDatabase("", true);
    pump(3);
    ASSERT_NE(window->database(), nullptr);
}

// Returns null after recording a failure, so callers must check. The window keeps ownership of the
// returned document.
MainWindow::OpenDocument* MainWindowTest::openNewDocument(const std::string& title)
{
    KbdDocument document;
    document.title = title;
    std::string id;
    std::string error;
    if (!window->database()->createDocument(document, id, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    // Made behind the window's back, so the list shows it only once told, as after a change of its own.
    window->refreshList();
    window->openDocument(id);
    pump();
    if (window->openDocuments().empty()) {
        ADD_FAILURE() << "kein Dokumentfenster geöffnet";
        return nullptr;
    }
    // The document opened last is expected at the end of the list.
    MainWindow::OpenDocument* opened = window->openDocuments().back().get();
    opened->window->root->setFocus(opened->editor);
    return opened;
}

void MainWindowTest::openNewBase(const std::string& fileName, const std::string& name)
{
    std::string error;
    auto created = KnowledgeBase::create(folder(fileName), name, window->currentIdentity(), error);
    ASSERT_NE(created, nullptr) << error;
    // Closes the test's own handle first, so that the window opens the file with no second user in
    // this process.
    created.reset();
    window->openStartDatabase(folder(fileName), false);
    pump(3);
    ASSERT_NE(window->database(), nullptr);
    ASSERT_EQ(window->database()->name(), name);
}

// Walks through both dialogs, checking the kind of each before answering it. Whether the base is
// really gone is left to the caller.
void MainWindowTest::deleteDatabaseByMenu(const std::string& name)
{
    chooseMenu("database", "database_delete");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ChooseDatabaseToDelete);
    // Stops before "ok" if the name cannot be chosen, so that no other base is deleted in its
    // place.
    ASSERT_TRUE(named("kbs", dialogWindow())->setValueText(name));
    clickNamed("ok", dialogWindow());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ConfirmDeleteDatabase);
    clickNamed("yes", dialogWindow());
}

void MainWindowTest::showNode(int id)
{
    auto* tree = static_cast<zumbra::GuiTreeListCtrl*>(named("navigation"));
    int index = -1;
    // The index stays -1 until an id matches, and the match ends the loop: with ids 7, 9, 12 and 9
    // wanted, it stops with index 1.
    for (int i = 0; i < tree->itemCount() && index < 0; ++i) {
        index = tree->item(i)->id == id ? i : -1;
    }
    ASSERT_GE(index, 0) << id;
    tree->select(index, false);
    // A queued event makes pump run at least one turn, after which the window must have taken over
    // the selection.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = mainWindow()->id;
    motion.motion.x = 3;
    motion.motion.y = 3;
    inject(motion);
    pump();
    ASSERT_EQ(window->currentNode(), id);
}

// Takes the same event path as the close button of a real window. The target must not be null here
// and may no longer exist afterwards.
void MainWindowTest::closeByWindowManager(zumbra::AppWindow* target)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = target->id;
    inject(event);
    pump(1);
}

zumbra::AppWindow* MainWindowTest::windowTitled(const std::string& title) const
{
    for (zumbra::AppWindow* each : zumbra::GuiEngine::windows) {
        if (each->title == title) {
            return each;
        }
    }
    return nullptr;
}

// Null when the window, its root or the name is missing. A null target searches the main window,
// so passing dialogWindow() while no dialog is open looks there instead.
zumbra::GuiObject* MainWindowTest::named(const std::string& name, zumbra::AppWindow* target) const
{
    zumbra::AppWindow* in = target ? target : mainWindow();
    return in && in->root ? in->root->findByName(name) : nullptr;
}

// Counts lines by their beginning, while logged wants the whole line to match. Both take the lock
// because other threads may be adding lines.
std::size_t MainWindowTest::countLogged(std::string_view start) const
{
    std::lock_guard<std::mutex> lock(collectedLogLock);
    return std::size_t(std::count_if(logLines.begin(), logLines.end(),
                                     [start](const std::string& each) { return each.starts_with(start); }));
}

bool MainWindowTest::logged(const std::string& line) const
{
    std::lock_guard<std::mutex> lock(collectedLogLock);
    for (const std::string& each : logLines) {
        if (each == line) {
            return true;
        }
    }
    return false;
}

// Only names the folder and notes it for removal; creating it is up to the caller. The process id
// keeps test programs running side by side apart: "base" in process 4711 becomes "base-4711".
std::filesystem::path MainWindowTest::SuiteFolder(const std::string& name)
{
    struct Folders
    {
        std::set<std::filesystem::path> made;
        ~Folders()
        {
            for (const std::filesystem::path& folder : made) {
                std::error_code ignored;
                // The overload with an error code reports a failed removal without throwing, which
                // a destructor must not do.
                std::filesystem::remove_all(folder, ignored);
            }
        }
    };
    // Built on the first call and destroyed at normal program exit, so the folders last across all
    // tests of a suite.
    static Folders folders;
    std::filesystem::path folder =
        std::filesystem::path(TOVIX_BUILD_DIR) / "test-files" / (name + "-" + std::to_string(getpid()));
    folders.made.insert(folder);
    return folder;
}

// Starts from an emptied folder, so anything an earlier call left there is lost. The identity
// comes first because the base is created with it; it is also handed back through `me`. Null means
// a failure has been recorded.
std::unique_ptr<KnowledgeBase> MainWindowTest::CreateFixtureBase(const std::filesystem::path& folder,
                                                                 const std::string& fileName, const std::string& name,
                                                                 Identity& me)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string error;
    bool created = false;
    if (!Identity::loadOrCreate((folder / "default.id").string(), "Testperson", me, created, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto kb = KnowledgeBase::create((folder / fileName).string(), name, me, error);
    EXPECT_NE(kb, nullptr) << error;
    return kb;
}

void FixtureDocuments::operator()(const std::string& title, const std::function<void(KbdDocument&)>& fill) const
{
    KbdDocument document;
    document.title = title;
    // Runs after the title is set, so it may change it; the id is still stored under the title
    // passed in. A repeated title keeps the later id.
    fill(document);
    std::string id;
    std::string error;
    ASSERT_TRUE(kb.createDocument(document, id, error)) << title << ": " << error;
    ids[title] = id;
}

std::string MainWindowTest::DesignDefinition(const std::string& name, const std::string& rest)
{
    // dump() adds the quotes and escapes the name, but `rest` goes in as it is: it must be at
    // least one complete member without outer braces. Blau with "x": 2 gives {"version": 1,
    // "name": "Blau", "x": 2}.
    return "{\"version\": 1, \"name\": " + json(name).dump() + ", " + rest + "}";
}

// Like openLastDatabase, but names no last base and opens none.
void MainWindowTest::startInFolder()
{
    std::ofstream(folder("tovix.ini")) << "[KnowledgeBase]\nFolder=.\n";
    window->loadSettings(folder("tovix.ini"));
    window->loadIdentity(window->identityFilePath());
}

zumbra::AppWindow* MainWindowTest::dialogWindow() const
{
    return window->activeDialog() ? window->activeDialog()->appWindow : nullptr;
}

std::string MainWindowTest::saveScreenshot(const std::string& fileName)
{
    return saveScreenshot(mainWindow(), SDL_Color{212, 208, 200, 255}, fileName);
}

// Draws the window afresh outside its normal turns and reads the pixels back without presenting
// them. An empty result means that the surface, the reading or the saving failed.
std::string MainWindowTest::saveScreenshot(zumbra::AppWindow* target, SDL_Color background, const std::string& fileName)
{
    SDL_Renderer* renderer = target->renderer.get();
    zumbra::GuiEngine::requestRedraw();
    // Marks the direct children as changed, so that they paint again on the cleared background.
    for (const auto& child : target->root->children) {
        child->dirty = true;
    }
    SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, 255);
    SDL_RenderClear(renderer);
    target->root->draw(renderer);
    // Uses the same pixel format as the read below, so the renderer's rows fit the surface's
    // pitch.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, target->width, target->height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return std::string();
    }
    const bool read =
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    std::filesystem::create_directories(std::filesystem::path(TOVIX_BUILD_DIR) / "screenshots");
    const std::string path = std::string(TOVIX_BUILD_DIR) + "/screenshots/" + fileName;
    // After a failed read nothing is saved, so no picture with undefined content is written.
    const bool saved = read && IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved ? path : std::string();
}

} // namespace tovix::test
