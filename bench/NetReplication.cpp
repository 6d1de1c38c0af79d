// What replicating with a host over TLS costs beside replicating with a file: N records (TOVIX_BENCH_N,
// default 100,000) go from one knowledge base into an empty replica of it, once file to file and once
// through a server in this process on loopback, whose client replicates with tovix://127.0.0.1:<port>
// as a run with a host does. Both runs pull in both directions, so the network adds only its framing,
// TLS and round trips. The file run is the floor; "Verhältnis" is the network rate divided by it, over
// TOVIX_BENCH_ROUNDS (default 2) rounds of both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ManifestBenchSupport.h"
#include "StoreBenchSupport.h"
#include "core/Paths.h"
#include "import/ImportManifest.h"
#include "replication/FileReplication.h"
#include "replication/HostReplication.h"
#include "replication/NetServer.h"
#include "replication/Replicator.h"
#include "store/KnowledgeBase.h"

namespace {

std::unique_ptr<KnowledgeBase> OpenOrThrow(const std::string& path, const Identity& identity)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, error);
    if (!kb) {
        throw std::runtime_error(error);
    }
    return kb;
}

std::size_t LogLength(const std::string& path, const Identity& identity)
{
    return OpenOrThrow(path, identity)->logSince(0).size();
}

void ImportOrThrow(const std::string& manifest, const std::string& database, const Identity& identity)
{
    ImportResult result;
    std::string error;
    if (!ImportManifest(manifest, database, identity, result, error, nullptr)) {
        throw std::runtime_error(error);
    }
}

// Made once per process, never timed: the host's folder with a database of at least N records (built by
// the manifest import, which signs every record as the ordinary storage does) offered on the network,
// and the ID of the replicating side.
class Ground
{
public:
    Ground()
    {
        std::filesystem::create_directories(hostFolder);
        std::filesystem::create_directories(clientFolder);
        const std::string probe = folder.path("probe.json");
        WriteBenchManifest(probe, 0);
        ImportOrThrow(probe, folder.path("leer.kb"), owner);
        WriteBenchManifest(probe, 10);
        ImportOrThrow(probe, folder.path("zehn.kb"), owner);
        // A new database brings a few records of its own; each document brings at least one.
        const std::size_t fixed = LogLength(folder.path("leer.kb"), owner);
        const std::size_t perDocument =
            std::max<std::size_t>(1, (LogLength(folder.path("zehn.kb"), owner) - fixed) / 10);
        const std::size_t wanted = static_cast<std::size_t>(BenchCount());
        const std::size_t documents = wanted > fixed ? (wanted - fixed + perDocument - 1) / perDocument : 1;

        const std::string manifest = folder.path("quelle.json");
        WriteBenchManifest(manifest, static_cast<int>(documents));
        source = hostFolder + "/quelle.kb";
        ImportOrThrow(manifest, source, owner);
        RemoveFile(manifest);
        std::unique_ptr<KnowledgeBase> kb = OpenOrThrow(source, owner);
        std::string error;
        if (!kb->setNetReplication(true, error)) {
            throw std::runtime_error(error);
        }
        databaseUuid = kb->databaseUuid();
        databaseName = kb->name();
        records = static_cast<std::int64_t>(kb->logSince(0).size());
    }

    // A new empty replica of the source's database, offered for network replication.
    std::unique_ptr<KnowledgeBase> emptyReplica(const std::string& path) const
    {
        std::string error;
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(path, databaseName, client, error, databaseUuid);
        if (!kb || !kb->setNetReplication(true, error)) {
            throw std::runtime_error(error);
        }
        return kb;
    }

    static void remove(const std::string& database)
    {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            RemoveFile(database + suffix);
        }
    }

    BenchFolder folder;
    std::string hostFolder = folder.path("host");
    std::string clientFolder = folder.path("klient");
    Identity owner = BenchIdentity();
    Identity client = BenchIdentity();
    std::string source;
    std::string databaseUuid;
    std::string databaseName;
    std::int64_t records = 0;
};

Ground& Shared()
{
    static Ground ground;
    return ground;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Rounds()
{
    const char* given = std::getenv("TOVIX_BENCH_ROUNDS");
    const int rounds = given ? std::atoi(given) : 0;
    return rounds > 0 ? rounds : 2;
}

// One run of either kind: the records the new replica received, and the seconds it took.
struct Run
{
    std::int64_t records = 0;
    double seconds = 0;
};

// The floor: the source file into a new replica beside it, both pulls of a file run.
Run ReplicateFileToFile(Ground& ground, std::string& error)
{
    const std::string target = ground.folder.path("datei-ziel.kb");
    std::unique_ptr<KnowledgeBase> kb = ground.emptyReplica(target);
    const auto start = std::chrono::steady_clock::now();
    const ReplicationResult result = ReplicateFiles(*kb, ground.source, ReplicationOptions());
    const Run run{result.received, Seconds(start)};
    kb.reset();
    Ground::remove(target);
    if (!result.ok) {
        error = result.error;
    }
    return run;
}

// The same from the host: the client's run against tovix://127.0.0.1:<port> into a folder holding only
// the new replica.
Run ReplicateFromHost(Ground& ground, const std::string& address, std::string& error)
{
    const std::string target = ground.clientFolder + "/ziel.kb";
    ground.emptyReplica(target).reset();
    NetClientOptions options;
    options.program = "Tovix-Bank";
    const auto start = std::chrono::steady_clock::now();
    const NetHostResult result = ReplicateWithHost(ground.client, ground.clientFolder, address, options);
    const double seconds = Seconds(start);
    Ground::remove(target);
    if (!result.ok || result.results.size() != 1) {
        error = DescribeHostResult(result);
        return Run{0, seconds};
    }
    return Run{result.results[0].received, seconds};
}

// Rounds of one file run and one network run, the order swapped every round, so that a machine whose
// load drifts weighs on both alike. The time is the network's; the rates are over all rounds.
void ReplicateNRecordsOverLoopbackTlsBesideFileToFile(benchmark::State& state)
{
    Ground& ground = Shared();
    NetServerOptions serverOptions;
    serverOptions.listenAddress = "127.0.0.1";
    serverOptions.ports = {0};
    serverOptions.program = "Tovix-Bank";
    serverOptions.answerLanSearch = false;
    serverOptions.folder = [&ground] { return ground.hostFolder; };
    serverOptions.isGranted = [](const NetPeer&) { return true; };
    NetServer server;
    std::string error;
    if (!server.start(ground.owner, serverOptions, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    error.clear();
    std::string address;
    StripUrlScheme("tovix://127.0.0.1:" + std::to_string(server.port()), address);

    for (auto _ : state) {
        Run file;
        Run net;
        for (int round = 0; round < Rounds() && error.empty(); ++round) {
            for (const bool fileFirst : {round % 2 == 0, round % 2 != 0}) {
                const Run run =
                    fileFirst ? ReplicateFileToFile(ground, error) : ReplicateFromHost(ground, address, error);
                Run& total = fileFirst ? file : net;
                total.records += run.records;
                total.seconds += run.seconds;
            }
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(net.seconds / Rounds());
        const double fileRate = static_cast<double>(file.records) / file.seconds;
        const double netRate = static_cast<double>(net.records) / net.seconds;
        state.counters["Einträge"] = static_cast<double>(net.records / Rounds());
        state.counters["Datei_Einträge_pro_s"] = fileRate;
        state.counters["Netz_Einträge_pro_s"] = netRate;
        state.counters["Verhältnis"] = netRate / fileRate;
    }
    server.stop();
    state.SetItemsProcessed(state.iterations() * ground.records);
}

BENCHMARK(ReplicateNRecordsOverLoopbackTlsBesideFileToFile)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
