// The editor's frame costs: a keystroke from its event to the painted frame in a document of 10,000
// paragraphs against the same in 100 paragraphs and against a frame without a change, and scrolling
// one page against an unchanged frame. The layout must reuse what the keystroke did not touch and the
// painting must draw only what is visible for these ratios to hold.
#include "GuiBenchSupport.h"

#include "gui/TextureRelease.h"
#include "richtext/RichTextEditor.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>

namespace {

RtDocument MakeDocument(int paragraphs)
{
    std::vector<RtParagraph> list;
    for (int i = 0; i < paragraphs; ++i) {
        RtParagraph paragraph;
        RtSpan span;
        span.text = "Absatz " + std::to_string(i) +
                    ": ein Satz, der gerade lang genug ist, um im Editor "
                    "auf eine zweite Zeile umzubrechen, mit Umlauten wie \xC3\xA4\xC3\xB6\xC3\xBC.";
        paragraph.spans.push_back(span);
        if (i % 10 == 3) {
            paragraph.kind = RtParagraph::Heading;
            paragraph.level = 2;
        }
        list.push_back(std::move(paragraph));
    }
    return RtDocument(std::move(list));
}

struct Scene
{
    Scene()
    {
        // The editor finds its fonts in data/fonts of the working directory, as beside the program.
        char* base = SDL_GetBasePath();
        std::string folder = std::string(base ? base : "./") + "..";
        SDL_free(base);
        if (chdir(folder.c_str()) != 0) {
            throw std::runtime_error("Build-Ordner nicht erreichbar");
        }
        large = makeEditor(10000);
        small = makeEditor(100);
    }

    RichTextEditor* makeEditor(int paragraphs)
    {
        auto* editor = new RichTextEditor(nullptr, -1, 0, 0, 640, 480);
        editor->setDocument(MakeDocument(paragraphs));
        return editor;
    }

    void frame()
    {
        SDL_Renderer* renderer = bench.renderer();
        bench.window->root->draw(renderer);
        SDL_RenderPresent(renderer);
        zumbra::ReleaseDueTextures(renderer);
    }

    GuiBenchWindow bench{640, 480};
    RichTextEditor* large = nullptr;
    RichTextEditor* small = nullptr;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Send(RichTextEditor* editor, SDL_Event& sdl)
{
    zumbra::GuiEvent event;
    event.sdl = &sdl;
    editor->handleEvent(&event);
}

// Shows the editor with the caret in the middle paragraph, then runs the step and a frame per turn.
template <typename Step> void Frames(benchmark::State& state, RichTextEditor* editor, Step step)
{
    Scene& scene = TheScene();
    scene.bench.show(editor);
    editor->focused = true;
    editor->moveCaret(RtPosition{editor->document.paragraphCount() / 2, 10}, false);
    // A long document is laid out over several frames; the turns measure it laid out.
    do {
        scene.frame();
    } while (editor->pendingLayouts > 0);
    int turn = 0;
    for (auto _ : state) {
        step(editor, ++turn);
        scene.frame();
    }
    scene.bench.show(nullptr);
}

// A typed letter and its deletion take turns, so the document stays as it is over the run.
void Keystroke(RichTextEditor* editor, int turn)
{
    SDL_Event sdl{};
    if (turn % 2 == 1) {
        sdl.type = SDL_TEXTINPUT;
        std::strcpy(sdl.text.text, "x");
    } else {
        sdl.type = SDL_KEYDOWN;
        sdl.key.keysym.sym = SDLK_BACKSPACE;
    }
    Send(editor, sdl);
}

void Unchanged(RichTextEditor* editor, int)
{
    editor->invalidate();
}

// One page down per turn, back up after twenty.
void PageScroll(RichTextEditor* editor, int turn)
{
    SDL_Event sdl{};
    sdl.type = SDL_MOUSEWHEEL;
    sdl.wheel.y = turn % 20 == 0 ? 10 * 19 : -10;
    Send(editor, sdl);
}

void BaselineKeystroke100Paragraphs(benchmark::State& state)
{
    Frames(state, TheScene().small, Keystroke);
}

void BaselineUnchangedFrame10000Paragraphs(benchmark::State& state)
{
    Frames(state, TheScene().large, Unchanged);
}

void Keystroke10000Paragraphs(benchmark::State& state)
{
    Frames(state, TheScene().large, Keystroke);
}

void ScrollPage10000Paragraphs(benchmark::State& state)
{
    Frames(state, TheScene().large, PageScroll);
}

BENCHMARK(BaselineKeystroke100Paragraphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineUnchangedFrame10000Paragraphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(Keystroke10000Paragraphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollPage10000Paragraphs)->Unit(benchmark::kMicrosecond);

} // namespace
