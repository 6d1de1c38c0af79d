// The popup menu: a column of rows drawn over the window, chosen with the mouse or the keyboard, with
// check marks, right-aligned shortcut texts, underlined mnemonics and cascading submenus. Choosing a
// row never calls application code: the menu posts command 1001 with the row's id.
#pragma once

#include "gui/GuiMenuHooks.h"
#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zumbra {

class GuiMenu;

// Splits a label at its first tab: the text before it is the label, the text after it the shortcut
// text shown right-aligned ("&Neu\tStrg+N"). Without a tab the shortcut is empty.
void splitMenuLabel(const std::string& text, std::string& label, std::string& shortcut);
// The label as shown: "&" marks the next UTF-8 character as the mnemonic and disappears, "&&" shows
// one "&", a lone "&" at the end is dropped. With several marks the last one counts. mnemonicPos is the
// mnemonic's byte offset in the shown text (-1 for none), mnemonicLen its byte length (0 for none).
void stripMnemonic(const std::string& label, std::string& shown, int& mnemonicPos, int& mnemonicLen);

// A label in the label format, taken apart for drawing and for mnemonic keys.
struct MenuLabel
{
    std::string shown;
    std::string shortcut;
    int mnemonicPos = -1;
    int mnemonicLen = 0;
};
MenuLabel ParseMenuLabel(const std::string& text);

// One row of a menu. The application sets name, checkable and checked directly.
struct GuiMenuItem
{
    GuiMenuItem(int id, std::string label, bool opensSubmenu = false, std::function<void(GuiMenu*)> fillSubmenu = {});

    int id = 0;
    std::string label;
    bool opensSubmenu = false;
    // Called with a newly made submenu to fill it; may be empty.
    std::function<void(GuiMenu*)> fillSubmenu;
    // The name by which screenplays find the row.
    std::string name;
    bool checkable = false;
    bool checked = false;
};

class GuiMenu : public GuiObject, public GuiPopupHooks
{
public:
    // The object colour is the background (the application uses opaque white); the width given is a
    // minimum that grows to fit the rows.
    GuiMenu(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, const std::string& title,
            TTF_Font* font);

    // Opens the menu as a context menu at the window point (x, y), flipped to the left of or above
    // the point where it would leave the window. Nothing without a window.
    void popup(GuiWindow* window, int px, int py);
    // The width the rows need; a menu without font keeps its width, one without rows is 16 wide.
    int preferredWidth() const;
    // Grows the width to the preferred width and returns it.
    int fitWidth();
    int rowHeight() const;
    // The width of the check-mark column (18 when any row is checkable).
    int checkColumn() const;

    bool findDemoItem(const std::string& item, SDL_Rect* rect) override;
    bool usesRenderCache() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void mouseLeft() override;
    bool isPersistentPopup() const override { return persistent; }

    std::string title;
    TTF_Font* font = nullptr;
    // Rows in order; an empty entry is a blank row. The application fills and changes the list itself.
    std::vector<std::unique_ptr<GuiMenuItem>> items;
    int hoverRow = -1;
    // Menus of the menu bar: closing only takes them out of the window; the application keeps them.
    bool persistent = false;
    GuiMenu* parentMenu = nullptr;
    bool hangsFromBar = false;

private:
    int rowCount() const { return int(items.size()); }
    void fitHeight() { height = rowHeight() * rowCount(); }
    // Closes every popup of the window and marks the menu bar's menu closed.
    void close();
    // Closes the popups and posts command 1001 for the row.
    void choose(int row);
    void openSubmenu(int row, bool fromKeyboard);
    void handleKey(const SDL_Keysym& key);
    bool chooseByMnemonic(SDL_Keycode key);
    void moveHighlight(int row);
    void drawRow(SDL_Renderer* renderer, int index);
};

// Underlines the mnemonic of a shown text drawn at (textX, textY) with the given height.
void DrawMnemonic(SDL_Renderer* renderer, TTF_Font* font, const MenuLabel& label, int textX, int textY, int textHeight);

} // namespace zumbra
