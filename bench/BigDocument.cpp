// Documents of 4 and 16 MB of text (the most a stored document may hold) shown in the preview of the
// main window. Two figures each: the memory the shown document costs, as a multiple of its text (the
// resident memory after malloc_trim with the big document shown and laid out, minus that with a short
// one shown), and the longest frame while its layout goes on, beside an idle frame of the same window.
// The first frame, which loads and converts the document, is a counter of its own. The text is German
// words in paragraphs of 4,000 bytes, so that 16 MB stay within the stored document's limit, and the
// same text as one paragraph, which the layout must take in pieces as well.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL.h>

#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindow.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kParagraphBytes = 4000;

double ResidentBytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

KbdDocument BigDocument(const std::string& title, std::size_t textBytes, std::size_t paragraphBytes = kParagraphBytes)
{
    KbdDocument document;
    document.title = title;
    document.setField("$Form", "text", {"Notiz"});
    int word = 0;
    for (std::size_t written = 0; written < textBytes;) {
        RtRun run;
        while (run.text.size() < std::min(paragraphBytes, textBytes - written)) {
            run.text.append(BenchWord('k', word++ % kBenchVocabulary)).append(" ");
        }
        written += run.text.size();
        RtBlock paragraph;
        paragraph.runs.push_back(run);
        document.body.blocks.push_back(paragraph);
    }
    return document;
}

// The base with a short document and the two big ones, written once per process.
class Base
{
public:
    Base()
    {
        EnterProgramFolder();
        std::string error;
        if (!KnowledgeBase::create(folder.path("Gross.kb"), "Gross", owner, error)) {
            throw std::runtime_error(error);
        }
        WriteBenchStartFiles(folder.path(""), "Gross.kb", owner);
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(folder.path("Gross.kb"), owner, error);
        std::string id;
        if (!kb || !kb->createDocument(BigDocument("Klein", 100), id, error)) {
            throw std::runtime_error(error);
        }
        for (int megabytes : {4, 16}) {
            const std::size_t bytes = std::size_t(megabytes) * 1000000;
            if (!kb->createDocument(BigDocument(std::to_string(megabytes) + " MB", bytes), id, error) ||
                !kb->createDocument(BigDocument(std::to_string(megabytes) + " MB am Stück", bytes, bytes), id, error)) {
                throw std::runtime_error(error);
            }
        }
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
};

Base& TheBase()
{
    static Base base;
    return base;
}

// The program's window open on the base. One per benchmark, so that it closes while the program's
// fonts and renderer still exist rather than among the static objects at exit.
class Scene
{
public:
    Scene() : window(StartBenchWindow(TheBase().folder.path("tovix.ini"))), list(FindBenchTreeList("documents"))
    {
        if (!list || list->itemCount() != 5) {
            throw std::runtime_error("Das Fenster zeigt die Dokumente nicht");
        }
    }

    // Selects the row of the title and draws the frame that shows it; that frame's milliseconds.
    double show(const std::string& title)
    {
        for (int i = 0; i < list->itemCount(); ++i) {
            if (list->item(i)->texts[0] == title) {
                const Clock::time_point start = Clock::now();
                list->select(i, true);
                frame();
                return MillisecondsSince(start);
            }
        }
        throw std::runtime_error("Keine Zeile " + title);
    }

    void frame()
    {
        const int frames = window->drawnFrames;
        while (window->drawnFrames == frames && window->runTurn()) {
        }
    }

    RichTextEditor* preview() const
    {
        return dynamic_cast<RichTextEditor*>(zumbra::GuiEngine::mainWindow->root->findByName("preview"));
    }

    std::unique_ptr<MainWindow> window;
    zumbra::GuiTreeListCtrl* list = nullptr;
};

void BaselineIdleFrame(benchmark::State& state)
{
    Scene scene;
    scene.show("Klein");
    double milliseconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        zumbra::GuiEngine::requestRedraw();
        scene.frame();
        milliseconds += MillisecondsSince(start);
    }
    state.counters["Bild_ms"] = milliseconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void Show(benchmark::State& state, const std::string& title)
{
    Scene scene;
    double ratio = 0;
    double firstFrame = 0;
    double longestFrame = 0;
    int frames = 0;
    for (auto _ : state) {
        scene.show("Klein");
        const double before = ResidentBytes();
        firstFrame = scene.show(title);
        RichTextEditor* editor = scene.preview();
        if (!editor) {
            state.SkipWithError("Die Vorschau zeigt kein Dokument");
            return;
        }
        longestFrame = 0;
        frames = 1;
        while (editor->pendingLayouts > 0) {
            const Clock::time_point start = Clock::now();
            scene.frame();
            longestFrame = std::max(longestFrame, MillisecondsSince(start));
            ++frames;
        }
        std::string text;
        editor->getValueText(text);
        ratio = (ResidentBytes() - before) / double(text.size());
    }
    state.counters["Speicher_je_Textbyte"] = ratio;
    state.counters["Erstes_Bild_ms"] = firstFrame;
    state.counters["Bild_ms"] = longestFrame;
    state.counters["Bilder"] = frames;
}

void ShowInPreview(benchmark::State& state)
{
    Show(state, std::to_string(state.range(0)) + " MB");
}

void ShowOneParagraphInPreview(benchmark::State& state)
{
    Show(state, std::to_string(state.range(0)) + " MB am Stück");
}

BENCHMARK(BaselineIdleFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ShowInPreview)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ShowOneParagraphInPreview)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
