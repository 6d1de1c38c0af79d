// The main window fixture.
#include "MainWindowFixture.h"

#include "gui/RealInputFilter.h"
#include "gui/GuiWindow.h"

#include <cstdlib>
#include <mutex>

namespace tovix::test {
namespace {

zumbra::test::RealInputFilter realInput;
std::vector<std::string>* collectedLog = nullptr;
// The network server's threads log too.
std::mutex collectedLogLock;

void CollectLog(void*, int, SDL_LogPriority, const char* message)
{
    std::lock_guard<std::mutex> lock(collectedLogLock);
    if (collectedLog) {
        collectedLog->push_back(message);
    }
}

} // namespace

void MainWindowTest::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    setenv("WINEUSERNAME", "tovix-test", 1);
    setenv("USERNAME", "Testperson", 1);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = std::filesystem::path(TOVIX_BUILD_DIR) / "test-mainwindow" / (std::string(info->test_suite_name()) + "." + info->name());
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

void MainWindowTest::TearDown()
{
    window.reset();
    std::lock_guard<std::mutex> lock(collectedLogLock);
    collectedLog = nullptr;
    SDL_LogSetOutputFunction(nullptr, nullptr);
    std::filesystem::current_path(previousDirectory);
}

std::string MainWindowTest::folder(const std::string& name) const
{
    return name.empty() ? root.string() : (root / name).string();
}

void MainWindowTest::pump(int extra)
{
    while (!window->injectedEvents.empty() && window->runTurn()) {
    }
    for (int i = 0; i < extra && window->runTurn(); ++i) {
    }
}

void MainWindowTest::inject(const SDL_Event& event)
{
    window->injectedEvents.push_back(event);
}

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
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = (target ? target : mainWindow())->id;
    event.motion.x = x;
    event.motion.y = y;
    inject(event);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = (target ? target : mainWindow())->id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    inject(event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    inject(event);
    pump();
}

void MainWindowTest::clickNamed(const std::string& name, zumbra::AppWindow* target)
{
    zumbra::AppWindow* in = target ? target : mainWindow();
    zumbra::GuiObject* found = in->root->findByName(name);
    SDL_Rect rect = found ? found->rect() : SDL_Rect{};
    ASSERT_TRUE(found || in->root->findDemoTarget(name, &found, &rect)) << name;
    click(rect.x + rect.w / 2, rect.y + rect.h / 2, in);
}

void MainWindowTest::chooseMenu(const std::string& menu, const std::string& row)
{
    clickNamed(menu);
    clickNamed(row);
}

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

zumbra::GuiObject* MainWindowTest::named(const std::string& name, zumbra::AppWindow* target) const
{
    zumbra::AppWindow* in = target ? target : mainWindow();
    return in && in->root ? in->root->findByName(name) : nullptr;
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

} // namespace tovix::test
