// Typing into the multi-line field of the form and view definition editors (a text field of the
// definition dialog's size in its monospaced face), each keystroke with the frame that shows it: in a
// text of about 10,000 characters beside one of about 100 in the same run. The caret stands in the
// middle of the field's view in both, so what differs is only the text the keystroke does not touch.
#include <benchmark/benchmark.h>

#include "GuiBenchSupport.h"
#include "gui/GuiTextCtrl.h"
#include "gui/TextureRelease.h"
#include "mainwindow/MonoFont.h"

#include <string>

namespace {

using zumbra::GuiEvent;
using zumbra::GuiTextCtrl;

// Lines of a view definition as one writes them: of different lengths, some indented.
std::string DefinitionText(std::size_t characters)
{
    static const char* const kLines[] = {
        "{\n",
        "  \"name\": \"Offene Aufgaben\",\n",
        "  \"selection\": \"Form = 'Aufgabe' & Status != 'erledigt'\",\n",
        "  \"columns\": [\n",
        "    {\"title\": \"Fällig\", \"field\": \"Faellig\", \"sort\": \"ascending\", \"width\": 90},\n",
        "    {\"title\": \"Betreff\", \"field\": \"$Title\", \"width\": 320},\n",
        "  ],\n",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < characters; ++i) {
        text += kLines[i % 7];
    }
    return text;
}

struct Scene
{
    GuiTextCtrl* makeField(std::size_t characters)
    {
        // The definition dialog's field: 760 × 560 less its label, message line and buttons.
        auto* field = new GuiTextCtrl(nullptr, -1, 12, 40, 736, 447, SDL_Color{255, 255, 255, 255}, MonoFont(),
                                      GuiTextCtrl::kMultiLine);
        field->setText(DefinitionText(characters));
        return field;
    }

    void frame()
    {
        SDL_Renderer* renderer = bench.renderer();
        bench.window->root->draw(renderer);
        SDL_RenderPresent(renderer);
        zumbra::ReleaseDueTextures(renderer);
    }

    GuiBenchWindow bench{800, 600};
    GuiTextCtrl* small = makeField(100);
    GuiTextCtrl* large = makeField(10000);
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Send(GuiTextCtrl* field, SDL_Event& sdl)
{
    GuiEvent event;
    event.sdl = &sdl;
    field->handleEvent(&event);
}

// Types a character at a caret on the fourth line, and every 20 characters takes them back with
// backspace, so that the text keeps its length; each keystroke is drawn.
void Typing(benchmark::State& state, GuiTextCtrl* field)
{
    Scene& scene = TheScene();
    scene.bench.show(field);
    scene.bench.window->root->setFocus(field);
    field->focused = true;
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line) {
        at = field->text.find('\n', at) + 1;
    }
    field->cursor = int(at) + 10;
    field->keepCaretVisible();
    scene.frame();
    int typed = 0;
    for (auto _ : state) {
        SDL_Event sdl{};
        if (++typed % 21 == 0) {
            for (int i = 0; i < 20; ++i) {
                sdl.type = SDL_KEYDOWN;
                sdl.key.keysym.sym = SDLK_BACKSPACE;
                Send(field, sdl);
            }
        } else {
            sdl.type = SDL_TEXTINPUT;
            sdl.text.text[0] = 'a';
            Send(field, sdl);
        }
        scene.frame();
    }
    scene.bench.show(nullptr);
}

void BaselineKeystroke100Characters(benchmark::State& state)
{
    Typing(state, TheScene().small);
}

void Keystroke10000Characters(benchmark::State& state)
{
    Typing(state, TheScene().large);
}

BENCHMARK(BaselineKeystroke100Characters)->Unit(benchmark::kMicrosecond);
BENCHMARK(Keystroke10000Characters)->Unit(benchmark::kMicrosecond);

} // namespace
