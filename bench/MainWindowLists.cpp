// The documents list of the main window on a base of 100,000 documents (TOVIX_BENCH_N), each figure
// beside its baseline from the same run: "Alle Dokumente" rebuilt in the window beside the storage's
// list call alone, saving a new document beside that rebuild, a one-word search in the search row
// beside the storage's search alone, a view with two category columns beside the plain list, and
// scrolling the list one page beside a frame without a change. The phases of a rebuild are counters,
// so a figure over its target shows where time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// A word of the documents' text: it begins about 400 of 100,000 documents.
const std::string kSearchWord = BenchWord('k', 1234);

// The base, the program's window open on it and a second connection for the baselines, made once per
// process. The window starts the way the program does, from settings naming the base.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        std::string error;
        BuildBenchDocumentBase(basePath, "Listen", owner, documents);
        WriteBenchStartFiles(folder.path(""), "Listen.kb", owner);
        storage = KnowledgeBase::open(basePath, owner, error);
        if (!storage) {
            throw std::runtime_error(error);
        }
        window = StartBenchWindow(settingsPath);
        list = FindBenchTreeList("documents");
        navigation = FindBenchTreeList("navigation");
        if (!list || !navigation || list->itemCount() != documents) {
            throw std::runtime_error("Das Fenster zeigt nicht alle Dokumente");
        }
        marked = window->listedEntries().at(std::size_t(documents / 2)).info.document_uuid;
    }

    zumbra::GuiWindow* root() const { return zumbra::GuiEngine::mainWindow->root.get(); }

    void frame()
    {
        SDL_Renderer* renderer = zumbra::GuiEngine::mainWindow->renderer.get();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        root()->draw(renderer);
        SDL_RenderPresent(renderer);
    }

    // A change committed through the window's connection that leaves every list as long as it was: one
    // document's read mark, set and cleared by turns.
    bool changeReadMark(std::string& error)
    {
        markedRead = !markedRead;
        return window->database()->setRead({marked}, markedRead, error);
    }

    // Chooses the navigation row as a click does.
    void showNode(int id) { ChooseBenchNode(*window, *navigation, id); }

    // Ctrl+F, as the user opens the search row.
    void openSearchRow()
    {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = zumbra::GuiEngine::mainWindow->id;
        key.key.state = SDL_PRESSED;
        key.key.keysym.sym = SDLK_f;
        key.key.keysym.scancode = SDL_SCANCODE_F;
        key.key.keysym.mod = KMOD_LCTRL;
        window->injectedEvents.push_back(key);
        while (!window->injectedEvents.empty() && window->runTurn()) {
        }
    }

    // A view of every document by its tag and its form: 20 × 1 categories.
    void addCategorisedView()
    {
        if (hasView) {
            return;
        }
        KbdDocument view;
        view.title = "Nach Ablage";
        view.setField("$Design", "text", {"view"});
        view.setField("$Definition", "text",
                      {"{\"version\": 1, \"name\": \"Nach Ablage\", \"categorize\": [\"$Tags\", \"$Form\"], "
                       "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 300}, "
                       "{\"field\": \"Nummer\", \"title\": \"Nummer\", \"width\": 80}]}"});
        std::string id;
        std::string error;
        if (!storage->createDocument(view, id, error)) {
            throw std::runtime_error(error);
        }
        window->refreshList();
        hasView = true;
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    int documents = BenchCount();
    std::string basePath = folder.path("Listen.kb");
    std::string settingsPath = folder.path("tovix.ini");
    std::unique_ptr<KnowledgeBase> storage;
    std::unique_ptr<MainWindow> window;
    zumbra::GuiTreeListCtrl* list = nullptr;
    zumbra::GuiTreeListCtrl* navigation = nullptr;
    bool hasView = false;
    // The document whose read mark changeReadMark flips.
    std::string marked;
    bool markedRead = false;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The storage's list after a change, as the window's rebuilds read it: the same read mark is changed
// before each, unmeasured, and the file's pages are read again as after any commit. The rows read are
// handed to the disposal thread and freed outside the time, as the window hands over the rows it
// replaces, so that the baseline holds no freeing the window skips.
void BaselineStorageListAll(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (!scene.changeReadMark(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.ResumeTiming();
        std::vector<KbDocumentInfo> listed = scene.storage->listDocuments(kKbListAll);
        rows = listed.size();
        Disposal::later(std::move(listed));
        state.PauseTiming();
        Disposal::settle();
        state.ResumeTiming();
    }
    state.counters["Zeilen"] = double(rows);
}

// The rebuild every change ends with, of the node's list: navigation counts, rows, and a frame. Before
// each, unmeasured, the window's connection changes one document's read mark, as "Als gelesen
// markieren" does before its rebuild: without a commit the rebuild would take the list it read last
// instead of the storage's, which no change leaves it. The freeing of the rows the rebuild before
// replaced is not measured either: a user's next change finds them long freed.
void RebuildFrames(benchmark::State& state, int node)
{
    Scene& scene = TheScene();
    scene.showNode(node);
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (!scene.changeReadMark(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Disposal::settle();
        state.ResumeTiming();
        scene.window->refreshList();
        scene.frame();
    }
    state.counters["Zeilen"] = scene.list->itemCount();
}

void AllDocumentsInWindow(benchmark::State& state)
{
    RebuildFrames(state, 1);
}

void BaselineStorageSearchOneWord(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = scene.storage->searchDocuments(kSearchWord).size();
    }
    state.counters["Treffer"] = double(hits);
}

// The same search right after the storage listed every document and that list was freed beside it, the
// state the window's search finds when the user searches from "Alle Dokumente". The whole list reads on
// a connection of its own and the search makes no temporary table, so neither the list's pages nor its
// freed rows stand in the search's way; what it still costs above the search repeated alone is the
// processor's caches, which the 100,000 rows filled. What the window adds to a search is its figure
// beside this one.
void BaselineStorageSearchAfterListAll(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::size_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Disposal::later(scene.storage->listDocuments(kKbListAll));
        Disposal::settle();
        state.ResumeTiming();
        hits = scene.storage->searchDocuments(kSearchWord).size();
    }
    state.counters["Treffer"] = double(hits);
}

// From "Alle Dokumente", as the user searches: the word in the field, Enter, the hits in the list.
// Bringing the whole list back between the searches is not measured, nor the freeing of the rows that
// list replaced: a user's search finds the list before it long freed. The window's connection searches
// once before, as the baseline's did in the searches before it: a connection's first search, which
// reads the index into its cache, is not what either figure is about.
void SearchRowOneWord(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    scene.openSearchRow();
    auto* field = dynamic_cast<zumbra::GuiTextCtrl*>(scene.root()->findByName("search"));
    if (!field) {
        state.SkipWithError("Kein Suchfeld");
        return;
    }
    field->setText(kSearchWord);
    scene.window->runSearch();
    std::size_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(std::string());
        scene.window->runSearch();
        field->setText(kSearchWord);
        Disposal::settle();
        state.ResumeTiming();
        scene.window->runSearch();
        hits = scene.window->listedEntries().size();
    }
    state.counters["Treffer"] = double(hits);
    field->setText(std::string());
    scene.window->runSearch();
}

void BaselinePlainListBesideView(benchmark::State& state)
{
    TheScene().addCategorisedView();
    RebuildFrames(state, 1);
}

void CategorisedViewTwoColumns(benchmark::State& state)
{
    TheScene().addCategorisedView();
    RebuildFrames(state, 3000);
}

// Ctrl+S on a new document while "Favoriten" is shown: the store's create, the switch to "Alle
// Dokumente" with its one rebuild of the navigation and the list, the new row selected and previewed,
// and a frame. Opening the window, going back to "Favoriten" and closing it again are not measured.
void SaveNewDocumentInWindow(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        state.PauseTiming();
        scene.showNode(NodeId(NavNode::Favourites));
        scene.window->newDocument(nullptr);
        MainWindow::OpenDocument* document =
            scene.window->openDocuments().empty() ? nullptr : scene.window->openDocuments().back().get();
        if (!document) {
            state.SkipWithError("Das Dokumentfenster ist nicht aufgegangen");
            return;
        }
        state.ResumeTiming();
        const bool saved = scene.window->saveDocument(*document);
        scene.frame();
        state.PauseTiming();
        scene.window->closeDocument(*document, false);
        state.ResumeTiming();
        if (!saved || scene.window->currentNode() != NodeId(NavNode::AllDocuments)) {
            state.SkipWithError("Das Dokument ist nicht angelegt");
            return;
        }
    }
    state.counters["Zeilen"] = scene.list->itemCount();
    // An empty list takes the preview's editor with it: the scene outlives the editors' font cache,
    // which goes with the other statics at exit.
    scene.showNode(NodeId(NavNode::Favourites));
}

int PageRows(const zumbra::GuiTreeListCtrl& list)
{
    return std::max(1, (list.height - list.headerHeight()) / std::max(1, list.rowHeightPixels()));
}

void BaselineUnchangedFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.frame();
    for (auto _ : state) {
        scene.frame();
    }
}

void ScrollListOnePage(benchmark::State& state)
{
    Scene& scene = TheScene();
    const int page = PageRows(*scene.list);
    const int pages = scene.list->visibleRowCount() / page - 1;
    int turn = 0;
    for (auto _ : state) {
        // A page down a frame; back to the top before the end.
        const bool back = ++turn % std::max(2, pages) == 0;
        GuiBenchWindow::wheel(scene.list, back ? page * pages : -page);
        scene.frame();
    }
    state.counters["Seite_Zeilen"] = page;
}

BENCHMARK(BaselineStorageListAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AllDocumentsInWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SaveNewDocumentInWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BaselineStorageSearchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineStorageSearchAfterListAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SearchRowOneWord)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BaselineUnchangedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollListOnePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselinePlainListBesideView)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CategorisedViewTwoColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
