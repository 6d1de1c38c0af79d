// Teardown and surface of a top-level window.
#include "gui/AppWindow.h"

#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

namespace zumbra {

AppWindow::~AppWindow()
{
    // The widgets hand their cached textures to the renderer's ring while they are deleted, so the
    // ring is emptied after them and before the renderer goes.
    root.reset();
    if (renderer) {
        ReleaseAllTextures(renderer.get());
        GuiEngine::runRendererCloseHooks(renderer.get());
    }
    texture.reset();
    cairo.reset();
    surface.reset();
    pixels.clear();
    if (sdlWindow) {
        SDL_SetWindowData(sdlWindow.get(), "AppWindow", nullptr);
    }
    renderer.reset();
    sdlWindow.reset();
}

void AppWindow::setTitle(const std::string& text)
{
    if (text == title) {
        return;
    }
    title = text;
    ++titleChanges;
    SDL_SetWindowTitle(sdlWindow.get(), title.c_str());
}

void AppWindow::makeSurface(int w, int h)
{
    cairo.reset();
    surface.reset();
    pixels.assign(size_t(w) * size_t(h) * 4, 0);
    surface.reset(cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4));
    cairo.reset(cairo_create(surface.get()));
    width = w;
    height = h;
}

} // namespace zumbra
