// How long opening a knowledge base takes when it holds 100,000 records, beside opening an empty
// one in the same run. Every open rebuilds the mark state, forgets obsolete refusals and checks the
// log order, so those must stay cheap as a file grows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "core/Identity.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"

namespace {

constexpr int kDocuments = 20000;
constexpr int kRevisionsPerDocument = 4;
// 80,000 revisions in parent chains plus one read mark per document: 100,000 records.

// The two files, built once per process in a temporary folder that is removed at exit.
class Fixture
{
public:
    Fixture() : folder(std::filesystem::temp_directory_path() / ("tovix-bench-" + Uuid::random().toString()))
    {
        std::filesystem::create_directories(folder);
        std::string error;
        if (!Identity::create("Bank", owner, error)) {
            throw std::runtime_error(error);
        }
        emptyPath = (folder / "leer.kb").string();
        fullPath = (folder / "voll.kb").string();
        if (!KnowledgeBase::create(emptyPath, "Leer", owner, error) ||
            !KnowledgeBase::create(fullPath, "Voll", owner, error)) {
            throw std::runtime_error(error);
        }
        fill();
        // The first open settles what an open does once (index versions and the like).
        KnowledgeBase::open(fullPath, owner, error);
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    Identity owner;
    std::string emptyPath;
    std::string fullPath;

private:
    // Rows as the document writer leaves them; the signatures are not checked when a file opens, so
    // placeholders keep the set-up short.
    void fill()
    {
        sqlite3* db = nullptr;
        sqlite3_open(fullPath.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* revision = prepare(db, "INSERT INTO revisions (revision_uuid, document_uuid, author, "
                                             "replica_uuid, created_at, deleted, body, author_id, signature) VALUES "
                                             "(?, ?, 'Bank', ?, ?, 0, '{\"body\":[],\"format\":\"KBD\",\"title\":"
                                             "\"Dokument\",\"version\":1}', ?, zeroblob(64))");
        sqlite3_stmt* parent = prepare(db, "INSERT INTO revision_parents VALUES (?, ?)");
        sqlite3_stmt* mark = prepare(db, "INSERT INTO personal_marks VALUES (?, ?, ?, 'read', ?, "
                                         "'2024-01-01T00:00:00.000Z', ?, zeroblob(64))");
        sqlite3_stmt* log = prepare(db, "INSERT INTO log (kind, record_uuid) VALUES (?, ?)");
        sqlite3_stmt* derived = prepare(db, "INSERT INTO documents VALUES (?, ?, 'Dokument', 'Bank', "
                                            "'2024-01-01T00:00:00.000Z', 0, 0)");
        const std::string replica = Uuid::random().toString();
        for (int d = 0; d < kDocuments; ++d) {
            const std::string document = Uuid::random().toString();
            std::string previous;
            for (int r = 0; r < kRevisionsPerDocument; ++r) {
                const std::string uuid = Uuid::random().toString();
                const std::string time = "2024-01-01T00:00:0" + std::to_string(r) + ".000Z";
                bindAndRun(db, revision, {uuid, document, replica, time, owner.id});
                bindAndRun(db, log, {"rev", uuid});
                if (!previous.empty()) {
                    bindAndRun(db, parent, {uuid, previous});
                }
                previous = uuid;
            }
            const std::string markUuid = Uuid::random().toString();
            bindAndRun(db, mark, {markUuid, owner.id, document, previous, replica});
            bindAndRun(db, log, {"mark", markUuid});
            bindAndRun(db, derived, {document, previous});
        }
        for (sqlite3_stmt* stmt : {revision, parent, mark, log, derived}) {
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }

    static sqlite3_stmt* prepare(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        return stmt;
    }

    static void bindAndRun(sqlite3* db, sqlite3_stmt* stmt, std::initializer_list<std::string> values)
    {
        int index = 1;
        for (const std::string& value : values) {
            sqlite3_bind_text(stmt, index++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    std::filesystem::path folder;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

void Open(benchmark::State& state, const std::string& path)
{
    std::string error;
    for (auto _ : state) {
        auto kb = KnowledgeBase::open(path, Files().owner, error);
        if (!kb) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(kb.get());
    }
}

void BaselineOpenEmpty(benchmark::State& state)
{
    Open(state, Files().emptyPath);
}

void OpenWith100000Records(benchmark::State& state)
{
    Open(state, Files().fullPath);
}

BENCHMARK(BaselineOpenEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenWith100000Records)->Unit(benchmark::kMillisecond);

} // namespace
