// Set-up shared by the GUI benchmarks: SDL's offscreen driver when there is no display, the UI font
// from the build tree beside the program, an engine that ignores what it is sent, and a window that
// shows one widget at a time, so that several widgets of one run are measured alone. Each failure
// throws, so a missing font or window stops the run instead of measuring nothing.
#pragma once

#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class GuiBenchEngine : public zumbra::GuiEngine
{
public:
    void render(zumbra::AppWindow*) override {}
    void dispatch(zumbra::AppWindow*, zumbra::GuiEvent*) override {}
};

// Chooses the video driver and the user name the toolkit reads; before the first engine is made.
inline void PrepareGuiBenchEnvironment()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    setenv("WINEUSERNAME", "bench", 1);
}

// The program finds its fonts relative to its working directory, which its start makes the program's
// folder: for a benchmark that starts the main window, the build tree above the bench folder.
inline void EnterProgramFolder()
{
    PrepareGuiBenchEnvironment();
    char* base = SDL_GetBasePath();
    const std::filesystem::path programFolder = std::filesystem::path(base ? base : "./") / "..";
    SDL_free(base);
    if (!std::filesystem::exists(programFolder / "data" / "fonts" / "Vera.ttf")) {
        throw std::runtime_error("data/fonts/Vera.ttf nicht gefunden");
    }
    std::filesystem::current_path(programFolder);
}

// The UI font from the build tree's data/fonts, beside the bench folder.
inline std::vector<unsigned char> ReadGuiBenchFont()
{
    char* base = SDL_GetBasePath();
    std::string folder = base ? base : "./";
    SDL_free(base);
    for (const std::string& candidate : {folder + "../data/fonts/Vera.ttf", folder + "data/fonts/Vera.ttf"}) {
        std::ifstream file(candidate, std::ios::binary);
        if (file) {
            return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }
    }
    throw std::runtime_error("data/fonts/Vera.ttf nicht gefunden");
}

// A hidden window of the given size with the UI font loaded. The widgets it shows stay the
// benchmark's: show hands them back before it shows another.
class GuiBenchWindow
{
public:
    GuiBenchWindow(int width, int height)
    {
        PrepareGuiBenchEnvironment();
        font = ReadGuiBenchFont();
        zumbra::GuiEngine::setUiFontData(font.data(), font.size());
        engine = std::make_unique<GuiBenchEngine>();
        window = engine->createWindow("Bench", 0, 0, width, height, SDL_WINDOW_HIDDEN, SDL_Color{240, 240, 240, 255});
        if (!window) {
            throw std::runtime_error(SDL_GetError());
        }
    }

    // Shows only the given widget (or none) in the window.
    void show(zumbra::GuiObject* widget)
    {
        zumbra::GuiWindow* root = window->root.get();
        for (auto& child : root->children) {
            child.release();
        }
        root->children.clear();
        if (widget) {
            root->add(widget);
        }
    }

    SDL_Renderer* renderer() const { return window->renderer.get(); }

    // One wheel event of the given steps at a point inside the widget, straight to the widget.
    static void wheel(zumbra::GuiObject* widget, int steps)
    {
        SDL_Event sdl{};
        sdl.type = SDL_MOUSEWHEEL;
        sdl.wheel.y = steps;
        sdl.wheel.mouseX = widget->x + 100;
        sdl.wheel.mouseY = widget->y + 100;
        zumbra::GuiEvent event;
        event.sdl = &sdl;
        widget->handleEvent(&event);
    }

    std::vector<unsigned char> font;
    std::unique_ptr<GuiBenchEngine> engine;
    zumbra::AppWindow* window = nullptr;
};
