// The menus and tools of the main window and of a document window as data: every row with its command
// id, label (mnemonic after "&", shown shortcut after a tab) and the name by which screenplays and tests
// find it. The builders turn these tables into widgets; nothing else decides what a menu holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MenuRow
{
    std::uint16_t id;
    const char* label;
    const char* name;
};

struct MenuSpec
{
    const char* barTitle;
    const char* title;
    const char* name;
    int width;
    std::vector<MenuRow> rows;
};

struct ToolSpec
{
    // 0 is a separator.
    std::uint16_t id;
    const char* label;
    const char* tooltip;
    const char* name;
};

// The six menus of the main window's bar, in bar order.
const std::vector<MenuSpec>& MainMenus();
// The three tools and the separator of the main window's tool bar.
const std::vector<ToolSpec>& MainTools();
// The four menus of a document window's bar.
const std::vector<MenuSpec>& DocumentMenus();
// The menu row's label without mnemonic marker and shortcut ("Ö&ffnen ..." -> "Öffnen ..."); the name
// of the command in messages. Empty for an id that no menu or tool offers.
std::string CommandLabel(std::uint16_t id);
