// Opening a large document in its window: a stored document of about 1 MB of text (10,000 paragraphs)
// with ten 640 × 480 PNG images among them, opened from the main window, drawn once and closed again,
// beside what no window can spare in the same run: converting the same body into the editing model and
// reading and decoding its ten images. The window's own share (the page, the form rows, the layout of
// the text and the first frame) may at most double it. The phases are counters, so a figure over its
// target shows where the time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "mainwindow/MainWindow.h"
#include "model/KbdDocument.h"
#include "richtext/RtBodyConversion.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "GuiBenchSupport.h"
#include "StoreBenchSupport.h"
#include "WindowBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParagraphs = 10000;
constexpr int kImages = 10;

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A picture that does not compress to nothing: bands of colour with a pattern that differs per image.
std::string BenchPng(const std::string& path, int seed)
{
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!picture) {
        throw std::runtime_error(SDL_GetError());
    }
    auto* pixels = static_cast<Uint32*>(picture->pixels);
    for (int y = 0; y < picture->h; ++y) {
        for (int x = 0; x < picture->w; ++x) {
            const Uint8 r = Uint8((x * 7 + seed * 31) ^ y);
            const Uint8 g = Uint8(y + seed * 17);
            const Uint8 b = Uint8((x * y + seed) >> 3);
            pixels[y * (picture->pitch / 4) + x] = SDL_MapRGB(picture->format, r, g, b);
        }
    }
    const int saved = IMG_SavePNG(picture, path.c_str());
    SDL_FreeSurface(picture);
    if (saved != 0) {
        throw std::runtime_error(SDL_GetError());
    }
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The base with the one large document, the program's window open on it, and a second connection for
// the baseline, made once per process.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        std::string error;
        if (!KnowledgeBase::create(basePath, "Dokument", owner, error)) {
            throw std::runtime_error(error);
        }
        WriteBenchStartFiles(folder.path(""), "Dokument.kb", owner);
        storage = KnowledgeBase::open(basePath, owner, error);
        if (!storage) {
            throw std::runtime_error(error);
        }
        KbdDocument document;
        document.title = "Großes Handbuch";
        document.setField("$Form", "text", {"Notiz"});
        for (int p = 0; p < kParagraphs; ++p) {
            if (p % (kParagraphs / kImages) == kParagraphs / kImages / 2) {
                const int number = int(document.body.blocks.size());
                std::string blob;
                if (!storage->putBlob(BenchPng(folder.path("bild.png"), number), blob, error)) {
                    throw std::runtime_error(error);
                }
                RtBlock image;
                image.type = RtBlock::kImage;
                image.blob = blob;
                image.filename = "bild" + std::to_string(number) + ".png";
                image.mime_type = "image/png";
                document.body.blocks.push_back(image);
            }
            RtRun run;
            run.text = "Absatz " + std::to_string(p) + ":";
            for (int w = 0; w < 15; ++w) {
                run.text.append(" ").append(BenchWord('k', (p * 15 + w) % kBenchVocabulary));
            }
            RtBlock paragraph;
            paragraph.runs.push_back(run);
            document.body.blocks.push_back(paragraph);
            textBytes += run.text.size();
        }
        if (!storage->createDocument(document, documentId, error)) {
            throw std::runtime_error(error);
        }
        body = document.body;

        window = StartBenchWindow(settingsPath);
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    std::string basePath = folder.path("Dokument.kb");
    std::string settingsPath = folder.path("tovix.ini");
    std::unique_ptr<KnowledgeBase> storage;
    std::string documentId;
    RtBody body;
    std::size_t textBytes = 0;
    std::unique_ptr<MainWindow> window;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BaselineConvertBodyAndDecodeImages(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::size_t paragraphs = 0;
    int decoded = 0;
    for (auto _ : state) {
        RtDocument document = RtDocumentFromBody(scene.body);
        paragraphs = document.paragraphCount();
        decoded = 0;
        for (const RtBlock& block : scene.body.blocks) {
            if (block.type != RtBlock::kImage) {
                continue;
            }
            std::string data;
            std::string error;
            if (!scene.storage->readBlob(block.blob, data, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            SDL_Surface* image = IMG_Load_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1);
            decoded += image ? 1 : 0;
            SDL_FreeSurface(image);
        }
        benchmark::DoNotOptimize(paragraphs);
    }
    state.counters["Absätze"] = double(paragraphs);
    state.counters["Bilder"] = decoded;
    state.counters["Text_MB"] = double(scene.textBytes) / 1e6;
}

void OpenDrawCloseDocumentWindow(benchmark::State& state)
{
    Scene& scene = TheScene();
    MainWindow& window = *scene.window;
    double openSeconds = 0;
    double frameSeconds = 0;
    double closeSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        window.openDocument(scene.documentId);
        const Clock::time_point opened = Clock::now();
        if (window.openDocuments().size() != 1) {
            state.SkipWithError("Das Dokumentfenster ist nicht aufgegangen");
            return;
        }
        // Both windows are drawn in the turn after the open; the document window's frame is the one
        // waited for, the main window's goes with it.
        const int framesBefore = window.drawnFrames;
        while (window.drawnFrames < framesBefore + 2 && window.runTurn()) {
        }
        const Clock::time_point drawn = Clock::now();
        window.closeDocument(*window.openDocuments().front(), false);
        const Clock::time_point closed = Clock::now();
        if (!window.openDocuments().empty()) {
            state.SkipWithError("Das Dokumentfenster ist nicht geschlossen");
            return;
        }
        state.SetIterationTime(SecondsBetween(start, closed));
        openSeconds += SecondsBetween(start, opened);
        frameSeconds += SecondsBetween(opened, drawn);
        closeSeconds += SecondsBetween(drawn, closed);
        // The main window's frame after the close goes outside the measured time.
        window.runTurn();
    }
    const double milliseconds = 1000.0 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["Öffnen_ms"] = openSeconds * milliseconds;
    state.counters["Erstes_Bild_ms"] = frameSeconds * milliseconds;
    state.counters["Schließen_ms"] = closeSeconds * milliseconds;
}

BENCHMARK(BaselineConvertBodyAndDecodeImages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenDrawCloseDocumentWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
