// How fast the document lists and the full-text search answer on a knowledge base of 100,000
// documents: the list of all documents beside a bare scan of the document rows, and a one-word and a
// two-word search beside the same full-text MATCH run directly on the index. The search must stay
// within twice the bare MATCH and under 10 ms; the whole list under 500 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include <sqlite3.h>

#include "core/Identity.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include "StoreBenchSupport.h"

namespace {

constexpr int kDocuments = 100000;
constexpr int kWordsPerDocument = 20;
constexpr int kVocabulary = 5000;
constexpr int kTopics = 50;
constexpr int kPlaces = 100;

// Five-letter words, so that a word searched as a prefix matches that word alone.
std::string Word(char first, int number)
{
    std::string word(1, first);
    for (int i = 0; i < 4; ++i) {
        word += static_cast<char>('a' + number % 26);
        number /= 26;
    }
    return word;
}

// The database, built once per process in a temporary folder that is removed at exit. Every document
// has a title, a paragraph of 20 words from a vocabulary of 5,000 (each word in about 400 documents),
// one of 50 topic words (about 2,000 documents each) and one of 100 place words (about 1,000), a
// tag, two fields; half of them are read.
class Fixture
{
public:
    Fixture()
    {
        std::string error;
        path = folder.path("liste.kb");
        if (!KnowledgeBase::create(path, "Liste", owner, error)) {
            throw std::runtime_error(error);
        }
        fillRevisions();
        kb = KnowledgeBase::open(path, owner, error);
        if (!kb || !kb->rebuildIndex(error)) {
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

    // Revision rows as the document writer leaves them, in transactions of 10,000; signatures are
    // not checked by lists, so placeholders keep the set-up short.
    void fillRevisions()
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, "
                           "deleted, body, author_id, signature) VALUES (?, ?, 'Bank', ?, ?, 0, ?, ?, zeroblob(64))",
                           -1, &insert, nullptr);
        std::mt19937 random(7);
        const std::string replica = Uuid::random().toString();
        for (int d = 0; d < kDocuments; ++d) {
            if (d % 10000 == 0) {
                sqlite3_exec(db, d ? "COMMIT; BEGIN" : "BEGIN", nullptr, nullptr, nullptr);
            }
            KbdDocument doc;
            doc.title = std::string("Dokument ").append(std::to_string(d));
            std::string text = Word('t', static_cast<int>(random() % kTopics));
            text.append(" ").append(Word('p', static_cast<int>(random() % kPlaces)));
            for (int w = 0; w < kWordsPerDocument; ++w) {
                text.append(" ").append(Word('k', static_cast<int>(random() % kVocabulary)));
            }
            RtRun run;
            run.text = text;
            RtBlock paragraph;
            paragraph.runs.push_back(run);
            doc.body.blocks.push_back(paragraph);
            doc.tags = {{"Ablage", std::to_string(d % 20)}};
            doc.setField("$Form", "text", {"Notiz"});
            doc.setField("Nummer", "number", {d});
            const std::string values[] = {Uuid::random().toString(),  Uuid::random().toString(), replica,
                                          "2024-01-01T00:00:00.000Z", WriteKbdDocument(doc),     owner.id};
            for (int i = 0; i < 6; ++i) {
                sqlite3_bind_text(insert, i + 1, values[i].data(), static_cast<int>(values[i].size()),
                                  SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert) != SQLITE_DONE) {
                throw std::runtime_error(sqlite3_errmsg(db));
            }
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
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

const std::string kOneWord = Word('k', 1234);
const std::string kTwoWords = Word('t', 7) + " " + Word('p', 42);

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
