// What a window needs of menus without knowing the menu classes: the menu bar switches between its
// menus while one is open, and menu-bar menus survive being closed as popups. The menu classes
// derive from these next to GuiObject; the window finds them by dynamic_cast.
#pragma once

#include <cstddef>

namespace zumbra {

class GuiMenuBarHooks
{
public:
    virtual ~GuiMenuBarHooks() = default;
    // Index of the open menu, -1 for none.
    virtual int openMenuIndex() const = 0;
    // Marks no menu as open and invalidates the bar.
    virtual void resetOpenMenu() = 0;
    // The title under the window point, -1 for none.
    virtual int titleAt(int x, int y) = 0;
    // Opens that title's menu below the bar; false when it cannot.
    virtual bool openMenu(size_t index) = 0;
    // Opens the menu whose title underlines the key's letter, with its first row highlighted for the
    // keyboard; false when no title has that letter.
    virtual bool openMenuByMnemonic(int key) = 0;
    // Opens the first menu of the bar with its first row highlighted (F10); false without menus.
    virtual bool openFirstMenu() = 0;
};

class GuiPopupHooks
{
public:
    virtual ~GuiPopupHooks() = default;
    // True for a popup that its owner keeps (a menu of the menu bar): closing it only takes it out of
    // the window instead of deleting it.
    virtual bool isPersistentPopup() const = 0;
};

} // namespace zumbra
