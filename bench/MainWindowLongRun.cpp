// A long session in the main window: a screenplay, played by the real player inside the window's run
// loop, opens 1,000 documents one after another from the documents list, types into each, saves it with
// Ctrl+S and closes it with Ctrl+W. The process's resident memory after all of them may be at most 1.2
// times its memory after the first 100: what a closed window, a save or a refreshed list leaves behind
// must not pile up. Both readings are taken as the system sees them and again after malloc_trim, which
// hands the allocator's free memory back, so a figure over its target shows whether the program holds
// the memory or the allocator keeps it; the mapped files' share, the heap in use and SQLite's page
// cache within it are counters too. Every document must carry the typed text in a new revision
// afterwards, so a screenplay that silently did nothing cannot pass.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <sqlite3.h>

#include "gui/DemoPlayer.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindow.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

constexpr int kDocuments = 1000;
constexpr int kFirstPart = 100;
const std::string kBaseName = "Lauf";
// Brackets occur in no text of the bench base, so finding them proves the typing was saved.
const std::string kTyped = "[bearbeitet] ";

double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The screenplay for documents [from, to): each is chosen in the list and opened with Return, edited
// in its own window, saved and closed. A save that failed leaves the window modified, so Ctrl+W asks
// whether to save and the window never closes: the wait for the close then fails the screenplay.
std::string Screenplay(int from, int to)
{
    const std::string mainWindow = "\"" + kBaseName + " – Tovix\"";
    std::string text = "scene \"Dokumente " + std::to_string(from + 1) + " bis " + std::to_string(to) + "\"\n";
    for (int d = from; d < to; ++d) {
        const std::string title = "Dokument " + std::to_string(d);
        const std::string documentWindow = "\"" + title + " – Tovix\"";
        text += "window " + mainWindow + "\n";
        text += "set documents \"" + title + "\"\n";
        text += "key Return\n";
        text += "wait_window " + documentWindow + " 5\n";
        text += "window " + documentWindow + "\n";
        text += "type \"" + kTyped + "\"\n";
        text += "wait_value doc_info \"Ungespeicherte Änderungen – Strg+S speichert\" 5\n";
        text += "key ctrl+s\n";
        text += "key ctrl+w\n";
        text += "wait_window_closed " + documentWindow + " 5\n";
    }
    return text;
}

// The base of 1,000 documents and the program's window open on it, as the program starts.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        BuildBenchDocumentBase(folder.path(kBaseName + ".kb"), kBaseName, owner, kDocuments);
        WriteBenchStartFiles(folder.path(""), kBaseName + ".kb", owner);
        window = StartBenchWindow(folder.path("tovix.ini"));
        zumbra::GuiTreeListCtrl* list = FindBenchTreeList("documents");
        if (!list || list->itemCount() != kDocuments) {
            throw std::runtime_error("Das Fenster zeigt nicht alle Dokumente");
        }
        // The window starts in the navigation, where Return moves on to the list instead of opening.
        window->mainWindow->root->setFocus(list);
        for (const KbDocumentInfo& info : window->database()->listDocuments(kKbListAll)) {
            firstRevisions[info.document_uuid] = info.revision_uuid;
        }
    }

    // Plays the screenplay to its end; false with error when it failed or stopped early.
    bool play(const std::string& screenplay, std::string& error)
    {
        zumbra::DemoPlayer player(window.get());
        player.speed = 100;
        if (!player.parseScreenplay(screenplay)) {
            error = player.error;
            return false;
        }
        window->demoPlayer = &player;
        while ((player.state == zumbra::DemoPlayer::kWaiting || player.state == zumbra::DemoPlayer::kPlaying) &&
               window->runTurn()) {
        }
        window->demoPlayer = nullptr;
        if (player.state != zumbra::DemoPlayer::kFinished) {
            error = player.error.empty() ? "Das Drehbuch ist nicht zu Ende gespielt" : player.error;
            return false;
        }
        return true;
    }

    // The documents whose current revision is a new one holding the typed text.
    int editedDocuments()
    {
        int edited = 0;
        for (const auto& [documentId, firstRevision] : firstRevisions) {
            KbdDocument document;
            KbDocumentInfo info;
            std::string error;
            if (window->database()->loadDocument(documentId, document, info, error) &&
                info.revision_uuid != firstRevision && document.plainText().find(kTyped) != std::string::npos) {
                ++edited;
            }
        }
        return edited;
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    std::unique_ptr<MainWindow> window;
    std::map<std::string, std::string> firstRevisions;
};

// The resident memory of files mapped into the process (a database read through its mapping among
// them), in megabytes; 0 when the system does not tell.
double ResidentFileMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssFile:", 0) == 0) {
            return std::stod(line.substr(8)) * 1024 / 1e6;
        }
    }
    return 0;
}

// What the process holds at one point of the run: its resident memory before and after handing the
// allocator's free memory back, the share of it that mapped files hold, the bytes in use on the heap
// and SQLite's share of them.
struct Reading
{
    double resident = 0;
    double trimmed = 0;
    double files = 0;
    double heap = 0;
    double sqlite = 0;
};

Reading ReadMemory()
{
    Reading reading;
    reading.resident = ResidentMegabytes();
    malloc_trim(0);
    reading.trimmed = ResidentMegabytes();
    reading.files = ResidentFileMegabytes();
    const struct mallinfo2 heap = mallinfo2();
    reading.heap = double(heap.uordblks + heap.hblkhd) / 1e6;
    reading.sqlite = double(sqlite3_memory_used()) / 1e6;
    return reading;
}

void OpenEditSaveClose1000Documents(benchmark::State& state)
{
    Scene scene;
    Reading afterFirst;
    Reading afterAll;
    for (auto _ : state) {
        std::string error;
        if (!scene.play(Screenplay(0, kFirstPart), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        afterFirst = ReadMemory();
        state.ResumeTiming();
        if (!scene.play(Screenplay(kFirstPart, kDocuments), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        afterAll = ReadMemory();
        state.ResumeTiming();
    }
    const int edited = scene.editedDocuments();
    state.counters["Bearbeitet"] = edited;
    state.counters["RSS_100_MB"] = afterFirst.trimmed;
    state.counters["RSS_1000_MB"] = afterAll.trimmed;
    state.counters["Verhältnis"] = afterAll.trimmed / afterFirst.trimmed;
    state.counters["RSS_100_ohne_trim_MB"] = afterFirst.resident;
    state.counters["RSS_1000_ohne_trim_MB"] = afterAll.resident;
    state.counters["Verhältnis_ohne_trim"] = afterAll.resident / afterFirst.resident;
    state.counters["Dateien_100_MB"] = afterFirst.files;
    state.counters["Dateien_1000_MB"] = afterAll.files;
    state.counters["Heap_100_MB"] = afterFirst.heap;
    state.counters["Heap_1000_MB"] = afterAll.heap;
    state.counters["SQLite_100_MB"] = afterFirst.sqlite;
    state.counters["SQLite_1000_MB"] = afterAll.sqlite;
    if (edited != kDocuments) {
        const std::string message = "Nur " + std::to_string(edited) + " von " + std::to_string(kDocuments) +
                                    " Dokumenten haben eine neue Fassung mit dem getippten Text";
        state.SkipWithError(message.c_str());
    }
}

BENCHMARK(OpenEditSaveClose1000Documents)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
