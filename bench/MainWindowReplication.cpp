// What the main window's replication worker costs the window and what the window costs the replication:
// N records (TOVIX_BENCH_N, default 100,000) come from another ".kb" into an empty replica that the
// window shows, while the window keeps drawing. Its frames during the run may cost at most twice an
// idle frame of the same window, and the run at most 1.2 times the headless file replication
// (ReplicateFiles) of the same bases in the same process.
//
// The worker replicates with partner hosts only, so the other file is offered by a server in this
// process on loopback, and the run is the automatic one the window starts for its known partners (Ctrl+R
// first searches the LAN for 1.5 seconds, which would measure the wait, not the replication).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL.h>

#include "core/Identity.h"
#include "core/Paths.h"
#include "gui/GuiWindow.h"
#include "import/ImportManifest.h"
#include "mainwindow/MainWindow.h"
#include "replication/FileReplication.h"
#include "replication/NetServer.h"
#include "replication/Replicator.h"
#include "store/KnowledgeBase.h"

#include "GuiBenchSupport.h"
#include "ManifestBenchSupport.h"
#include "StoreBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void IgnoreLog(void*, int, SDL_LogPriority, const char*)
{
}

std::unique_ptr<KnowledgeBase> OpenOrThrow(const std::string& path, const Identity& identity)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, error);
    if (!kb) {
        throw std::runtime_error(error);
    }
    return kb;
}

// A TCP port free on 127.0.0.1 right now, for the window's own server, which must not take the
// default ports another program on this machine may hold.
int FreeLoopbackPort()
{
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length);
    close(tcp);
    return ntohs(address.sin_port);
}

// Made once per process, never timed: the source of at least N records in the host's folder, offered by
// a server on loopback, and the window with an empty replica of it as its last database and the host as
// its one known partner. Automatic runs stay off until the measurement turns them on.
class Scene
{
public:
    Scene()
    {
        EnterProgramFolder();
        SDL_LogSetOutputFunction(IgnoreLog, nullptr);
        std::filesystem::create_directories(hostFolder);
        std::filesystem::create_directories(windowFolder);
        buildSource();
        startHost();
        makeReplica(windowFolder + "/ziel.kb");
        writeWindowSettings(false);
        std::string error;
        if (!client.writeFile(windowFolder + "/default.id", error)) {
            throw std::runtime_error(error);
        }
        window = std::make_unique<MainWindow>();
        window->framesPerSecond = 0;
        window->loadSettings(settingsPath());
        window->loadIdentity(window->identityFilePath());
        window->openStartDatabase("", true);
        while (window->drawnFrames == 0 && window->runTurn()) {
        }
        if (!window->database()) {
            throw std::runtime_error("Das Fenster hat das leere Replikat nicht geöffnet");
        }
    }

    ~Scene()
    {
        window.reset();
        host.stop();
    }

    // The whole window drawn afresh, as a frame after any change draws it.
    static void frame()
    {
        SDL_Renderer* renderer = zumbra::GuiEngine::mainWindow->renderer.get();
        SDL_SetRenderDrawColor(renderer, 212, 208, 200, 255);
        SDL_RenderClear(renderer);
        zumbra::GuiEngine::mainWindow->root->draw(renderer);
        SDL_RenderPresent(renderer);
    }

    // A new empty replica of the source's database, offered for network replication.
    void makeReplica(const std::string& path) const
    {
        std::string error;
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(path, databaseName, client, error, databaseUuid);
        if (!kb || !kb->setNetReplication(true, error)) {
            throw std::runtime_error(error);
        }
    }

    // Settings with the host as the known partner; with `automatic` the first automatic run is due at once
    // and the next not before the benchmark ends.
    void writeWindowSettings(bool automatic) const
    {
        std::ofstream(settingsPath()) << "[KnowledgeBase]\nFolder=.\nLast=ziel.kb\n"
                                      << "[Network]\nListen=127.0.0.1\nPort=" << windowPort << "\nSearch=127.0.0.1\n"
                                      << "[Replication]\nAuto=" << (automatic ? 1 : 0)
                                      << "\nStartDelay=0\nInterval=100000\nAfterSave=0\n"
                                      << "[NetPartners]\n"
                                      << hostAddress << "=" << owner.id << "; Bank; " << Fingerprint(owner.publicKey)
                                      << "\n";
    }

    std::string settingsPath() const { return windowFolder + "/tovix.ini"; }

    BenchFolder folder;
    std::string hostFolder = folder.path("host");
    std::string windowFolder = folder.path("fenster");
    Identity owner = BenchIdentity();
    Identity client = BenchIdentity();
    std::string source;
    std::string databaseUuid;
    std::string databaseName;
    std::int64_t records = 0;
    NetServer host;
    std::string hostAddress;
    int windowPort = FreeLoopbackPort();
    std::unique_ptr<MainWindow> window;

private:
    // Imported from a manifest, so every record is signed as the ordinary storage signs it; each document
    // brings at least one record, so N documents give at least N records.
    void buildSource()
    {
        const std::string manifest = folder.path("quelle.json");
        WriteBenchManifest(manifest, BenchCount());
        source = hostFolder + "/quelle.kb";
        ImportResult result;
        std::string error;
        if (!ImportManifest(manifest, source, owner, result, error, nullptr)) {
            throw std::runtime_error(error);
        }
        RemoveFile(manifest);
        std::unique_ptr<KnowledgeBase> kb = OpenOrThrow(source, owner);
        if (!kb->setNetReplication(true, error)) {
            throw std::runtime_error(error);
        }
        databaseUuid = kb->databaseUuid();
        databaseName = kb->name();
        records = static_cast<std::int64_t>(kb->logSince(0).size());
    }

    void startHost()
    {
        NetServerOptions options;
        options.listenAddress = "127.0.0.1";
        options.ports = {0};
        options.program = "Tovix-Bank";
        options.answerLanSearch = false;
        options.folder = [this] { return hostFolder; };
        options.isGranted = [](const NetPeer&) { return true; };
        std::string error;
        if (!host.start(owner, options, error)) {
            throw std::runtime_error(error);
        }
        hostAddress = "127.0.0.1:" + std::to_string(host.port());
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BaselineIdleFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    Scene::frame();
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Scene::frame();
        const double frame = SecondsSince(start);
        seconds += frame;
        state.SetIterationTime(frame);
    }
    state.counters["Bild_ms"] =
        1000.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["Einträge"] = static_cast<double>(scene.records);
}

// The headless run of the same bases: the source into a new empty replica beside the window's.
void BaselineReplicateFiles(benchmark::State& state)
{
    Scene& scene = TheScene();
    const std::string target = scene.folder.path("datei-ziel.kb");
    std::int64_t received = 0;
    for (auto _ : state) {
        scene.makeReplica(target);
        std::unique_ptr<KnowledgeBase> kb = OpenOrThrow(target, scene.client);
        const Clock::time_point start = Clock::now();
        const ReplicationResult result = ReplicateFiles(*kb, scene.source, ReplicationOptions());
        state.SetIterationTime(SecondsSince(start));
        kb.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            RemoveFile(target + suffix);
        }
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        received = result.received;
    }
    state.counters["Einträge"] = static_cast<double>(received);
}

// From the settings that make the automatic run due to the worker's end, with the window's turns and a
// full frame each in between; the frames are timed alone. The time is the replication's, the counter
// Bild_ms the mean frame while it ran.
void ReplicationInWindow(benchmark::State& state)
{
    Scene& scene = TheScene();
    MainWindow& window = *scene.window;
    double frameSeconds = 0;
    int frames = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        scene.writeWindowSettings(true);
        window.loadSettings(scene.settingsPath());
        bool started = false;
        while (SecondsSince(start) < 3600) {
            window.runTurn();
            started = started || window.isReplicating();
            if (started && !window.isReplicating()) {
                break;
            }
            const Clock::time_point frameStart = Clock::now();
            Scene::frame();
            frameSeconds += SecondsSince(frameStart);
            ++frames;
        }
        state.SetIterationTime(SecondsSince(start));
        scene.writeWindowSettings(false);
        window.loadSettings(scene.settingsPath());
        const std::int64_t logged = static_cast<std::int64_t>(window.database()->logSince(0).size());
        if (!started || logged < scene.records) {
            const std::string text = "Die Replikation im Fenster kam nicht zu Ende: " + window.statusText();
            state.SkipWithError(text.c_str());
            break;
        }
    }
    state.counters["Bild_ms"] = frames > 0 ? 1000.0 * frameSeconds / frames : 0.0;
    state.counters["Bilder"] = frames;
    state.counters["Einträge"] = static_cast<double>(scene.records);
}

BENCHMARK(BaselineIdleFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BaselineReplicateFiles)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ReplicationInWindow)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
