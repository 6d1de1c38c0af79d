// One frame of a tree list with 100,000 rows in the software renderer, while scrolling and after
// re-sorting by a header click, beside baselines in the same run: a frame of the empty window and
// the same work on a list of 1,000 rows. A scrolled frame must stay under 16 ms (60 frames per
// second) whatever the number of rows; a re-sort grows with the rows, by n log n.
#include <benchmark/benchmark.h>

#include "gui/GuiEngine.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zumbra::AppWindow;
using zumbra::GuiEngine;
using zumbra::GuiEvent;
using zumbra::GuiTreeListCtrl;

class BenchEngine : public GuiEngine
{
public:
    void render(AppWindow*) override {}
    void dispatch(AppWindow*, GuiEvent*) override {}
};

// The engine, its window and two lists, made once: the font from the build tree beside the program,
// software rendering, SDL's offscreen driver when there is no display.
struct Scene
{
    Scene()
    {
        if (!std::getenv("DISPLAY")) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        setenv("WINEUSERNAME", "bench", 1);
        char* base = SDL_GetBasePath();
        std::string folder = base ? base : "./";
        SDL_free(base);
        std::ifstream file(folder + "../data/fonts/Vera.ttf", std::ios::binary);
        font.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (!font.empty()) {
            GuiEngine::setUiFontData(font.data(), font.size());
        }
        engine = std::make_unique<BenchEngine>();
        window = engine->createWindow("Liste", 0, 0, 1024, 768, SDL_WINDOW_HIDDEN, SDL_Color{240, 240, 240, 255});
        large = makeList(100000);
        small = makeList(1000);
    }

    GuiTreeListCtrl* makeList(int rows)
    {
        auto* list =
            new GuiTreeListCtrl(nullptr, -1, 0, 0, 1024, 768, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFont);
        list->addColumn("Titel", 420);
        list->addColumn("Autor", 200);
        list->addColumn("Datum", 160);
        list->addColumn("Größe", 120);
        list->setMultiSelect(true);
        std::mt19937 random(11);
        for (int i = 0; i < rows; ++i) {
            int number = int(random() % 1000000);
            list->addItem(-1, i,
                          {"Dokument " + std::to_string(number) + " über die Ablage", "Autor " + std::to_string(i % 97),
                           "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10),
                           std::to_string(number % 5000) + " KB"});
        }
        list->sortBy(0, true);
        return list;
    }

    // Shows only the given list (or none) in the window.
    void show(GuiTreeListCtrl* list)
    {
        zumbra::GuiWindow* root = window->root.get();
        for (auto& child : root->children) {
            child.release();
        }
        root->children.clear();
        if (list) {
            root->add(list);
        }
    }

    void frame()
    {
        SDL_Renderer* renderer = window->renderer.get();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        window->root->draw(renderer);
        SDL_RenderPresent(renderer);
    }

    void scroll(GuiTreeListCtrl* list, int steps)
    {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = steps;
        wheel.wheel.mouseX = 100;
        wheel.wheel.mouseY = 100;
        GuiEvent event;
        event.sdl = &wheel;
        list->handleEvent(&event);
    }

    std::vector<char> font;
    std::unique_ptr<BenchEngine> engine;
    AppWindow* window = nullptr;
    GuiTreeListCtrl* large = nullptr;
    GuiTreeListCtrl* small = nullptr;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void ScrolledFrames(benchmark::State& state, GuiTreeListCtrl* list)
{
    Scene& scene = TheScene();
    scene.show(list);
    int turn = 0;
    for (auto _ : state) {
        // Down three rows a frame; back to the top now and then.
        scene.scroll(list, ++turn % 200 == 0 ? 600 : -3);
        scene.frame();
    }
    scene.show(nullptr);
}

void BaselineEmptyWindowFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.show(nullptr);
    for (auto _ : state) {
        scene.frame();
    }
}

void BaselineScrolledFrame1000Rows(benchmark::State& state)
{
    ScrolledFrames(state, TheScene().small);
}

void ScrolledFrame100000Rows(benchmark::State& state)
{
    ScrolledFrames(state, TheScene().large);
}

void ResortedFrames(benchmark::State& state, GuiTreeListCtrl* list)
{
    Scene& scene = TheScene();
    scene.show(list);
    bool ascending = true;
    for (auto _ : state) {
        ascending = !ascending;
        list->sortBy(int(state.range(0)), ascending);
        scene.frame();
    }
    list->sortBy(0, true);
    scene.show(nullptr);
}

// The header click on a column: the whole list sorted again by it (either direction), then drawn.
void BaselineResortAndFrame1000Rows(benchmark::State& state)
{
    ResortedFrames(state, TheScene().small);
}

void ResortAndFrame100000Rows(benchmark::State& state)
{
    ResortedFrames(state, TheScene().large);
}

BENCHMARK(BaselineEmptyWindowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineScrolledFrame1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrolledFrame100000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineResortAndFrame1000Rows)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ResortAndFrame100000Rows)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
