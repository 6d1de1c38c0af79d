// The menu bars and the tool bar, built from the menu tables. Menu rows never call application code:
// a chosen row posts command 1001 with its id, which the command switch carries out.
// State: owns shell; reads display.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiMenuBar.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainMenus.h"

using namespace zumbra;

namespace {

// Builds the bar in the window's root; the menus go to `owned`, which must outlive the window's use
// of them.
GuiMenuBar* BuildMenuBar(GuiWindow* root, const std::vector<MenuSpec>& specs,
                         std::vector<std::unique_ptr<GuiMenu>>& owned)
{
    auto* bar = new GuiMenuBar(nullptr, -1, kBarGrey, "MenuBar", GuiEngine::uiFont);
    root->add(bar);
    for (const MenuSpec& spec : specs) {
        auto menu = std::make_unique<GuiMenu>(nullptr, -1, 0, 0, spec.width, 0, SDL_Color{255, 255, 255, 255},
                                              spec.title, GuiEngine::uiFont);
        menu->name = spec.name;
        for (const MenuRow& row : spec.rows) {
            auto item = std::make_unique<GuiMenuItem>(row.id, row.label);
            item->name = row.name;
            menu->items.push_back(std::move(item));
        }
        bar->addMenu(spec.barTitle, menu.get());
        owned.push_back(std::move(menu));
    }
    return bar;
}

} // namespace

void MainWindow::createMenuBar()
{
    shell.menuBar = BuildMenuBar(GuiEngine::mainWindow->root.get(), MainMenus(), shell.menus);
    for (const std::unique_ptr<GuiMenu>& menu : shell.menus) {
        if (menu->name == "document") {
            shell.documentMenu = menu.get();
        }
        for (const std::unique_ptr<GuiMenuItem>& item : menu->items) {
            if (item->id == kCmdFitImages) {
                shell.fitImagesItem = item.get();
                item->checkable = true;
                item->checked = display.fitImages;
            }
        }
    }
}

void MainWindow::createToolBar()
{
    shell.toolBar = new GuiToolBar(nullptr, -1, 0, 0, 1024, 30, kBarGrey, uiFont);
    GuiEngine::mainWindow->root->add(shell.toolBar);
    shell.toolBar->name = "toolbar";
    shell.toolBar->setShowText(true);
    for (const ToolSpec& tool : MainTools()) {
        if (tool.id == 0) {
            shell.toolBar->addSeparator();
        } else {
            shell.toolBar->addTool(tool.id, tool.label, "", tool.tooltip, tool.name);
        }
    }
}

GuiMenuBar* MainWindow::createDocumentMenuBar(OpenDocument& document)
{
    return BuildMenuBar(document.window->root.get(), DocumentMenus(), document.menus);
}
