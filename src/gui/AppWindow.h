// One top-level window of the toolkit: the SDL window with its renderer, the root object that owns
// every widget of the window, and a cairo image surface of the window's size for drawing with cairo.
#pragma once

#include <SDL.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace zumbra {

class GuiEngine;
class GuiWindow;

struct SdlWindowDeleter
{
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SdlRendererDeleter
{
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct SdlTextureDeleter
{
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
struct CairoSurfaceDeleter
{
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter
{
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// Made by GuiEngine::createAppWindow and owned by the engine. The destructor tears down in the order
// the renderer needs: the widgets first (they queue their cached textures), then every texture still
// queued for the renderer, then the renderer and the window.
struct AppWindow
{
    AppWindow() = default;
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;
    ~AppWindow();

    // Replaces the pixel buffer, cairo surface and context by ones of the given size (all zeroed).
    void makeSurface(int w, int h);
    // Shows `text` in the window's title bar. The same title again costs the display server nothing:
    // each change is a round of property writes and a flush.
    void setTitle(const std::string& text);

    Uint32 id = 0;
    std::unique_ptr<SDL_Window, SdlWindowDeleter> sdlWindow;
    std::unique_ptr<SDL_Renderer, SdlRendererDeleter> renderer;
    std::unique_ptr<GuiWindow> root;
    GuiEngine* engine = nullptr;
    // The logical size that the root and the cairo surface have.
    int width = 0;
    int height = 0;
    std::string title;
    // How often setTitle changed what the title bar shows.
    int titleChanges = 0;
    Uint32 background = 0xff141414;
    std::vector<unsigned char> pixels;
    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface;
    std::unique_ptr<cairo_t, CairoDeleter> cairo;
    std::unique_ptr<SDL_Texture, SdlTextureDeleter> texture;
};

} // namespace zumbra
