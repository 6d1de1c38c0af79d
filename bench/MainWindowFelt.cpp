// What a user feels in the main window on a base of 20,000 documents, each from the key to the final
// picture, beside the storage work behind it from the same run: Ctrl+S in a document window beside
// saving the document through the store and listing the shown node again (the list shows the saved
// title), Ctrl+W closing a document window beside an unchanged frame (nothing is stored), and choosing
// another navigation node beside the storage's list of that node.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL.h>

#include "core/Disposal.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

// The base the felt figures were taken on; TOVIX_BENCH_N may make it smaller for a quick run.
int FeltCount()
{
    return std::min(20000, BenchCount());
}

// The base and the program's window open on it, made once per process. The baselines use the window's
// own connection, so their writes are not taken for another program's.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        BuildBenchDocumentBase(basePath, "Gefühlt", owner, documents);
        WriteBenchStartFiles(folder.path(""), "Gefühlt.kb", owner);
        window = StartBenchWindow(settingsPath);
        navigation = FindBenchTreeList("navigation");
        list = FindBenchTreeList("documents");
        if (!navigation || !list || list->itemCount() != documents) {
            throw std::runtime_error("Das Fenster zeigt nicht alle Dokumente");
        }
        edited = window->database()->listDocuments(kKbListAll).at(std::size_t(documents / 2)).document_uuid;
    }

    KnowledgeBase& storage() { return *window->database(); }

    void settle() { SettleBenchWindow(*window); }

    void pressKey(SDL_Keycode symbol, SDL_Scancode scancode, zumbra::AppWindow* target)
    {
        PressBenchKey(*window, symbol, scancode, KMOD_LCTRL, target);
    }

    // Chooses the navigation row as a click does, up to the final picture.
    void showNode(int id)
    {
        ChooseBenchNode(*window, *navigation, id);
        window->runTurn();
    }

    // The window of the edited document, opened as a double click does; null when it did not open.
    MainWindow::OpenDocument* openEdited()
    {
        window->openDocument(edited);
        settle();
        return window->openDocuments().empty() ? nullptr : window->openDocuments().back().get();
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    int documents = FeltCount();
    std::string basePath = folder.path("Gefühlt.kb");
    std::string settingsPath = folder.path("tovix.ini");
    std::unique_ptr<MainWindow> window;
    zumbra::GuiTreeListCtrl* navigation = nullptr;
    zumbra::GuiTreeListCtrl* list = nullptr;
    std::string edited;
    int edits = 0;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BaselineStoreSaveAndListAll(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::string error;
    for (auto _ : state) {
        KbdDocument document;
        KbDocumentInfo info;
        std::string revision;
        if (!scene.storage().loadDocument(scene.edited, document, info, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        document.title = "Geändert " + std::to_string(++scene.edits);
        if (!scene.storage().saveDocument(info.revision_uuid, document, revision, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(scene.storage().listDocuments(kKbListAll).size());
    }
}

// Ctrl+S in the window of a changed document while "Alle Dokumente" is shown. Opening the window and
// changing its title are not measured; the window stays open.
void SaveKeyInDocumentWindow(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    MainWindow::OpenDocument* document = scene.openEdited();
    if (!document || !document->titleField) {
        state.SkipWithError("Das Dokumentfenster ist nicht aufgegangen");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        document->titleField->setText("Im Fenster geändert " + std::to_string(++scene.edits));
        scene.settle();
        state.ResumeTiming();
        scene.pressKey(SDLK_s, SDL_SCANCODE_S, document->window);
        if (document->modified) {
            state.SkipWithError("Das Dokument ist nicht gespeichert");
            return;
        }
    }
    scene.window->closeDocument(*document, false);
    scene.settle();
}

void BaselineUnchangedFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    for (auto _ : state) {
        scene.window->runTurn();
    }
}

// A frame of the whole window, as after any change the window cannot place.
void BaselineWholeFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    for (auto _ : state) {
        zumbra::GuiEngine::requestRedraw();
        scene.window->runTurn();
    }
}

// The frame a blink of the search field's caret asks for, to the presented picture: the field's
// rectangle is drawn again, not the window.
void CaretBlinkFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    scene.pressKey(SDLK_f, SDL_SCANCODE_F, zumbra::GuiEngine::mainWindow);
    zumbra::GuiObject* field = zumbra::GuiEngine::mainWindow->root->findByName("search");
    if (!field) {
        state.SkipWithError("Die Suchzeile ist nicht offen");
        return;
    }
    for (auto _ : state) {
        field->invalidateArea();
        scene.window->runTurn();
    }
    scene.pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, zumbra::GuiEngine::mainWindow);
}

// Ctrl+W in the window of an unchanged document; opening it is not measured.
void CloseKeyInDocumentWindow(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    for (auto _ : state) {
        state.PauseTiming();
        MainWindow::OpenDocument* document = scene.openEdited();
        if (!document) {
            state.SkipWithError("Das Dokumentfenster ist nicht aufgegangen");
            return;
        }
        zumbra::AppWindow* target = document->window;
        state.ResumeTiming();
        scene.pressKey(SDLK_w, SDL_SCANCODE_W, target);
        if (!scene.window->openDocuments().empty()) {
            state.SkipWithError("Das Dokumentfenster ist offen geblieben");
            return;
        }
    }
}

void BaselineStorageListNoFolder(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = scene.storage().listDocuments(kKbListInNoFolder).size();
    }
    state.counters["Zeilen"] = double(rows);
}

// From "Alle Dokumente" to "Ohne Ordner", both lists of every document; the way back is not measured.
void ChooseAnotherNavigationNode(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        state.PauseTiming();
        scene.showNode(NodeId(NavNode::AllDocuments));
        // A user who chose the node before some time ago finds its former list freed: its freeing,
        // which the rebuild holds back until it is built, belongs to the way back.
        Disposal::settle();
        state.ResumeTiming();
        scene.showNode(NodeId(NavNode::InNoFolder));
    }
    state.counters["Zeilen"] = scene.list->itemCount();
}

BENCHMARK(BaselineStoreSaveAndListAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SaveKeyInDocumentWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BaselineUnchangedFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BaselineWholeFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(CaretBlinkFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(CloseKeyInDocumentWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BaselineStorageListNoFolder)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ChooseAnotherNavigationNode)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
