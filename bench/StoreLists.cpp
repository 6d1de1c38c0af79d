// How fast the document lists and the full-text search answer on a knowledge base of 100,000
// documents: the list of all documents beside a bare scan of the document rows, and a one-word and a
// two-word search beside the same full-text MATCH run directly on the index. The search must stay
// within twice the bare MATCH and under 10 ms; the whole list under 500 ms.
#include <benchmark/benchmark.h>

#include <string>

#include <sqlite3.h>

#include "core/Identity.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "StoreBenchSupport.h"

namespace {

constexpr int kDocuments = 100000;

// The database, built once per process in a temporary folder that is removed at exit. Each word of
// the vocabulary is in about 400 documents, each topic word in about 2,000 and each place word in
// about 1,000; half of the documents are read.
class Fixture
{
public:
    Fixture()
    {
        std::string error;
        path = folder.path("liste.kb");
        BuildBenchDocumentBase(path, "Liste", owner, kDocuments);
        kb = KnowledgeBase::open(path, owner, error);
        if (!kb) {
            throw std::runtime_error(error);
        }
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        exec("INSERT INTO read_marks SELECT document_uuid, revision_uuid FROM documents WHERE rowid % 2 = 0; "
             "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    ~Fixture()
    {
        kb.reset();
        sqlite3_close_v2(raw);
    }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    std::string path;
    std::unique_ptr<KnowledgeBase> kb;
    // A second connection to the same file for the bare queries.
    sqlite3* raw = nullptr;

private:
    void exec(const char* sql)
    {
        if (raw && sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(raw));
        }
    }
};

Fixture& Database()
{
    static Fixture fixture;
    return fixture;
}

// Steps a bare query to its end, prepared anew each time as the lists are; returns the rows.
std::int64_t RunBare(sqlite3* db, const char* sql, const std::string& parameter)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (!parameter.empty()) {
        sqlite3_bind_text(stmt, 1, parameter.data(), static_cast<int>(parameter.size()), SQLITE_TRANSIENT);
    }
    std::int64_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

const std::string kOneWord = BenchWord('k', 1234);
const std::string kTwoWords = BenchWord('t', 7) + " " + BenchWord('p', 42);

// Every benchmark takes the database before its loop, so building it is never timed.
void BaselineScanDocumentRows(benchmark::State& state)
{
    Fixture& database = Database();
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = RunBare(database.raw,
                       "SELECT document_uuid, revision_uuid, title FROM documents ORDER BY title COLLATE NOCASE, "
                       "document_uuid",
                       {});
    }
    state.counters["Zeilen"] = static_cast<double>(rows);
}

void ListAllDocuments(benchmark::State& state)
{
    Fixture& database = Database();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = database.kb->listDocuments(kKbListAll).size();
    }
    state.counters["Zeilen"] = static_cast<double>(rows);
}

void BareMatch(benchmark::State& state, const std::string& text)
{
    Fixture& database = Database();
    const std::string expression = SearchMatchExpression(text);
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = RunBare(database.raw, "SELECT document_uuid FROM search_index WHERE search_index MATCH ?", expression);
    }
    state.counters["Treffer"] = static_cast<double>(rows);
}

void Search(benchmark::State& state, const std::string& text)
{
    Fixture& database = Database();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = database.kb->searchDocuments(text).size();
    }
    state.counters["Treffer"] = static_cast<double>(rows);
}

void BaselineMatchOneWord(benchmark::State& state)
{
    BareMatch(state, kOneWord);
}

void SearchOneWord(benchmark::State& state)
{
    Search(state, kOneWord);
}

void BaselineMatchTwoWords(benchmark::State& state)
{
    BareMatch(state, kTwoWords);
}

void SearchTwoWords(benchmark::State& state)
{
    Search(state, kTwoWords);
}

BENCHMARK(BaselineScanDocumentRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ListAllDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineMatchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineMatchTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchTwoWords)->Unit(benchmark::kMillisecond);

} // namespace
