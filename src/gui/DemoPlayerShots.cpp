// Scene pictures: with GUI_DEMO_SHOTS naming a folder, every scene leaves a PNG of the window it ended
// in, numbered in playing order, so a test run can be looked at afterwards. The picture is read from
// the window's own drawing before the player's cursor and caption go on top of it.
#include "gui/DemoPlayer.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace zumbra {

namespace {

// The scene title as a file name: letters and digits stay (UTF-8 letters too), everything else
// becomes one "-", so no title can leave the folder or hide a file.
std::string ShotFileName(int number, const std::string& title)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    std::string name = prefix;
    bool dash = false;
    for (unsigned char c : title) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
        if (keep) {
            name += char(c);
            dash = false;
        } else if (!dash && name.size() > 3) {
            name += '-';
            dash = true;
        }
    }
    while (name.size() > 3 && name.back() == '-') {
        name.pop_back();
    }
    return name.substr(0, 120) + ".png";
}

} // namespace

bool DemoPlayer::askSceneShot()
{
    if (shotFolder.empty() || shotScene.empty() || !currentWindow()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(shotFolder, error);
    shotPending = (std::filesystem::path(shotFolder) / ShotFileName(++shotCount, shotScene)).string();
    shotScene.clear();
    if (engine) {
        engine->requestRedraw();
    }
    return true;
}

bool DemoPlayer::sceneShotDone()
{
    if (!shotPending.empty() && !currentWindow()) {
        SDL_Log("Demo: Bild %s nicht aufgenommen, das Fenster ist geschlossen", shotPending.c_str());
        shotPending.clear();
    }
    return shotPending.empty();
}

void DemoPlayer::writeSceneShot(AppWindow* window, SDL_Renderer* renderer)
{
    if (shotPending.empty() || window->id != windowId) {
        return;
    }
    const std::string path = shotPending;
    shotPending.clear();
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        SDL_Log("Demo: Bild %s nicht aufgenommen: %s", path.c_str(), SDL_GetError());
        return;
    }
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    if (!surface ||
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) != 0 ||
        IMG_SavePNG(surface.get(), path.c_str()) != 0) {
        SDL_Log("Demo: Bild %s nicht geschrieben: %s", path.c_str(), SDL_GetError());
        return;
    }
    SDL_Log("Demo-Bild: %s", path.c_str());
}

} // namespace zumbra
