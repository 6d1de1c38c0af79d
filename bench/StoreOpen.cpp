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

#include "StoreBenchSupport.h"

namespace {

constexpr int kDocuments = 20000;
constexpr int kRevisionsPerDocument = 4;
// 80,000 revisions in parent chains plus one read mark per document: 100,000 records.

// The two files, built once per process in a temporary folder that is removed at exit.
class Fixture
{
public:
    Fixture()
    {
        std::string error;
        emptyPath = folder.path("leer.kb");
        fullPath = folder.path("voll.kb");
        if (!KnowledgeBase::create(emptyPath, "Leer", owner, error) ||
            !KnowledgeBase::create(fullPath, "Voll", owner, error)) {
            throw std::runtime_error(error);
        }
        fill();
        // The first open settles what an open does once (index versions and the like).
        KnowledgeBase::open(fullPath, owner, error);
    }
    BenchFolder folder;
    Identity owner = BenchIdentity();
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
        sqlite3_stmt* revision =
            BenchPrepare(db, "INSERT INTO revisions (revision_uuid, document_uuid, author, "
                             "replica_uuid, created_at, deleted, body, author_id, signature) VALUES "
                             "(?, ?, 'Bank', ?, ?, 0, '{\"body\":[],\"format\":\"KBD\",\"title\":"
                             "\"Dokument\",\"version\":1}', ?, zeroblob(64))");
        sqlite3_stmt* parent = BenchPrepare(db, "INSERT INTO revision_parents VALUES (?, ?)");
        sqlite3_stmt* mark = BenchPrepare(db, "INSERT INTO personal_marks VALUES (?, ?, ?, 'read', ?, "
                                              "'2024-01-01T00:00:00.000Z', ?, zeroblob(64))");
        sqlite3_stmt* log = BenchPrepare(db, "INSERT INTO log (kind, record_uuid) VALUES (?, ?)");
        sqlite3_stmt* derived = BenchPrepare(db, "INSERT INTO documents VALUES (?, ?, 'Dokument', 'Bank', "
                                                 "'2024-01-01T00:00:00.000Z', 0, 0)");
        const std::string replica = Uuid::random().toString();
        for (int d = 0; d < kDocuments; ++d) {
            const std::string document = Uuid::random().toString();
            std::string previous;
            for (int r = 0; r < kRevisionsPerDocument; ++r) {
                const std::string uuid = Uuid::random().toString();
                const std::string time = "2024-01-01T00:00:0" + std::to_string(r) + ".000Z";
                BenchRun(db, revision, {uuid, document, replica, time, owner.id});
                BenchRun(db, log, {"rev", uuid});
                if (!previous.empty()) {
                    BenchRun(db, parent, {uuid, previous});
                }
                previous = uuid;
            }
            const std::string markUuid = Uuid::random().toString();
            BenchRun(db, mark, {markUuid, owner.id, document, previous, replica});
            BenchRun(db, log, {"mark", markUuid});
            BenchRun(db, derived, {document, previous});
        }
        for (sqlite3_stmt* stmt : {revision, parent, mark, log, derived}) {
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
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
