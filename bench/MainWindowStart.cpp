// How long the desktop program takes from making its main window to its first drawn frame, and until
// its list stands, when the last database holds 100,000 documents (TOVIX_BENCH_N) made as users make
// theirs (RealisticBaseBenchSupport.h), beside opening that base and listing all its documents without
// a window in the same run. The window must answer within a second, and its own share until the list
// stands (menus, panes, the navigation tree, a row for every document and the frames) may add at most
// 30 percent. The list stands once the window has presented the frame that shows a row for every
// document and the navigation with every count beside its nodes, the fixed lists', the folders' and
// the view's, as a rebuild shows them; the benchmark checks both before it counts the run. The start
// is the one the program makes: settings naming the base as the last database, the ID from its file
// beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <SDL.h>

#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindow.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "RealisticBaseBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The base, its settings and the ID file in a temporary folder, built once per process. The program
// finds its fonts relative to its working directory, which its start makes the program's folder: here
// the build tree above the bench folder.
class Fixture
{
public:
    Fixture()
    {
        EnterProgramFolder();
        // The cached base has had its first open, which empties superseded revisions once for good, so
        // neither side of the comparison pays it.
        CopyRealisticBase(basePath, documents, owner);
        WriteBenchStartFiles(folder.path(""), "Start.kb", owner);
        SilenceProgramLog();
    }

    BenchFolder folder;
    Identity owner;
    int documents = BenchCount();
    std::string basePath = folder.path("Start.kb");
    std::string settingsPath = folder.path("tovix.ini");
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

void BaselineOpenAndListAll(benchmark::State& state)
{
    Fixture& files = Files();
    std::size_t rows = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::string error;
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(files.basePath, files.owner, error);
        if (!kb) {
            state.SkipWithError(error.c_str());
            break;
        }
        rows = kb->listDocuments(kKbListAll).size();
        state.SetIterationTime(SecondsSince(start));
    }
    state.counters["Zeilen"] = static_cast<double>(rows);
}

// Whether the navigation shows every document beside "Alle Dokumente" and a count beside the view.
bool NavigationCounted(zumbra::GuiTreeListCtrl* navigation, int documents)
{
    std::string viewPrefix = kRealisticViewName;
    viewPrefix += " (";
    const std::string allLine = "Alle Dokumente (" + std::to_string(documents) + ")";
    bool all = false;
    bool view = false;
    for (int i = 0; navigation && i < navigation->itemCount(); ++i) {
        std::string line;
        for (const zumbra::GuiTreeListCtrl::Piece& piece : navigation->cellPieces(i, 0)) {
            line += piece.text;
        }
        // With unread documents the node shows "(unread/total)".
        all = all || line == allLine ||
              (line.rfind("Alle Dokumente (", 0) == 0 &&
               line.find("/" + std::to_string(documents) + ")") != std::string::npos);
        view = view || line.compare(0, viewPrefix.size(), viewPrefix) == 0;
    }
    return all && view;
}

// The start up to the frame the benchmark waits for; the phases are counters in milliseconds, so a
// figure over its target shows where the time goes.
enum class StartEnd
{
    FirstFrame,
    ListStands,
};

void Start(benchmark::State& state, StartEnd end)
{
    Fixture& files = Files();
    double windowSeconds = 0;
    double openSeconds = 0;
    double frameSeconds = 0;
    double listSeconds = 0;
    int rows = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto window = std::make_unique<MainWindow>();
        window->framesPerSecond = 0;
        const Clock::time_point made = Clock::now();
        window->loadSettings(files.settingsPath);
        window->loadIdentity(window->identityFilePath());
        window->openStartDatabase("", true);
        const Clock::time_point opened = Clock::now();
        while (window->drawnFrames == 0 && window->runTurn()) {
        }
        const Clock::time_point drawn = Clock::now();
        zumbra::GuiTreeListCtrl* list = FindBenchTreeList("documents");
        while (end == StartEnd::ListStands && window->startListPending() && window->runTurn()) {
        }
        state.SetIterationTime(SecondsSince(start));
        windowSeconds += std::chrono::duration<double>(made - start).count();
        openSeconds += std::chrono::duration<double>(opened - made).count();
        frameSeconds += std::chrono::duration<double>(drawn - opened).count();
        listSeconds += SecondsSince(drawn);

        rows = list ? list->itemCount() : 0;
        if (!window->database() || window->drawnFrames == 0 ||
            (end == StartEnd::ListStands &&
             (rows != files.documents || !NavigationCounted(FindBenchTreeList("navigation"), files.documents)))) {
            state.SkipWithError("Das Fenster hat die Datenbank nicht mit allen Dokumenten und Anzahlen gezeigt");
            break;
        }
        // The display server tears a closed window's connection down after the client has let go of it,
        // and answers the next connection only then: 50-80 ms on the virtual display, which would fall on
        // every start after the first. A program starts after no other window closed a moment before, so
        // the next start waits outside its time.
        window.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const double milliseconds =
        1000.0 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["Fenster_ms"] = windowSeconds * milliseconds;
    state.counters["Öffnen_ms"] = openSeconds * milliseconds;
    state.counters["Erstes_Bild_ms"] = frameSeconds * milliseconds;
    state.counters["Liste_ms"] = listSeconds * milliseconds;
    state.counters["Zeilen"] = rows;
}

void StartToFirstFrame(benchmark::State& state)
{
    Start(state, StartEnd::FirstFrame);
}

void StartUntilTheListStands(benchmark::State& state)
{
    Start(state, StartEnd::ListStands);
}

BENCHMARK(BaselineOpenAndListAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartUntilTheListStands)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
