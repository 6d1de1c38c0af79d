// Documents of 4 and 16 MB of text (the most a stored document may hold) shown in the preview of the
// main window. Two figures each: the memory the shown document costs, as a multiple of its text (the
// resident memory after malloc_trim with the big document shown and laid out, minus that with a short
// one shown; also per byte of its stored body, and the peak on the way there, reading and converting
// included, per byte of the stored body), and the longest frame while its layout goes on, beside
// an idle frame of the same window. The document is read and converted off the frame: the longest
// frame meanwhile, the frame that shows it and the time until then are counters of their own. The text
// is German words in paragraphs of 4,000 bytes, so that 16 MB stay within the stored document's limit,
// and the same text as one paragraph, which the layout must take in pieces as well; beside them a table
// of 10,000 rows of 64 cells and a text of 600,000 line breaks, whose bodies cost the most to read and
// convert for what they show, and the same table encrypted for the window's ID, which is decrypted
// before it is read.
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

// The resident memory's peak since the last ForgetResidentPeak (VmHWM).
double PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// The peak starts again from the memory resident now.
void ForgetResidentPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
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

KbdDocument TableDocument(int rows, int columns)
{
    KbdDocument document;
    document.title = "Tabelle";
    document.setField("$Form", "text", {"Notiz"});
    RtBlock table;
    table.type = RtBlock::kTable;
    table.rows.resize(std::size_t(rows));
    for (RtTableRow& row : table.rows) {
        row.cells.resize(std::size_t(columns));
    }
    document.body.blocks.push_back(std::move(table));
    return document;
}

KbdDocument LineBreaksDocument(int breaks)
{
    KbdDocument document;
    document.title = "Zeilenumbrüche";
    document.setField("$Form", "text", {"Notiz"});
    RtBlock paragraph;
    paragraph.runs.resize(std::size_t(breaks));
    for (RtRun& run : paragraph.runs) {
        run.type = RtRun::kLineBreak;
    }
    document.body.blocks.push_back(std::move(paragraph));
    return document;
}

// The base with a short document and the big ones, written once per process.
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
        KbdDocument sealedTable = TableDocument(10000, 64);
        sealedTable.title = "Verschlüsselte Tabelle";
        sealedTable.readers = {owner.id};
        if (!kb->createDocument(TableDocument(10000, 64), id, error) ||
            !kb->createDocument(LineBreaksDocument(600000), id, error) || !kb->createDocument(sealedTable, id, error)) {
            throw std::runtime_error(error);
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
        if (!list || list->itemCount() != 8) {
            throw std::runtime_error("Das Fenster zeigt die Dokumente nicht");
        }
    }

    // Selects the row of the title (followed by the row's marks) and draws the frame that answers the
    // click; that frame's milliseconds.
    double select(const std::string& title, const std::string& marks = "")
    {
        for (int i = 0; i < list->itemCount(); ++i) {
            if (list->item(i)->texts[0] == title + marks) {
                const Clock::time_point start = Clock::now();
                list->select(i, true);
                frame();
                return MillisecondsSince(start);
            }
        }
        throw std::runtime_error("Keine Zeile " + title);
    }

    // Runs frames until the preview shows the document the list selected. The longest frame while it is
    // prepared off the frame, and the one that shows it into `showing`.
    double waitForPreview(double* showing = nullptr)
    {
        double longest = 0;
        double last = 0;
        while (window->previewPreparing() || !preview()) {
            longest = std::max(longest, last);
            const Clock::time_point start = Clock::now();
            zumbra::GuiEngine::requestRedraw();
            frame();
            last = MillisecondsSince(start);
        }
        if (showing) {
            *showing = last;
        }
        return longest;
    }

    // The bytes of the document's stored body (with the blobs it refers to).
    std::size_t storedBytes(const std::string& title) const
    {
        for (const MainWindow::ListEntry& entry : window->listedEntries()) {
            if (entry.info.title == title) {
                return std::size_t(entry.info.size);
            }
        }
        return 0;
    }

    void show(const std::string& title)
    {
        select(title);
        waitForPreview();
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

void Show(benchmark::State& state, const std::string& title, const std::string& marks = "")
{
    Scene scene;
    double ratio = 0;
    double storedRatio = 0;
    double peakRatio = 0;
    double firstFrame = 0;
    double shownAfter = 0;
    double preparingFrame = 0;
    double showingFrame = 0;
    double longestFrame = 0;
    int frames = 0;
    for (auto _ : state) {
        scene.show("Klein");
        const double before = ResidentBytes();
        ForgetResidentPeak();
        const Clock::time_point clicked = Clock::now();
        firstFrame = scene.select(title, marks);
        preparingFrame = std::max(firstFrame, scene.waitForPreview(&showingFrame));
        shownAfter = MillisecondsSince(clicked);
        longestFrame = 0;
        RichTextEditor* editor = scene.preview();
        frames = 1;
        while (editor->pendingLayouts > 0) {
            const Clock::time_point start = Clock::now();
            scene.frame();
            longestFrame = std::max(longestFrame, MillisecondsSince(start));
            ++frames;
        }
        std::string text;
        editor->getValueText(text);
        const double peak = PeakResidentBytes() - before;
        const double grown = ResidentBytes() - before;
        ratio = grown / double(std::max<std::size_t>(text.size(), 1));
        storedRatio = grown / double(std::max<std::size_t>(scene.storedBytes(title), 1));
        peakRatio = peak / double(std::max<std::size_t>(scene.storedBytes(title), 1));
    }
    state.counters["Spitze_je_gespeichertem_Byte"] = peakRatio;
    state.counters["Speicher_je_Textbyte"] = ratio;
    state.counters["Speicher_je_gespeichertem_Byte"] = storedRatio;
    state.counters["Erstes_Bild_ms"] = firstFrame;
    state.counters["Gezeigt_ms"] = shownAfter;
    state.counters["Vorbereitung_Bild_ms"] = preparingFrame;
    state.counters["Zeigen_Bild_ms"] = showingFrame;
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

void ShowTableInPreview(benchmark::State& state)
{
    Show(state, "Tabelle");
}

void ShowLineBreaksInPreview(benchmark::State& state)
{
    Show(state, "Zeilenumbrüche");
}

void ShowEncryptedTableInPreview(benchmark::State& state)
{
    Show(state, "Verschlüsselte Tabelle", "  [verschlüsselt]");
}

BENCHMARK(BaselineIdleFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ShowInPreview)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ShowOneParagraphInPreview)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ShowTableInPreview)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ShowLineBreaksInPreview)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ShowEncryptedTableInPreview)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
