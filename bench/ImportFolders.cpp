// What folders add to an import: the same documents imported without folders (the baseline), with
// every document in a folder of its own among 20,000 flat ones, and beside one folder path 5,000
// levels deep. Each folder costs one signed record, as a document does, but no commit of its own: the
// listed folders, the documents and their filings share the import's commits, all of them made and
// signed ahead on the preparing threads. Both stay close to the baseline only when the writer's work
// per folder is little more than its rows and does not grow with the number of folders or the depth of
// the path.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ManifestBenchSupport.h"
#include "core/Identity.h"
#include "core/Paths.h"
#include "core/Uuid.h"
#include "import/ImportManifest.h"

namespace {

constexpr int kDocuments = 20000;
constexpr int kFlatFolders = 20000;
constexpr int kPathDepth = 5000;
// In the deep case every this many documents is filed in the deepest folder, its entry naming the
// whole path.
constexpr int kDeepFilingStep = 1000;

enum class Folders
{
    None,
    Flat,
    Deep,
};

nlohmann::json DeepPath()
{
    nlohmann::json path = nlohmann::json::array();
    for (int level = 0; level < kPathDepth; ++level) {
        path.push_back("Ebene " + std::to_string(level));
    }
    return path;
}

// Written entry by entry, like the other import benchmarks' manifests.
void WriteManifest(const std::string& file, Folders folders)
{
    std::ofstream out(file, std::ios::binary);
    out << R"({"format":"Tovix-Import","version":1,"folders":[)";
    if (folders == Folders::Flat) {
        for (int f = 0; f < kFlatFolders; ++f) {
            out << (f == 0 ? "" : ",") << nlohmann::json::array({"Ordner " + std::to_string(f)}).dump();
        }
    } else if (folders == Folders::Deep) {
        out << DeepPath().dump();
    }
    out << R"(],"documents":[)";
    const std::string deepPath = DeepPath().dump();
    for (int d = 0; d < kDocuments; ++d) {
        nlohmann::json entry = {
            {"uuid", Uuid::random().toString()}, {"created_at", "2024-01-01T00:00:00.000Z"}, {"kbd", BenchKbd(d)}};
        if (folders == Folders::Flat) {
            entry["folders"] = nlohmann::json::array({nlohmann::json::array({"Ordner " + std::to_string(d)})});
        } else if (folders == Folders::Deep && d % kDeepFilingStep == 0) {
            entry["folders"] = nlohmann::json::array({DeepPath()});
        }
        out << (d == 0 ? "" : ",") << entry.dump();
    }
    out << "]}";
}

using Ground = BenchScratch;

Ground& Shared()
{
    static Ground ground;
    return ground;
}

void RunImport(benchmark::State& state, Folders folders, const char* name)
{
    Ground& ground = Shared();
    const std::string manifest = ground.path(std::string(name) + ".json");
    WriteManifest(manifest, folders);
    for (auto _ : state) {
        const std::string database = ground.path(std::string(name) + ".kb");
        ImportResult result;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!ImportManifest(manifest, database, ground.owner, result, error, nullptr)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["Dokumente"] = result.documents;
        state.counters["Ordner"] = result.folders;
        RemoveFile(database);
    }
    RemoveFile(manifest);
}

void BaselineImportWithoutFolders(benchmark::State& state)
{
    RunImport(state, Folders::None, "ohne");
}

void ImportFlatFolders(benchmark::State& state)
{
    RunImport(state, Folders::Flat, "flach");
}

void ImportDeepPath(benchmark::State& state)
{
    RunImport(state, Folders::Deep, "tief");
}

} // namespace

BENCHMARK(BaselineImportWithoutFolders)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ImportFlatFolders)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ImportDeepPath)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
