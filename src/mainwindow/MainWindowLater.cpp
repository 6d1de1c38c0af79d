// The single answer of every command whose operation a later part of the program builds. Keeping it in
// one place lets a check find each such command by its status text.
#include "mainwindow/MainWindow.h"

#include "mainwindow/MainMenus.h"

void MainWindow::notYetAvailable(const std::string& command)
{
    SDL_Log("Noch nicht verfügbar: %s", command.c_str());
    setStatus("Noch nicht verfügbar: " + command);
}

void MainWindow::notYetAvailable(std::uint16_t id)
{
    notYetAvailable(CommandLabel(id));
}
