// A wheel step and a click in a flat list of 20,000 rows (a large folder in the file chooser), each
// with the frame that shows it, beside the same in a list of 100 rows in the same run. Both lists show
// the same first rows along the same path, so what differs is only the work that grows with the rows:
// a step must cost what the visible rows cost, whatever the list holds.
#include <benchmark/benchmark.h>

#include "GuiBenchSupport.h"
#include "gui/GuiListCtrl.h"
#include "gui/TextureRelease.h"

#include <string>

namespace {

using zumbra::GuiEngine;
using zumbra::GuiEvent;
using zumbra::GuiListCtrl;

constexpr int kRowsPerStep = 3;
// Back to the top after this many steps, before the small list's last row comes into view.
constexpr int kStepsPerRound = 20;

// A file name as a large folder holds them: texts of different widths, the same for a row index in
// both lists.
std::string RowText(int index)
{
    static const char* const kStems[] = {"Bericht", "Protokoll der Sitzung", "Foto", "Rechnung Nr.", "Notiz"};
    return std::string(kStems[index % 5]) + " " + std::to_string(2000 + index) + (index % 3 == 0 ? ".pdf" : ".txt");
}

// The window and the two lists, made once.
struct Scene
{
    Scene()
    {
        large = makeList(20000);
        small = makeList(100);
    }

    GuiListCtrl* makeList(int rows)
    {
        // The size of the file chooser's listing in a dialog of 800 × 600.
        auto* list = new GuiListCtrl(nullptr, -1, 198, 44, 574, 483, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFont);
        for (int i = 0; i < rows; ++i) {
            list->addItem(i, RowText(i));
        }
        return list;
    }

    // Draws, presents and turns the texture ring, as the run loop does once a frame.
    void frame()
    {
        SDL_Renderer* renderer = bench.renderer();
        bench.window->root->draw(renderer);
        SDL_RenderPresent(renderer);
        zumbra::ReleaseDueTextures(renderer);
    }

    // A left click on a row of the view, pressed and released.
    static void click(GuiListCtrl* list, int rowInView)
    {
        SDL_Event sdl{};
        sdl.type = SDL_MOUSEBUTTONDOWN;
        sdl.button.button = SDL_BUTTON_LEFT;
        sdl.button.clicks = 1;
        sdl.button.x = list->x + 100;
        sdl.button.y = list->y + rowInView * list->rowHeight + list->rowHeight / 2;
        GuiEvent event;
        event.sdl = &sdl;
        list->handleEvent(&event);
        sdl.type = SDL_MOUSEBUTTONUP;
        list->handleEvent(&event);
    }

    GuiBenchWindow bench{800, 600};
    GuiListCtrl* large = nullptr;
    GuiListCtrl* small = nullptr;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Each turn runs the step for its number and draws the frame that shows it, on the list alone.
template <typename Step> void Frames(benchmark::State& state, GuiListCtrl* list, Step step)
{
    Scene& scene = TheScene();
    scene.bench.show(list);
    list->scrollToTop();
    scene.frame();
    int turn = 0;
    for (auto _ : state) {
        step(list, ++turn);
        scene.frame();
    }
    scene.bench.show(nullptr);
}

void WheelStep(GuiListCtrl* list, int turn)
{
    bool backToTop = turn % kStepsPerRound == 0;
    GuiBenchWindow::wheel(list, backToTop ? kRowsPerStep * (kStepsPerRound - 1) : -kRowsPerStep);
}

void Click(GuiListCtrl* list, int turn)
{
    Scene::click(list, turn % 20);
}

void BaselineWheelStep100Rows(benchmark::State& state)
{
    Frames(state, TheScene().small, WheelStep);
}

void WheelStep20000Rows(benchmark::State& state)
{
    Frames(state, TheScene().large, WheelStep);
}

void BaselineClick100Rows(benchmark::State& state)
{
    Frames(state, TheScene().small, Click);
}

void Click20000Rows(benchmark::State& state)
{
    Frames(state, TheScene().large, Click);
}

BENCHMARK(BaselineWheelStep100Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(WheelStep20000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineClick100Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(Click20000Rows)->Unit(benchmark::kMillisecond);

} // namespace
