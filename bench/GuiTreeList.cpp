// One frame of a tree list with 100,000 rows in the software renderer, while scrolling and after
// re-sorting by a header click, beside baselines in the same run: a frame of the empty window and
// the same work on a list of 1,000 rows. A scrolled frame must stay under 16 ms (60 frames per
// second) whatever the number of rows; a re-sort grows with the rows, by n log n.
#include <benchmark/benchmark.h>

#include "GuiBenchSupport.h"
#include "gui/GuiTreeListCtrl.h"

#include <random>
#include <string>

namespace {

using zumbra::GuiEngine;
using zumbra::GuiTreeListCtrl;

// The window and two lists, made once.
struct Scene
{
    Scene()
    {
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

    void show(GuiTreeListCtrl* list) { bench.show(list); }

    void frame()
    {
        SDL_Renderer* renderer = bench.renderer();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        bench.window->root->draw(renderer);
        SDL_RenderPresent(renderer);
    }

    void scroll(GuiTreeListCtrl* list, int steps) { GuiBenchWindow::wheel(list, steps); }

    GuiBenchWindow bench{1024, 768};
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
