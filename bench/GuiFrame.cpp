// The time of one frame of a window with 200 widgets in the software renderer, beside a frame that
// only clears and presents the same window. The software renderer draws every widget directly every
// frame (it keeps no render cache), so this is the slowest path the toolkit has.
#include <benchmark/benchmark.h>

#include "GuiBenchSupport.h"
#include "gui/GuiButton.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPanel.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zumbra;

class BenchEngine : public GuiEngine
{
public:
    void dispatch(AppWindow* window, GuiEvent* event) override { window->root->handleEvent(event); }
    void render(AppWindow*) override {}
};

// One window of 1024 × 768 with 200 widgets: a tool bar, a status bar and a grid of panels holding
// labels, buttons and check boxes.
class Scene
{
public:
    Scene()
    {
        PrepareGuiBenchEnvironment();
        font = ReadGuiBenchFont();
        GuiEngine::setUiFontData(font.data(), font.size());
        engine = std::make_unique<BenchEngine>();
        window = engine->createWindow("Bench", 0, 0, 1024, 768, SDL_WINDOW_SHOWN, SDL_Color{200, 200, 200, 255});
        if (!window) {
            throw std::runtime_error(SDL_GetError());
        }
        SDL_RendererInfo info;
        SDL_GetRendererInfo(window->renderer.get(), &info);
        software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        build();
    }

    // Clears, draws and presents one frame, then turns the texture ring as the run loop does.
    void frame(bool withWidgets)
    {
        SDL_Renderer* renderer = window->renderer.get();
        SDL_SetRenderDrawColor(renderer, 200, 200, 200, 255);
        SDL_RenderClear(renderer);
        if (withWidgets) {
            window->root->draw(renderer);
        }
        SDL_RenderPresent(renderer);
        ReleaseDueTextures(renderer);
    }

    int widgetCount = 0;
    bool software = false;

private:
    void build()
    {
        GuiWindow* root = window->root.get();
        TTF_Font* ui = GuiEngine::uiFont;
        auto* toolbar = new GuiToolBar(nullptr, 1, 0, 0, 1024, 30, SDL_Color{236, 236, 236, 255}, ui);
        for (const char* label : {"Neu", "Öffnen", "Speichern", "Suchen", "Replizieren"}) {
            toolbar->addTool(100 + widgetCount, label, "", label, label);
        }
        root->add(toolbar);
        auto* status = new GuiStatusBar(nullptr, 2, SDL_Color{192, 192, 192, 255}, ui);
        root->add(status);
        status->setFieldWidths({-1, 200, 120});
        status->setText("Datenbank geöffnet: Projekte.kb", 0);
        status->setText("ID: Anna Berger", 1);
        status->setText("128 Dokumente", 2);
        root->setSize(window->renderer.get(), 1024, 768);
        widgetCount = 2;
        // 18 panels of 11 widgets each (the panel itself, 4 labels, 3 buttons, 3 check boxes): 198.
        for (int panelIndex = 0; panelIndex < 18; ++panelIndex) {
            int px = 8 + (panelIndex % 6) * 168;
            int py = 40 + (panelIndex / 6) * 230;
            auto* panel = new GuiPanel(nullptr, -1, px, py, 160, 220, SDL_Color{200, 200, 200, 255},
                                       "Gruppe " + std::to_string(panelIndex + 1), ui);
            root->add(panel);
            ++widgetCount;
            for (int i = 0; i < 4; ++i) {
                panel->add(new GuiLabel(nullptr, -1, 8, 24 + 22 * i, 144, 20, SDL_Color{0, 0, 0, 0},
                                        "Feld " + std::to_string(i + 1) + ": Wert", ui, GuiLabel::kLeftAligned));
            }
            for (int i = 0; i < 3; ++i) {
                panel->add(
                    new GuiButton(nullptr, i, 8 + 50 * i, 116, 46, 24, SDL_Color{192, 192, 192, 255}, "Ok", ui, 0));
            }
            for (int i = 0; i < 3; ++i) {
                auto* box = new GuiCheckBox(nullptr, -1, 8, 148 + 22 * i, 144, 18, SDL_Color{200, 200, 200, 255},
                                            "Option " + std::to_string(i + 1), ui, 0);
                box->state = i == 1;
                panel->add(box);
            }
            widgetCount += 10;
        }
    }

    std::vector<unsigned char> font;
    std::unique_ptr<BenchEngine> engine;
    AppWindow* window = nullptr;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_EmptyFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.frame(false);
    }
    state.counters["software"] = scene.software ? 1 : 0;
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_FrameWith200Widgets(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.frame(true);
    }
    state.counters["widgets"] = scene.widgetCount;
    state.counters["software"] = scene.software ? 1 : 0;
}
BENCHMARK(BM_FrameWith200Widgets)->Unit(benchmark::kMillisecond);

} // namespace
