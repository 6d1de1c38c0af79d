// The real main window in the test process: on the test's X display (or SDL's offscreen driver when
// there is none) with the software renderer, the real mouse and keyboard kept out, every log line
// collected, and helpers that inject events and run the loop until they have been handled.
#pragma once

#include "mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tovix::test {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh folder under the build folder for this test's files.
    std::string folder(const std::string& name = std::string()) const;

    // Runs loop turns until the injected events are handled, then `extra` more.
    void pump(int extra = 2);
    void inject(const SDL_Event& event);
    void key(SDL_Keycode key, Uint16 modifiers = KMOD_NONE, zumbra::AppWindow* window = nullptr);
    void click(int x, int y, zumbra::AppWindow* window = nullptr);
    // Clicks the centre of what a screenplay would find under this name in the window.
    void clickNamed(const std::string& name, zumbra::AppWindow* window = nullptr);
    // Opens the menu of the bar and chooses the named row, as a user does with the mouse.
    void chooseMenu(const std::string& menu, const std::string& row);
    // Makes the navigation row of the node current as a click does, and lets the window follow it.
    void showNode(int id);
    // The window manager's close button on the window.
    void closeByWindowManager(zumbra::AppWindow* window);

    zumbra::AppWindow* mainWindow() const { return zumbra::GuiEngine::mainWindow; }
    zumbra::AppWindow* windowTitled(const std::string& title) const;
    zumbra::GuiObject* named(const std::string& name, zumbra::AppWindow* window = nullptr) const;
    bool logged(const std::string& line) const;

    std::unique_ptr<MainWindow> window;
    std::vector<std::string> logLines;

private:
    std::filesystem::path root;
    std::filesystem::path previousDirectory;
};

} // namespace tovix::test
