// The per-frame work: every window ticks, and a window is drawn only in frames in which a redraw was
// asked for (or a screenplay plays). The start's list, the worker, network and read-mark and preview polling join
// here with their areas.
// State: owns nothing; reads admin.
#include "mainwindow/MainWindow.h"

#include "gui/DemoPlayerHooks.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ReplicationLogDialog.h"

using namespace zumbra;

void MainWindow::render(AppWindow* window)
{
    if (!window->root) {
        return;
    }
    if (quitWhenScreenplayStops && demoPlayer && window == GuiEngine::mainWindow) {
        const int state = demoPlayer->playerState();
        if (state != DemoPlayerHooks::kWaiting && state != DemoPlayerHooks::kPlaying && !quitting) {
            requestClose();
        }
    }
    if (window == GuiEngine::mainWindow && admin.replicationLogDialog &&
        admin.replicationLogDialog->shownChangeCount != admin.replicationLog.changeCount()) {
        refreshReplicationLog();
    }
    if (window == GuiEngine::mainWindow) {
        pollStartList();
        pollReadMark();
        pollPreviewLoad();
        pollPruning();
        pollWorker();
        pollNetEvents();
        pollFileInsert();
        autoReplicate();
        pollOutsideChange();
    }
    window->root->tick(SDL_GetTicks());
    if (!needsRedraw()) {
        return;
    }
    SDL_Renderer* renderer = window->renderer.get();
    if (window->root->drawFrame(renderer, SDL_Color{212, 208, 200, 255})) {
        window->root->present(renderer);
        ++drawnFrames;
    }
}
