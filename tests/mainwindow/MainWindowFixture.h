// The real main window in the test process: on the test's X display (or SDL's offscreen driver when
// there is none) with the software renderer, the real mouse and keyboard kept out, every log line
// collected, and helpers that inject events and run the loop until they have been handled.
#pragma once

#include "core/Identity.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zumbra {
class GuiTreeListCtrl;
}

namespace tovix::test {

// Adds documents to a fixture base and notes their ids by title.
struct FixtureDocuments
{
    KnowledgeBase& kb;
    std::map<std::string, std::string>& ids;

    // Makes a document with the title, filled in by `fill`; a test failure when the base refuses it.
    void operator()(const std::string& title, const std::function<void(KbdDocument&)>& fill) const;
};

class MainWindowTest : public ::testing::Test
{
public:
    // Empties `folder` and makes "default.id" (the ID "Testperson", into `me`) and the database file
    // `fileName` named `name` in it; null with a test failure when either cannot be made.
    static std::unique_ptr<KnowledgeBase> CreateFixtureBase(const std::filesystem::path& folder,
                                                            const std::string& fileName, const std::string& name,
                                                            Identity& me);
    // The folder of a fixture that a test suite builds once per process, below the build folder: of its
    // own in each process, because ctest runs the tests of a suite side by side, each in a process of
    // its own, and removed when the process ends.
    static std::filesystem::path SuiteFolder(const std::string& name);
    // The stored definition of a design element (a form or a view) named `name`; `rest` holds its
    // other members as JSON text.
    static std::string DesignDefinition(const std::string& name, const std::string& rest);

protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh folder under the build folder for this test's files.
    std::string folder(const std::string& name = std::string()) const;

    // Runs loop turns until the injected events are handled, then `extra` more.
    void pump(int extra = 2);
    // Runs frames until the condition holds or `seconds` passed, sleeping a little in between for what
    // happens on other threads, in other processes or on the window's own timers.
    bool pumpUntil(const std::function<bool()>& condition, int seconds = 30);
    void inject(const SDL_Event& event);
    void key(SDL_Keycode key, Uint16 modifiers = KMOD_NONE, zumbra::AppWindow* window = nullptr);
    // Text as the keyboard gives it to the window's focus (at most 31 bytes), with the loop run after it.
    void typeText(const std::string& text, zumbra::AppWindow* window = nullptr);
    void click(int x, int y, zumbra::AppWindow* window = nullptr);
    void rightClick(int x, int y, zumbra::AppWindow* window = nullptr);
    // The middle of a row of a tree list of the main window, in window coordinates; the row must be
    // scrolled into view.
    SDL_Point rowPoint(zumbra::GuiTreeListCtrl* control, int index) const;
    // A left button pressed, released or held in a motion at the point of the main window, with the loop
    // run after it.
    void mouse(Uint32 type, SDL_Point at);
    // The item names of the window's open context menu; empty without one.
    std::vector<std::string> menuItems(const std::string& menuName, zumbra::AppWindow* window = nullptr) const;
    // Clicks the centre of what a screenplay would find under this name in the window.
    void clickNamed(const std::string& name, zumbra::AppWindow* window = nullptr);
    // Opens the menu of the bar and chooses the named row, as a user does with the mouse.
    void chooseMenu(const std::string& menu, const std::string& row);
    // Runs frames until the open password prompt derives no key any more (that runs on a thread of
    // its own after OK); at once without such a prompt.
    void awaitPasswordWork();
    // Types the text into the input field of the awaited dialog and presses Enter there.
    void answerInput(const std::string& text);
    // The name of what has the focus in the window (the main window by default); "(keine)" for nothing.
    std::string focusName(zumbra::AppWindow* window = nullptr) const;
    // Makes the navigation row of the node current as a click does, and lets the window follow it.
    void showNode(int id);
    void showNode(NavNode node) { showNode(NodeId(node)); }
    // Writes settings naming the database file in the test folder as the last one, with the ID beside
    // it, and starts the window on them.
    void openLastDatabase(const std::string& fileName);
    // Makes an empty database of the current ID in the test folder and switches the window to it.
    void openNewBase(const std::string& fileName, const std::string& name);
    // Deletes the database of that name through Datenbank → Löschen ..., answering the chooser and the
    // question as a user does.
    void deleteDatabaseByMenu(const std::string& name);
    // Makes a document with the title in the open database and opens its window with the focus in its
    // editor; nullptr (and a failure) when that does not work.
    MainWindow::OpenDocument* openNewDocument(const std::string& title);
    // Settings in the test folder that make it the database folder, and the ID beside them, as on a
    // first start there.
    void startInFolder();
    // The window manager's close button on the window.
    void closeByWindowManager(zumbra::AppWindow* window);

    zumbra::AppWindow* mainWindow() const { return zumbra::GuiEngine::mainWindow; }
    zumbra::AppWindow* windowTitled(const std::string& title) const;
    // The window of the dialog the main window awaits; null while it awaits none.
    zumbra::AppWindow* dialogWindow() const;
    zumbra::GuiObject* named(const std::string& name, zumbra::AppWindow* window = nullptr) const;
    bool logged(const std::string& line) const;
    // How many log lines so far begin with the text.
    std::size_t countLogged(std::string_view start) const;
    // Draws the whole window afresh over the background colour and writes it to screenshots/<fileName>
    // in the build folder, for a person to look at; the path written, empty on failure.
    std::string saveScreenshot(zumbra::AppWindow* window, SDL_Color background, const std::string& fileName);
    // The same for the main window over its own grey.
    std::string saveScreenshot(const std::string& fileName);

    std::unique_ptr<MainWindow> window;
    std::vector<std::string> logLines;

private:
    // Moves the mouse there and presses and releases the button, without running the loop.
    void press(int x, int y, Uint8 button, zumbra::AppWindow* window);

    std::filesystem::path root;
    std::filesystem::path previousDirectory;
};

} // namespace tovix::test
