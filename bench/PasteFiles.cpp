// Pasting many files into a new document window: ten times the files beside the same paste of a tenth of
// them, in the same run. Each file is stored as a blob and the editor takes them all as one edit, so
// the paste grows with the number of files; the window is closed unsaved after each paste, which
// deletes its blobs again, outside the measured time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainwindow/MainWindow.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kManyFiles = 1000;

// An empty base, the window open on it and kManyFiles small files of distinct content, made once per
// process.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        std::string error;
        if (!KnowledgeBase::create(basePath, "Ablage", owner, error)) {
            throw std::runtime_error(error);
        }
        WriteBenchStartFiles(folder.path(""), "Ablage.kb", owner);
        for (int i = 0; i < kManyFiles; ++i) {
            paths.push_back(folder.path("datei-" + std::to_string(i) + ".txt"));
            std::ofstream(paths.back(), std::ios::binary) << "Inhalt der Datei " << i << '\n';
        }
        window = StartBenchWindow(settingsPath);
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    std::string basePath = folder.path("Ablage.kb");
    std::string settingsPath = folder.path("tovix.ini");
    std::vector<std::string> paths;
    std::unique_ptr<MainWindow> window;
    int windowNumber = 9000;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void PasteFiles(benchmark::State& state, std::size_t count)
{
    Scene& scene = TheScene();
    MainWindow& window = *scene.window;
    const std::vector<std::string> paths(scene.paths.begin(), scene.paths.begin() + std::ptrdiff_t(count));
    for (auto _ : state) {
        auto document = std::make_unique<MainWindow::OpenDocument>();
        document->document.title = "Neu";
        document->isNew = true;
        document->windowNumber = ++scene.windowNumber;
        window.openDocumentWindow(std::move(document));
        MainWindow::OpenDocument& opened = *window.openDocuments().back();
        const Clock::time_point start = Clock::now();
        window.insertPastedFiles(opened.windowNumber, paths);
        while (window.awaitedDialog() == DialogKind::InsertProgress && window.runTurn()) {
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        window.closeDocument(opened, false);
        window.runTurn();
    }
    state.counters["Dateien"] = double(count);
}

void BaselinePaste100Files(benchmark::State& state)
{
    PasteFiles(state, kManyFiles / 10);
}

void Paste1000Files(benchmark::State& state)
{
    PasteFiles(state, kManyFiles);
}

BENCHMARK(BaselinePaste100Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Paste1000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
