// Helpers for the tests of the text entry, menus, lists and standard dialogs: typing through SDL text
// input, mouse drags and double clicks as SDL reports them, running the loop for a while, and
// screenshots of a window written as PNG files under the build folder.
#pragma once

#include "gui/GuiTestFixture.h"

#include <string>

namespace zumbra::test {

class WidgetTest : public GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One SDL_TEXTINPUT event with the UTF-8 text, as a keyboard layout delivers it.
    void typeText(const std::string& utf8, AppWindow* window = nullptr);
    // Motion with the left button held.
    void drag(int x, int y, AppWindow* window = nullptr);
    // A press and release that SDL counts as the second click of a double click.
    void doubleClick(int x, int y, Uint8 button = SDL_BUTTON_LEFT, AppWindow* window = nullptr);
    // The system clipboard's text; empty when there is none.
    static std::string clipboardText();
    // Runs loop turns until at least the given time has passed.
    void pumpFor(Uint32 milliseconds);
    // The commands 9999 received so far, as their results.
    std::vector<int> dialogResults() const;
    // Draws the window afresh and reads it back as ARGB8888; null when that fails. The caller frees it.
    SDL_Surface* drawnPixels(AppWindow* window);
    // The colour of one pixel of such a surface.
    static SDL_Color pixelAt(SDL_Surface* surface, int x, int y);
    // Draws the window and writes it to TOVIX_BUILD_DIR/screenshots/<name>.png; false when it fails.
    bool writeScreenshot(AppWindow* window, const std::string& name);
    // The AppWindow whose root is the given dialog.
    AppWindow* windowOf(const GuiWindow* root) const;

private:
    std::string previousLanguage;
};

} // namespace zumbra::test
