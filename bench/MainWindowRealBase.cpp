// What a person feels in the main window on a base made as users make theirs (RealisticBaseBenchSupport.h,
// 100,000 documents or TOVIX_BENCH_N), each action from its click or key through the run loop to the
// final picture, beside the storage work it needs from the same run: choosing "Alle Dokumente", "Nach
// Datum" and "Unverknüpfte Dokumente" beside the storage's list of that node, sorting by a column header,
// searching "die" (two thirds of the documents) and Escape closing the search beside the storage's
// search and list (the node and the search also after a commit, when the window must read them), Ctrl+S of a one-letter
// change beside the store's save, saving a new view and opening the categorised view beside the storage's list with the
// view's values, and a rebuild of the navigation's counts beside the storage's counts, with the condition values it
// read per rebuild.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <SDL.h>
#include <sqlite3.h>

#include "core/Disposal.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"
#include "model/ViewValuesByDocument.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "RealisticBaseBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

// The list's column "Geändert".
constexpr int kChangedColumn = 3;
const std::string kSearchWord = "die";

// The base, the program's window open on it, made once per process. The baselines use the window's own
// connection, as the window does, so its writes are not taken for another program's.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        CopyRealisticBase(basePath, documents, owner);
        WriteBenchStartFiles(folder.path(""), "Realistisch.kb", owner);
        window = StartBenchWindow(settingsPath);
        navigation = FindBenchTreeList("navigation");
        list = FindBenchTreeList("documents");
        if (!navigation || !list || list->itemCount() < documents / 2) {
            throw std::runtime_error("Das Fenster zeigt nicht alle Dokumente");
        }
        edited = storage().listDocuments(kKbListAll).at(std::size_t(documents / 3)).document_uuid;
    }

    KnowledgeBase& storage() { return *window->database(); }
    zumbra::GuiWindow* root() const { return zumbra::GuiEngine::mainWindow->root.get(); }

    void settle() { SettleBenchWindow(*window); }

    void pressKey(SDL_Keycode symbol, SDL_Scancode scancode, Uint16 modifiers, zumbra::AppWindow* target)
    {
        PressBenchKey(*window, symbol, scancode, modifiers, target);
    }

    void click(int x, int y)
    {
        SDL_Event button{};
        button.type = SDL_MOUSEBUTTONDOWN;
        button.button.windowID = zumbra::GuiEngine::mainWindow->id;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.state = SDL_PRESSED;
        button.button.clicks = 1;
        button.button.x = x;
        button.button.y = y;
        window->injectedEvents.push_back(button);
        button.type = SDL_MOUSEBUTTONUP;
        button.button.state = SDL_RELEASED;
        window->injectedEvents.push_back(button);
        settle();
    }

    // Chooses the navigation row as a click does, up to the final picture.
    void showNode(int id)
    {
        ChooseBenchNode(*window, *navigation, id);
        window->runTurn();
    }

    // A node shown before some time ago finds the list it replaced long freed: that freeing, which a
    // rebuild holds back until it is built, is not the next action's. Nor is the sort an earlier
    // benchmark left, with which every rebuild sorts the rows anew: it is the sort's own figure.
    void showNodeAndSettle(int id)
    {
        list->sortBy(-1, true);
        showNode(id);
        Disposal::settle();
    }

    // The log goes back into the file after 10,000 pages (a save writes about 45), in the commit that
    // crosses them, which then takes tens or hundreds of ms: it fell into either side's saves by
    // chance. The store's save and the window's each start from an empty log, and neither reaches it.
    void emptyLog() const
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(basePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
    }

    zumbra::GuiTextCtrl* searchField() const
    {
        return dynamic_cast<zumbra::GuiTextCtrl*>(root()->findByName("search"));
    }

    BenchFolder folder;
    Identity owner;
    int documents = BenchCount();
    std::string basePath = folder.path("Realistisch.kb");
    std::string settingsPath = folder.path("tovix.ini");
    std::unique_ptr<MainWindow> window;
    zumbra::GuiTreeListCtrl* navigation = nullptr;
    zumbra::GuiTreeListCtrl* list = nullptr;
    std::string edited;
    int edits = 0;
    int newViews = 0;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

bool SaveThroughStore(Scene& scene, std::string& error);

// Whether a document is saved before the action, outside the time: the list of all documents the
// window holds then no longer shows the file, so nothing can be taken from it.
enum class Before
{
    Nothing,
    ACommit,
};

// Storage work measured alone: what it gives back is freed outside the time, as the window frees it.
// The work returns what it read; it is handed to the disposal thread and freed outside the time, as
// the window hands over the rows it replaces, so that the baseline holds no freeing the window skips.
template <typename Work>
void MeasureStorageWork(benchmark::State& state, const char* counter, Work&& work, Before before = Before::Nothing)
{
    std::size_t rows = 0;
    std::string error;
    for (auto _ : state) {
        if (before == Before::ACommit) {
            state.PauseTiming();
            if (!SaveThroughStore(TheScene(), error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            state.ResumeTiming();
        }
        auto result = work();
        rows = result.size();
        Disposal::later(std::move(result));
        state.PauseTiming();
        Disposal::settle();
        state.ResumeTiming();
    }
    state.counters[counter] = double(rows);
}

void StorageList(benchmark::State& state, int kind, Before before = Before::Nothing)
{
    Scene& scene = TheScene();
    MeasureStorageWork(
        state, "Zeilen", [&] { return scene.storage().listDocuments(kind); }, before);
}

void BaselineStorageListAll(benchmark::State& state)
{
    StorageList(state, kKbListAll);
}

void BaselineStorageListUnlinked(benchmark::State& state)
{
    StorageList(state, kKbListWithoutLinks);
}

// A commit leaves the connections' caches to be read anew, which the window's reads after a save meet.
void BaselineStorageListUnlinkedAfterACommit(benchmark::State& state)
{
    StorageList(state, kKbListWithoutLinks, Before::ACommit);
}

// From "Favoriten", a short list, to the node by a click, to its final picture.
void ChooseNode(benchmark::State& state, int node, Before before = Before::Nothing)
{
    Scene& scene = TheScene();
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        scene.showNodeAndSettle(NodeId(NavNode::Favourites));
        if (before == Before::ACommit && !SaveThroughStore(scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.ResumeTiming();
        scene.showNode(node);
    }
    state.counters["Zeilen"] = scene.list->itemCount();
}

void ChooseAllDocuments(benchmark::State& state)
{
    ChooseNode(state, NodeId(NavNode::AllDocuments));
}

void ChooseByDate(benchmark::State& state)
{
    ChooseNode(state, NodeId(NavNode::ByDate));
}

void ChooseUnlinked(benchmark::State& state)
{
    ChooseNode(state, NodeId(NavNode::Unlinked));
}

void ChooseUnlinkedAfterACommit(benchmark::State& state)
{
    ChooseNode(state, NodeId(NavNode::Unlinked), Before::ACommit);
}

// A click on the header of "Geändert" in "Alle Dokumente", descending and ascending in turn.
void SortByColumnHeader(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNodeAndSettle(NodeId(NavNode::AllDocuments));
    SDL_Rect header{};
    if (!scene.list->findDemoItem("header." + std::to_string(kChangedColumn), &header)) {
        state.SkipWithError("Keine Spalte Geändert");
        return;
    }
    for (auto _ : state) {
        scene.click(header.x + header.w / 2, header.y + header.h / 2);
    }
    state.counters["Zeilen"] = scene.list->itemCount();
}

void BaselineStorageSearch(benchmark::State& state)
{
    Scene& scene = TheScene();
    MeasureStorageWork(state, "Treffer", [&] { return scene.storage().searchDocuments(kSearchWord); });
}

void BaselineStorageSearchAfterACommit(benchmark::State& state)
{
    Scene& scene = TheScene();
    MeasureStorageWork(
        state, "Treffer", [&] { return scene.storage().searchDocuments(kSearchWord); }, Before::ACommit);
}

// Ctrl+F, then the word typed in the field.
zumbra::GuiTextCtrl* OpenSearchWithWord(Scene& scene)
{
    scene.pressKey(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL, zumbra::GuiEngine::mainWindow);
    zumbra::GuiTextCtrl* field = scene.searchField();
    if (field) {
        field->setText(kSearchWord);
        scene.settle();
    }
    return field;
}

// From "Alle Dokumente" with the word typed in the search row: Enter to the hits' final picture, then
// Escape to the final picture of "Alle Dokumente" again. Only the one step of `measured` is timed.
enum class SearchStep
{
    Enter,
    Escape,
};

void SearchAndClose(benchmark::State& state, SearchStep measured, Before before = Before::Nothing)
{
    Scene& scene = TheScene();
    std::size_t hits = 0;
    std::size_t rows = 0;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        scene.showNodeAndSettle(NodeId(NavNode::AllDocuments));
        if (!OpenSearchWithWord(scene)) {
            state.SkipWithError("Kein Suchfeld");
            return;
        }
        if (before == Before::ACommit && !SaveThroughStore(scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Disposal::settle();
        if (measured == SearchStep::Enter) {
            state.ResumeTiming();
        }
        scene.pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, zumbra::GuiEngine::mainWindow);
        if (measured == SearchStep::Enter) {
            state.PauseTiming();
        }
        hits = scene.window->listedEntries().size();
        Disposal::settle();
        if (measured == SearchStep::Escape) {
            state.ResumeTiming();
        }
        scene.pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, zumbra::GuiEngine::mainWindow);
        if (measured == SearchStep::Enter) {
            state.ResumeTiming();
        }
        rows = scene.window->listedEntries().size();
    }
    state.counters["Treffer"] = double(hits);
    state.counters["Zeilen"] = double(rows);
}

void SearchDie(benchmark::State& state)
{
    SearchAndClose(state, SearchStep::Enter);
}

void SearchDieAfterACommit(benchmark::State& state)
{
    SearchAndClose(state, SearchStep::Enter, Before::ACommit);
}

void EscapeClosesSearch(benchmark::State& state)
{
    SearchAndClose(state, SearchStep::Escape);
}

// The one letter that the user's change adds to the title or takes away again.
std::string EditedTitle(const std::string& title)
{
    return !title.empty() && title.back() == 'x' ? title.substr(0, title.size() - 1) : title + "x";
}

// The edited document saved through the store with one letter more or less in its title.
bool SaveThroughStore(Scene& scene, std::string& error)
{
    KbdDocument document;
    KbDocumentInfo info;
    std::string revision;
    if (!scene.storage().loadDocument(scene.edited, document, info, error)) {
        return false;
    }
    document.title = EditedTitle(document.title);
    return scene.storage().saveDocument(info.revision_uuid, document, revision, error);
}

void BaselineStoreSave(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.emptyLog();
    std::string error;
    for (auto _ : state) {
        if (!SaveThroughStore(scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

// Ctrl+S in the window of a document changed by one letter, while "Alle Dokumente" is shown. Opening the
// window (with the focus and pointer events that follow it) and typing the letter are not measured; the
// window stays open.
void SaveOneLetterChange(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The log emptied by another connection is a change the window reads everything again for, once it
    // looks for changes from outside (every 250 ms): that reading belongs here, not to a save below.
    scene.emptyLog();
    SDL_Delay(300);
    scene.settle();
    scene.showNodeAndSettle(NodeId(NavNode::AllDocuments));
    scene.window->openDocument(scene.edited);
    SettleOpenedWindow(*scene.window);
    MainWindow::OpenDocument* document =
        scene.window->openDocuments().empty() ? nullptr : scene.window->openDocuments().back().get();
    if (!document || !document->titleField) {
        state.SkipWithError("Das Dokumentfenster ist nicht aufgegangen");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::string title;
        document->titleField->getValueText(title);
        document->titleField->setText(EditedTitle(title));
        scene.settle();
        Disposal::settle();
        state.ResumeTiming();
        scene.pressKey(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL, document->window);
        if (document->modified) {
            state.SkipWithError("Das Dokument ist nicht gespeichert");
            return;
        }
    }
    scene.window->closeDocument(*document, false);
    scene.settle();
}

// The storage's part of showing the categorised view: every document's row and the values of the
// view's fields.
void BaselineStorageListAllAndViewValues(benchmark::State& state)
{
    Scene& scene = TheScene();
    const std::set<std::string> names = {"$form", "status", "kunde", "nummer", "datum"};
    MeasureStorageWork(state, "Dokumente_mit_Werten", [&] {
        const Disposal::Pause buildFirst;
        Disposal::later(scene.storage().listDocuments(kKbListAll));
        ViewValuesByDocument values;
        scene.storage().viewFieldValues(names, values);
        return values;
    });
}

void OpenCategorisedView(benchmark::State& state)
{
    ChooseNode(state, kFirstViewNode);
}

// A new view stored beside the others while "Alle Dokumente" is shown, as the design editor's OK stores
// it: the store's create and the window's rebuild of the navigation and the list, to the final picture.
void SaveNewView(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNodeAndSettle(NodeId(NavNode::AllDocuments));
    for (auto _ : state) {
        KbdDocument view;
        view.title = "Neue Ansicht " + std::to_string(++scene.newViews);
        view.setField("$Design", "text", {"view"});
        view.setField("$Definition", "text",
                      {"{\"version\": 1, \"name\": \"" + view.title +
                       "\", \"select\": {\"field\": \"Status\", \"eq\": \"offen\"}, "
                       "\"columns\": [{\"field\": \"$Title\"}, {\"field\": \"Kunde\"}]}"});
        std::string id;
        std::string error;
        if (!scene.storage().createDocument(view, id, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        scene.window->refreshList();
        scene.window->runTurn();
        state.PauseTiming();
        Disposal::settle();
        state.ResumeTiming();
    }
}

// The storage's counts of the fixed lists and the short list shown beside them.
void BaselineStorageCounts(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        for (int kind = kKbListAll; kind <= kKbListDesign; ++kind) {
            benchmark::DoNotOptimize(scene.storage().countDocuments(kind));
        }
        benchmark::DoNotOptimize(scene.storage().listDocuments(kKbListFavorites).size());
    }
}

// After a document was saved through the store, the window's rebuild of the navigation with every count
// (fixed lists, folders, views) and of "Favoriten", to the final picture. The condition values read per
// rebuild are a counter: the saved document's, never every document's.
void CountsAfterSave(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNodeAndSettle(NodeId(NavNode::Favourites));
    std::string error;
    std::size_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!SaveThroughStore(scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Disposal::settle();
        const std::size_t before = scene.window->viewConditionReads();
        state.ResumeTiming();
        scene.window->refreshList();
        scene.window->runTurn();
        reads += scene.window->viewConditionReads() - before;
    }
    state.counters["Werte_gelesen_je_Neuaufbau"] =
        double(reads) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

BENCHMARK(BaselineStorageListAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ChooseAllDocuments)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ChooseByDate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BaselineStorageListUnlinked)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ChooseUnlinked)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BaselineStorageListUnlinkedAfterACommit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ChooseUnlinkedAfterACommit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SortByColumnHeader)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BaselineStorageSearch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SearchDie)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BaselineStorageSearchAfterACommit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SearchDieAfterACommit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EscapeClosesSearch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BaselineStoreSave)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(SaveOneLetterChange)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BaselineStorageListAllAndViewValues)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenCategorisedView)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BaselineStorageCounts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CountsAfterSave)->Unit(benchmark::kMillisecond)->Iterations(5);
// Last, since each adds a view that the rebuilds after it would count.
BENCHMARK(SaveNewView)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
