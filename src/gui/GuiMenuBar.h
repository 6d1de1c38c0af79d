// The row of menu titles at the top of a window. Clicking a title opens its menu hanging from the bar;
// while one is open, pointing at another title or pressing Left or Right in the menu moves to the
// neighbouring menu. The bar does not own its menus: the application keeps them for the window's life.
#pragma once

#include "gui/GuiMenu.h"

#include <string>
#include <vector>

namespace zumbra {

class GuiMenuBar : public GuiObject, public GuiMenuBarHooks
{
public:
    struct Entry
    {
        // Label format with mnemonic ("&Datei").
        std::string title;
        GuiMenu* menu = nullptr;
        // The title cell, measured from the window's left edge; set by layout.
        int x = 0;
        int width = 0;
    };

    // Made at (0, 0), 100 × 25; layout stretches it to its window's width.
    GuiMenuBar(GuiObject* parent, int id, SDL_Color colour, const std::string& text, TTF_Font* font);

    void addMenu(const std::string& title, GuiMenu* menu);
    // Opens the entry's menu below its title; false for an index out of range, without window or menu.
    bool openMenu(size_t index) override;
    // Opens the first entry whose title equals the text exactly (mnemonic markers included).
    bool openMenuByTitle(const std::string& title);
    bool openMenuByMnemonic(int key) override;
    bool openFirstMenu() override;
    bool openNextMenu();
    bool openPreviousMenu();
    int titleAt(int px, int py) override;
    int openMenuIndex() const override { return openIndex; }
    void resetOpenMenu() override;

    // The title whose menu bears the object name, with the title cell's rectangle.
    bool findDemoItem(const std::string& item, SDL_Rect* rect) override;
    bool usesRenderCache() const override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void layout() override;

    std::vector<Entry> entries;
    std::string text;
    TTF_Font* font = nullptr;
    int openIndex = -1;

private:
    // An opened menu led by the keyboard starts on its first row.
    static void highlightFirstRow(GuiMenu& menu);
};

} // namespace zumbra
