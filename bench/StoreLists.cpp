// How fast the document lists and the full-text search answer on a knowledge base of 100,000
// documents. Each has two baselines: its floor, the list query with every column of a list row written
// as one SQL statement and stepped to its end (the program may not be slower than that), and the old
// reference figure, a bare scan of the document rows or the bare full-text MATCH on the index. Then the
// lists the window asks for on the base made as users make theirs (RealisticBaseBenchSupport.h): all
// documents, those without links and in no folder, the search "die", the largest folder and a tag,
// each beside a bare scan of that base's document rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/Identity.h"
#include "store/KnowledgeBase.h"

#include "DocumentBaseBenchSupport.h"
#include "RealisticBaseBenchSupport.h"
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

// Every column of a list row in one statement: the row of the document with its marks, the author and
// changed time of an archived copy or the author's newest profile name, the tag paths, the size of the
// body and its files, and whether it is encrypted; the WHERE clause and the order follow.
const std::string kListStatement =
    "SELECT d.document_uuid, d.revision_uuid, d.title, "
    "COALESCE((SELECT f.text_value FROM field_values f WHERE f.document_uuid = d.document_uuid "
    "AND f.name_key = '$archivedauthor' AND f.position = 0), "
    "(SELECT p.name FROM identity_profiles p WHERE p.identity_uuid = v.author_id "
    "AND EXISTS (SELECT 1 FROM identity_profiles q WHERE q.identity_uuid = v.author_id AND q.name = d.author) "
    "ORDER BY p.created_at DESC, p.record_uuid DESC LIMIT 1), d.author), "
    "COALESCE((SELECT f.text_value FROM field_values f WHERE f.document_uuid = d.document_uuid "
    "AND f.name_key = '$archivedchanged' AND f.position = 0), d.changed_at), "
    "d.deleted, d.conflict, COALESCE(s.favorite, 0), "
    "(SELECT json_group_array(json(t.path)) FROM (SELECT path FROM document_tags "
    "WHERE document_uuid = d.document_uuid ORDER BY rowid) t), "
    "(r.revision_uuid IS NULL OR r.revision_uuid <> d.revision_uuid), "
    "COALESCE(LENGTH(CAST(v.body AS BLOB)), 0) + COALESCE((SELECT SUM(b.size) FROM revision_resources rr "
    "JOIN blobs b ON b.blob_id = rr.blob_id WHERE rr.revision_uuid = d.revision_uuid), 0), "
    "COALESCE(v.encryption IS NOT NULL, 0) "
    "FROM documents d LEFT JOIN local_state s ON s.document_uuid = d.document_uuid "
    "LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid "
    "LEFT JOIN revisions v ON v.revision_uuid = d.revision_uuid ";
const std::string kNotDesign =
    "d.document_uuid NOT IN (SELECT document_uuid FROM field_values WHERE name_key = '$design')";
const std::string kOrder = " ORDER BY d.title COLLATE NOCASE, d.document_uuid";

// Steps the whole list query to its end, reading every column as a caller of the statement would.
std::int64_t RunListStatement(sqlite3* db, const std::string& where, const std::string& parameter)
{
    const std::string sql = kListStatement + where + kOrder;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    if (!parameter.empty()) {
        sqlite3_bind_text(stmt, 1, parameter.data(), static_cast<int>(parameter.size()), SQLITE_TRANSIENT);
    }
    std::int64_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int column = 0; column < 12; ++column) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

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

void FloorListStatementAll(benchmark::State& state)
{
    Fixture& database = Database();
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = RunListStatement(database.raw, "WHERE d.deleted = 0 AND " + kNotDesign, {});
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

void SearchStatement(benchmark::State& state, const std::string& text)
{
    Fixture& database = Database();
    const std::string expression = SearchMatchExpression(text);
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = RunListStatement(database.raw,
                                "WHERE d.deleted = 0 AND d.document_uuid IN (SELECT document_uuid FROM search_index "
                                "WHERE search_index MATCH ?) AND " +
                                    kNotDesign,
                                expression);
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

void FloorSearchStatementOneWord(benchmark::State& state)
{
    SearchStatement(state, kOneWord);
}

void SearchOneWord(benchmark::State& state)
{
    Search(state, kOneWord);
}

void BaselineMatchTwoWords(benchmark::State& state)
{
    BareMatch(state, kTwoWords);
}

void FloorSearchStatementTwoWords(benchmark::State& state)
{
    SearchStatement(state, kTwoWords);
}

void SearchTwoWords(benchmark::State& state)
{
    Search(state, kTwoWords);
}

// The realistic base, copied from the build tree's cached fixture once per process, and the largest of
// its folders.
class RealBase
{
public:
    RealBase()
    {
        // The cached fixture lies in the build tree above the bench folder.
        std::filesystem::current_path(std::filesystem::canonical("/proc/self/exe").parent_path().parent_path());
        CopyRealisticBase(path, BenchCount(), owner);
        std::string error;
        kb = KnowledgeBase::open(path, owner, error);
        if (!kb) {
            throw std::runtime_error(error);
        }
        int largest = -1;
        for (const auto& [uuid, counts] : kb->countDocumentsInFolders()) {
            if (counts.total > largest) {
                largest = counts.total;
                largestFolder = uuid;
            }
        }
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    }
    ~RealBase()
    {
        kb.reset();
        sqlite3_close_v2(raw);
    }

    BenchFolder folder;
    Identity owner;
    std::string path = folder.path("Realistisch.kb");
    std::unique_ptr<KnowledgeBase> kb;
    std::string largestFolder;
    sqlite3* raw = nullptr;
};

RealBase& TheRealBase()
{
    static RealBase base;
    return base;
}

// A list of the realistic base; what it gives back is freed outside the time, as the window frees a
// list beside its rebuild.
template <typename List> void RealBaseList(benchmark::State& state, List&& list)
{
    RealBase& base = TheRealBase();
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<KbDocumentInfo> listed = list(*base.kb);
        rows = listed.size();
        state.PauseTiming();
        // Its room too: assigning an empty list would keep it, and freeing it in the time then gathers
        // up every row's freed memory.
        std::vector<KbDocumentInfo>().swap(listed);
        state.ResumeTiming();
    }
    state.counters["Zeilen"] = static_cast<double>(rows);
}

void RealBaseScanDocumentRows(benchmark::State& state)
{
    RealBase& base = TheRealBase();
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = RunBare(base.raw, "SELECT document_uuid, revision_uuid, title FROM documents", {});
    }
    state.counters["Zeilen"] = static_cast<double>(rows);
}

void RealBaseListAll(benchmark::State& state)
{
    RealBaseList(state, [](KnowledgeBase& kb) { return kb.listDocuments(kKbListAll); });
}

void RealBaseListUnlinked(benchmark::State& state)
{
    RealBaseList(state, [](KnowledgeBase& kb) { return kb.listDocuments(kKbListWithoutLinks); });
}

void RealBaseListInNoFolder(benchmark::State& state)
{
    RealBaseList(state, [](KnowledgeBase& kb) { return kb.listDocuments(kKbListInNoFolder); });
}

void RealBaseSearchDie(benchmark::State& state)
{
    RealBaseList(state, [](KnowledgeBase& kb) { return kb.searchDocuments("die"); });
}

void RealBaseLargestFolder(benchmark::State& state)
{
    const std::string folder = TheRealBase().largestFolder;
    RealBaseList(state, [&](KnowledgeBase& kb) { return kb.documentsInFolder(folder); });
}

void RealBaseTag(benchmark::State& state)
{
    RealBaseList(state, [](KnowledgeBase& kb) { return kb.documentsWithTag({"Projekt", "Alpha"}); });
}

// The navigation's counts as a rebuild takes them: on their own, and beside the list of all documents
// it has just read, whose rows give the marks of every document they list.
void RealBaseCountNavigation(benchmark::State& state)
{
    RealBase& base = TheRealBase();
    int total = 0;
    for (auto _ : state) {
        total = base.kb->countNavigation(false).kinds[kKbListAll].total;
    }
    state.counters["Zeilen"] = total;
}

void RealBaseCountsBesideListAll(benchmark::State& state)
{
    RealBase& base = TheRealBase();
    const std::vector<KbDocumentInfo> all = base.kb->listDocuments(kKbListAll);
    const std::int64_t token = base.kb->lastAllListToken();
    int total = 0;
    for (auto _ : state) {
        const KbNavigationCounts counts = base.kb->countNavigationBeside(all, token);
        if (!counts.read) {
            state.SkipWithError("Die Zählung neben der Liste ist nicht gelesen");
            return;
        }
        total = counts.kinds[kKbListAll].total;
    }
    state.counters["Zeilen"] = total;
}

BENCHMARK(BaselineScanDocumentRows)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorListStatementAll)->Unit(benchmark::kMillisecond);
BENCHMARK(ListAllDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineMatchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorSearchStatementOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineMatchTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorSearchStatementTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseScanDocumentRows)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseListAll)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseListUnlinked)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseListInNoFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseSearchDie)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseLargestFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseTag)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseCountNavigation)->Unit(benchmark::kMillisecond);
BENCHMARK(RealBaseCountsBesideListAll)->Unit(benchmark::kMillisecond);

} // namespace
