// What a user feels in the main window on a base of 20,000 documents, each from the key to the final
// picture, beside the storage work behind it from the same run: Ctrl+S in a document window beside
// saving the document through the store and listing the shown node again (the list shows the saved
// title), Ctrl+W closing a document window beside an unchanged frame (nothing is stored), choosing
// another navigation node beside the storage's list of that node, and a caret's blink and a key typed
// into the search field or into the form editor (1,000 lines) beside a frame of the whole window; idle
// with a blinking caret, the share of a processor core the program takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "core/Disposal.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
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

    void pressKey(SDL_Keycode symbol, SDL_Scancode scancode, zumbra::AppWindow* target, Uint16 modifiers = KMOD_LCTRL)
    {
        PressBenchKey(*window, symbol, scancode, modifiers, target);
    }

    // A letter typed to its presented picture; every 20th time the 19 letters before are taken back by
    // backspace first, unmeasured, so that the text keeps its length.
    void typeLetter(benchmark::State& state, zumbra::AppWindow* target)
    {
        if (++typed % 20 == 0) {
            state.PauseTiming();
            for (int i = 0; i < 19; ++i) {
                pressKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, target, KMOD_NONE);
            }
            state.ResumeTiming();
        }
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = target->id;
        text.text.text[0] = 'a';
        window->injectedEvents.push_back(text);
        settle();
    }

    // The window of a dialog that holds a widget of that name; null when none does.
    static zumbra::AppWindow* dialogWith(const char* name)
    {
        for (zumbra::AppWindow* shown : zumbra::GuiEngine::windows) {
            if (shown != zumbra::GuiEngine::mainWindow && shown->root && shown->root->findByName(name)) {
                return shown;
            }
        }
        return nullptr;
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
    int typed = 0;
    int forms = 0;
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

// A letter typed into the search field, to the presented picture.
void KeyInSearchField(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    scene.pressKey(SDLK_f, SDL_SCANCODE_F, zumbra::GuiEngine::mainWindow);
    if (!zumbra::GuiEngine::mainWindow->root->findByName("search")) {
        state.SkipWithError("Die Suchzeile ist nicht offen");
        return;
    }
    for (auto _ : state) {
        scene.typeLetter(state, zumbra::GuiEngine::mainWindow);
    }
    scene.pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, zumbra::GuiEngine::mainWindow, KMOD_NONE);
}

// A letter typed into "Neue Maske" over the main window, with its name asked and answered and 1,000
// lines in the definition, the caret on a line in the middle of the field's view. Opening the editor is
// not measured.
void KeyInFormEditor1000Lines(benchmark::State& state)
{
    Scene& scene = TheScene();
    zumbra::GuiWindow* root = zumbra::GuiEngine::mainWindow->root.get();
    root->postCommand(zumbra::kCommandMenu, kCmdNewForm, 0, root);
    scene.settle();
    zumbra::AppWindow* ask = Scene::dialogWith("input");
    if (!ask) {
        state.SkipWithError("Der Name der Maske wird nicht erfragt");
        return;
    }
    ask->root->findByName("input")->setValueText("Aufgabe " + std::to_string(++scene.forms));
    scene.pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN, ask, KMOD_NONE);
    scene.settle();
    zumbra::AppWindow* editor = Scene::dialogWith("form_definition");
    if (!editor) {
        state.SkipWithError("Der Maskeneditor ist nicht aufgegangen");
        return;
    }
    auto* field = dynamic_cast<zumbra::GuiTextCtrl*>(editor->root->findByName("form_definition"));
    std::string text;
    for (int line = 0; line < 1000; ++line) {
        text += "    {\"name\": \"Feld " + std::to_string(line) + "\", \"type\": \"text\", \"label\": \"Feld\"},\n";
    }
    field->setText(text);
    field->cursor = int(text.find("Feld 12\"")) + 7;
    field->keepCaretVisible();
    scene.settle();
    for (auto _ : state) {
        scene.typeLetter(state, editor);
    }
    state.counters["Zeilen"] = 1000;
    scene.pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, editor, KMOD_NONE);
}

// Two seconds of the run loop at its own pace (60 turns a second) with the search field's caret
// blinking and nothing else happening: the processor time the program takes, in percent of one core.
void IdleWithBlinkingCaret(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.showNode(NodeId(NavNode::AllDocuments));
    scene.pressKey(SDLK_f, SDL_SCANCODE_F, zumbra::GuiEngine::mainWindow);
    scene.window->framesPerSecond = 60;
    double share = 0;
    for (auto _ : state) {
        timespec cpuStart{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
        const Uint32 start = SDL_GetTicks();
        while (SDL_GetTicks() - start < 2000) {
            scene.window->runTurn();
        }
        timespec cpuEnd{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
        const double cpu = double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
        share = 100.0 * cpu / (double(SDL_GetTicks() - start) / 1000.0);
    }
    scene.window->framesPerSecond = 0;
    state.counters["Kern_Prozent"] = share;
    scene.pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, zumbra::GuiEngine::mainWindow, KMOD_NONE);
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

// The rows read are handed to the disposal thread and freed outside the time, as the window hands over
// the rows it replaces, so that the baseline holds no freeing the window skips.
void BaselineStorageListNoFolder(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<KbDocumentInfo> listed = scene.storage().listDocuments(kKbListInNoFolder);
        rows = listed.size();
        Disposal::later(std::move(listed));
        state.PauseTiming();
        Disposal::settle();
        state.ResumeTiming();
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
BENCHMARK(KeyInSearchField)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(KeyInFormEditor1000Lines)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(IdleWithBlinkingCaret)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(CloseKeyInDocumentWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BaselineStorageListNoFolder)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ChooseAnotherNavigationNode)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
