// What importing and replicating cost per document or record, each beside its floor in the same
// process: the very rows the program wrote, written again with plain SQL into the same schema on a
// connection with the program's settings and with the same commit pattern (FloorBenchSupport.h). For
// the import that is one transaction per document with its two signatures made; for replication one
// transaction per batch of 500 records with every record's signature verified on all cores. The old
// baselines stay as reference figures: signing each document and committing it alone into a table of
// one row, and verifying the signatures on one core (which replication must still beat). The peak
// memory of the import is measured in a child process, against the size of its manifest.
// TOVIX_BENCH_N sets the number of documents and records (default 100,000).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "FloorBenchSupport.h"
#include "ManifestBenchSupport.h"
#include "core/Identity.h"
#include "core/ParallelWork.h"
#include "core/Paths.h"
#include "core/Uuid.h"
#include "import/ImportManifest.h"
#include "replication/FileReplication.h"
#include "replication/Replicator.h"
#include "store/KnowledgeBase.h"

namespace {

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// Everything the measurements share, made once per process in a temporary folder removed at exit: the
// ID, a manifest of N documents, and a database of N replicated records to pull from.
class Ground : public BenchScratch
{
public:
    Ground() { writeManifest(); }

    // A database whose log holds at least N records, built by importing documents until it does.
    const std::string& source()
    {
        if (!sourcePath.empty()) {
            return sourcePath;
        }
        sourcePath = path("quelle.kb");
        const std::string manifestPath = path("quelle.json");
        std::string error;
        // Each imported document may bring more than one record (its revision and the writer's read mark).
        const int documents = documentsForRecords(BenchCount());
        WriteBenchManifest(manifestPath, documents);
        ImportResult result;
        if (!ImportManifest(manifestPath, sourcePath, owner, result, error, nullptr)) {
            throw std::runtime_error(error);
        }
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(sourcePath, owner, error);
        if (!kb) {
            throw std::runtime_error(error);
        }
        records = static_cast<std::int64_t>(kb->logSince(0).size());
        return sourcePath;
    }

    // A new file of the schema that nothing else wrote, made once (closed, so its log is folded in).
    std::string freshFile(const std::string& name, const std::string& databaseUuid = {})
    {
        const std::string file = path(name);
        if (!std::filesystem::exists(file)) {
            std::string error;
            if (!KnowledgeBase::create(file, "Leer", owner, error, databaseUuid)) {
                throw std::runtime_error(error);
            }
        }
        return file;
    }

    std::string manifest;
    std::int64_t manifestBytes = 0;
    std::int64_t records = 0;
    // What the last measured import and replication left behind, for their floors.
    std::string imported;
    std::string replicated;
    std::string replicatedDatabaseUuid;
    FloorBoundaries replicatedBoundaries;

private:
    // Measured on a small import: how many log entries one document brings.
    int documentsForRecords(int wanted)
    {
        const std::string probeManifest = path("probe.json");
        const std::string probeDatabase = path("probe.kb");
        WriteBenchManifest(probeManifest, 10);
        ImportResult result;
        std::string error;
        if (!ImportManifest(probeManifest, probeDatabase, owner, result, error, nullptr)) {
            throw std::runtime_error(error);
        }
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(probeDatabase, owner, error);
        const std::size_t withTen = kb->logSince(0).size();
        kb.reset();
        RemoveFile(probeDatabase);
        RemoveFile(probeManifest);
        WriteBenchManifest(probeManifest, 0);
        // The fixed records of a new database (profile, key, name) do not grow with the documents.
        ImportManifest(probeManifest, probeDatabase, owner, result, error, nullptr);
        kb = KnowledgeBase::open(probeDatabase, owner, error);
        const std::size_t empty = kb->logSince(0).size();
        const std::size_t perDocument = std::max<std::size_t>(1, (withTen - empty) / 10);
        return static_cast<int>((static_cast<std::size_t>(wanted) + perDocument - 1) / perDocument);
    }

    void writeManifest()
    {
        manifest = path("manifest.json");
        WriteBenchManifest(manifest, BenchCount());
        manifestBytes = FileSize(manifest);
    }

    std::string sourcePath;
};

Ground& Shared()
{
    static Ground ground;
    return ground;
}

// Rates of the floors, for the ratio counters of the measurements that run after them.
double baselineDocumentsPerSecond = 0;
double baselineVerificationsPerSecond = 0;

// Bytes this process has handed to write calls so far: the pages SQLite wrote into the log and the
// file, which the load of the computer does not change as it changes the time.
double WrittenMiB()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return static_cast<double>(value) / 1048576.0;
        }
    }
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The floor of the import: sign each document's bytes once, commit each alone in a file set up like a
// knowledge base (write-ahead log, full sync, secure delete, foreign keys).
void BaselineSignAndCommitEachDocument(benchmark::State& state)
{
    Ground& ground = Shared();
    const int count = BenchCount();
    std::vector<std::string> bodies;
    bodies.reserve(static_cast<std::size_t>(count));
    for (int d = 0; d < count; ++d) {
        bodies.push_back(BenchKbd(d).dump());
    }
    for (auto _ : state) {
        const std::string file = ground.path("grund.db");
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        Exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                 "PRAGMA secure_delete = ON; CREATE TABLE documents (uuid TEXT PRIMARY KEY, body TEXT, signature "
                 "BLOB)");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO documents VALUES (?, ?, ?)", -1, &insert, nullptr);
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& body : bodies) {
            std::string signature;
            std::string error;
            if (!ground.owner.sign(body, signature, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            const std::string uuid = Uuid::random().toString();
            Exec(db, "BEGIN IMMEDIATE");
            sqlite3_bind_text(insert, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 3, signature.data(), static_cast<int>(signature.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
            sqlite3_reset(insert);
            Exec(db, "COMMIT");
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        baselineDocumentsPerSecond = count / seconds;
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
        RemoveFile(file);
        RemoveFile(file + "-wal");
        RemoveFile(file + "-shm");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The whole import of the manifest of N documents into a new database.
void ImportManifestOfNDocuments(benchmark::State& state)
{
    Ground& ground = Shared();
    for (auto _ : state) {
        const std::string database = ground.path("import.kb");
        ImportResult result;
        std::string error;
        const double writtenBefore = WrittenMiB();
        const auto start = std::chrono::steady_clock::now();
        if (!ImportManifest(ground.manifest, database, ground.owner, result, error, nullptr)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        state.counters["geschrieben_MiB"] = WrittenMiB() - writtenBefore;
        if (baselineDocumentsPerSecond > 0) {
            state.counters["vs_baseline"] = (BenchCount() / seconds) / baselineDocumentsPerSecond;
        }
        ground.imported = ground.path("import-fertig.kb");
        RemoveFile(ground.imported);
        std::filesystem::rename(database, ground.imported);
    }
    state.SetItemsProcessed(state.iterations() * BenchCount());
}

// The time and the bytes of one run of a floor; its file goes.
void EndFloorRun(benchmark::State& state, std::chrono::steady_clock::time_point start, double writtenBefore,
                 const std::string& file)
{
    state.SetIterationTime(Seconds(start));
    state.counters["geschrieben_MiB"] = WrittenMiB() - writtenBefore;
    RemoveFile(file);
    RemoveFile(file + "-wal");
    RemoveFile(file + "-shm");
}

// The floor of the import: the import's rows into a new file, one transaction per document, and before
// each commit the two signatures a document costs (its revision and the writer's read mark).
void FloorImportRowsSignedTwiceEachDocument(benchmark::State& state)
{
    Ground& ground = Shared();
    const int count = BenchCount();
    if (ground.imported.empty()) {
        ground.imported = ground.path("import-fertig.kb");
        ImportResult result;
        std::string error;
        if (!ImportManifest(ground.manifest, ground.imported, ground.owner, result, error, nullptr)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const FloorRows rows(ground.imported, ground.freshFile("leer-import.kb"));
    std::vector<std::string> bodies;
    bodies.reserve(static_cast<std::size_t>(count));
    for (int d = 0; d < count; ++d) {
        bodies.push_back(BenchKbd(d).dump());
    }
    const std::string mark = "mark|" + Uuid::random().toString() + "|read|2024-01-01T00:00:00.000Z";
    for (auto _ : state) {
        const std::string file = ground.path("boden-import.kb");
        std::filesystem::copy_file(ground.freshFile("leer-import.kb"), file);
        const double writtenBefore = WrittenMiB();
        const auto start = std::chrono::steady_clock::now();
        rows.write(file, static_cast<std::size_t>(count), [&](std::size_t document) {
            std::string signature;
            std::string error;
            if (!ground.owner.sign(bodies[document], signature, error) || !ground.owner.sign(mark, signature, error)) {
                throw std::runtime_error(error);
            }
        });
        EndFloorRun(state, start, writtenBefore, file);
    }
    state.counters["Zeilen"] = static_cast<double>(rows.rowCount());
    state.SetItemsProcessed(state.iterations() * count);
}

std::int64_t ReadStatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atoll(line.c_str() + std::string(key).size());
        }
    }
    return -1;
}

// The import's peak memory above what the process held when it began, in a child process so that the
// measurements before it do not count, divided by the manifest's size.
void ImportPeakMemoryPerManifestByte(benchmark::State& state)
{
    Ground& ground = Shared();
    for (auto _ : state) {
        int pipe[2] = {-1, -1};
        if (::pipe(pipe) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            ::close(pipe[0]);
            // Restart the high-water mark at the memory the child holds now.
            std::ofstream("/proc/self/clear_refs") << "5";
            const std::int64_t before = ReadStatusKiB("VmRSS:");
            ImportResult result;
            std::string error;
            const bool imported =
                ImportManifest(ground.manifest, ground.path("speicher.kb"), ground.owner, result, error, nullptr);
            const std::int64_t peak = ReadStatusKiB("VmHWM:");
            const std::int64_t grown = imported ? (peak - before) * 1024 : -1;
            (void)!::write(pipe[1], &grown, sizeof grown);
            _exit(0);
        }
        ::close(pipe[1]);
        std::int64_t grown = -1;
        (void)!::read(pipe[0], &grown, sizeof grown);
        ::close(pipe[0]);
        waitpid(child, nullptr, 0);
        RemoveFile(ground.path("speicher.kb"));
        if (grown < 0) {
            state.SkipWithError("Import im Kindprozess fehlgeschlagen");
            break;
        }
        state.SetIterationTime(1);
        state.counters["manifest_MiB"] = static_cast<double>(ground.manifestBytes) / 1048576.0;
        state.counters["peak_growth_MiB"] = static_cast<double>(grown) / 1048576.0;
        state.counters["peak_per_manifest_byte"] =
            static_cast<double>(grown) / static_cast<double>(ground.manifestBytes);
    }
}

// The floor of replication: verifying Ed25519 signatures on one core.
void BaselineVerifySignaturesOnOneCore(benchmark::State& state)
{
    Ground& ground = Shared();
    const int count = BenchCount();
    std::vector<std::string> messages;
    std::vector<std::string> signatures;
    for (int i = 0; i < count; ++i) {
        messages.push_back(BenchKbd(i).dump());
        std::string signature;
        std::string error;
        ground.owner.sign(messages.back(), signature, error);
        signatures.push_back(signature);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            if (!VerifySignature(ground.owner.publicKey, messages[static_cast<std::size_t>(i)],
                                 signatures[static_cast<std::size_t>(i)])) {
                state.SkipWithError("Signatur ungültig");
                break;
            }
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        baselineVerificationsPerSecond = count / seconds;
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Replicating a file of N records into a new, empty replica of its database: both pulls of a file run.
void ReplicateNRecordsFileToFile(benchmark::State& state)
{
    Ground& ground = Shared();
    const std::string source = ground.source();
    std::string error;
    std::unique_ptr<KnowledgeBase> origin = KnowledgeBase::open(source, ground.owner, error);
    const std::string databaseUuid = origin->databaseUuid();
    origin.reset();
    for (auto _ : state) {
        const std::string target = ground.path("ziel.kb");
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(target, "Ziel", ground.owner, error, databaseUuid);
        if (!kb) {
            state.SkipWithError(error.c_str());
            break;
        }
        // The moment every batch ended, to see whether batches slow down as the target grows.
        std::vector<double> batchEnds;
        // Where each batch's rows end, for the floor; the time taken to read it does not count.
        FloorBoundaryReader boundaries(target);
        double untimed = 0;
        const double writtenBefore = WrittenMiB();
        const auto start = std::chrono::steady_clock::now();
        ReplicationOptions options;
        options.progress = [&](const std::string&) {
            const auto reading = std::chrono::steady_clock::now();
            boundaries.take();
            untimed += Seconds(reading);
            batchEnds.push_back(Seconds(start) - untimed);
        };
        const ReplicationResult result = ReplicateFiles(*kb, source, options);
        const double seconds = Seconds(start) - untimed;
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["geschrieben_MiB"] = WrittenMiB() - writtenBefore;
        state.counters["records"] = static_cast<double>(result.received);
        const std::size_t tenth = batchEnds.size() / 10;
        if (tenth > 0) {
            // Seconds per batch of the first and of the last tenth of the pull into the new replica.
            state.counters["first_tenth_s_per_batch"] = batchEnds[tenth - 1] / static_cast<double>(tenth);
            const std::size_t last = batchEnds.size() - 1 - 1; // the final progress is the pull back
            state.counters["last_tenth_s_per_batch"] =
                (batchEnds[last] - batchEnds[last - tenth]) / static_cast<double>(tenth);
        }
        if (baselineVerificationsPerSecond > 0) {
            state.counters["vs_baseline"] =
                (static_cast<double>(result.received) / seconds) / baselineVerificationsPerSecond;
        }
        boundaries.close();
        kb.reset();
        ground.replicated = ground.path("ziel-fertig.kb");
        ground.replicatedDatabaseUuid = databaseUuid;
        ground.replicatedBoundaries = boundaries.boundaries;
        RemoveFile(ground.replicated);
        std::filesystem::rename(target, ground.replicated);
    }
    state.SetItemsProcessed(state.iterations() * ground.records);
}

// The floor of replication: the replica's rows into a new file in transactions of 500 records, and
// before each commit the signatures of its 500 records verified on all cores.
void FloorReplicaRowsInBatchesOf500Verified(benchmark::State& state)
{
    Ground& ground = Shared();
    if (ground.replicated.empty()) {
        state.SkipWithError("ReplicateNRecordsFileToFile lief nicht vorher");
        return;
    }
    const FloorRows rows(ground.replicated, ground.freshFile("leer-ziel.kb", ground.replicatedDatabaseUuid));
    const std::size_t records = static_cast<std::size_t>(ground.records);
    std::vector<std::string> messages;
    std::vector<std::string> signatures;
    for (std::size_t i = 0; i < records; ++i) {
        messages.push_back(BenchKbd(static_cast<int>(i)).dump());
        std::string signature;
        std::string error;
        ground.owner.sign(messages.back(), signature, error);
        signatures.push_back(signature);
    }
    constexpr std::size_t kBatch = 500;
    for (auto _ : state) {
        const std::string file = ground.path("boden-ziel.kb");
        std::filesystem::copy_file(ground.freshFile("leer-ziel.kb", ground.replicatedDatabaseUuid), file);
        const double writtenBefore = WrittenMiB();
        const auto start = std::chrono::steady_clock::now();
        // The rows go in where the measured run committed them, the records are verified 500 a batch.
        rows.write(file, ground.replicatedBoundaries, [&](std::size_t batch) {
            const std::size_t first = std::min(records, batch * kBatch);
            RunOnAllCores(std::min(kBatch, records - first), [&](std::size_t i) {
                if (!VerifySignature(ground.owner.publicKey, messages[first + i], signatures[first + i])) {
                    throw std::runtime_error("Signatur ungültig");
                }
            });
        });
        EndFloorRun(state, start, writtenBefore, file);
    }
    state.counters["Zeilen"] = static_cast<double>(rows.rowCount());
    state.SetItemsProcessed(state.iterations() * ground.records);
}

BENCHMARK(BaselineSignAndCommitEachDocument)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(ImportManifestOfNDocuments)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(FloorImportRowsSignedTwiceEachDocument)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(ImportPeakMemoryPerManifestByte)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BaselineVerifySignaturesOnOneCore)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(ReplicateNRecordsFileToFile)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(FloorReplicaRowsInBatchesOf500Verified)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
