// What saving one document costs in a knowledge base of 100,000 documents, beside the least a save
// can do in the same file: one transaction that signs a revision and inserts its row. The difference
// is the price of the log, the derived rows, the read mark and pruning the superseded content.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/CanonicalBytes.h"
#include "core/Identity.h"
#include "core/Sha256.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include "StoreBenchSupport.h"

namespace {

constexpr int kDocuments = 100000;

KbdDocument Note(const std::string& title)
{
    KbdDocument document;
    document.title = title;
    RtBlock paragraph;
    RtRun run;
    run.text = "Ein Absatz mit ein paar Wörtern, wie ihn eine Notiz hat.";
    paragraph.runs.push_back(run);
    document.body.blocks.push_back(paragraph);
    return document;
}

// One file of 100,000 documents with their derived rows, built once per process in a temporary
// folder that is removed at exit. Signatures are placeholders: nothing here verifies them.
class Fixture
{
public:
    Fixture()
    {
        std::string error;
        path = folder.path("voll.kb");
        if (!KnowledgeBase::create(path, "Voll", owner, error)) {
            throw std::runtime_error(error);
        }
        fill();
        kb = KnowledgeBase::open(path, owner, error);
        if (!kb) {
            throw std::runtime_error(error);
        }
    }
    ~Fixture() { kb.reset(); }

    BenchFolder folder;
    Identity owner = BenchIdentity();
    std::string path;
    std::unique_ptr<KnowledgeBase> kb;
    // The current revision of every document, in the order they were filled in.
    std::vector<std::string> heads;

private:
    void fill()
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        BenchExec(db, "BEGIN");
        sqlite3_stmt* revision = BenchPrepare(
            db, "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, "
                "deleted, body, author_id, signature) VALUES (?, ?, 'Bank', ?, '2024-01-01T00:00:00.000Z', 0, "
                "?, ?, zeroblob(64))");
        sqlite3_stmt* log = BenchPrepare(db, "INSERT INTO log (kind, record_uuid) VALUES ('rev', ?)");
        sqlite3_stmt* head = BenchPrepare(db, "INSERT INTO heads (document_uuid, revision_uuid) VALUES (?, ?)");
        sqlite3_stmt* row =
            BenchPrepare(db, "INSERT INTO documents VALUES (?, ?, ?, 'Bank', '2024-01-01T00:00:00.000Z', "
                             "0, 0)");
        sqlite3_stmt* search =
            BenchPrepare(db, "INSERT INTO search_index (document_uuid, title, text) VALUES (?, ?, ?)");
        const std::string replica = Uuid::random().toString();
        for (int d = 0; d < kDocuments; ++d) {
            const std::string documentUuid = Uuid::random().toString();
            const std::string revisionUuid = Uuid::random().toString();
            const KbdDocument note = Note("Dokument " + std::to_string(d));
            BenchRun(db, revision, {revisionUuid, documentUuid, replica, WriteKbdDocument(note), owner.id});
            BenchRun(db, log, {revisionUuid});
            BenchRun(db, head, {documentUuid, revisionUuid});
            BenchRun(db, row, {documentUuid, revisionUuid, note.title});
            BenchRun(db, search, {documentUuid, note.title, note.plainText()});
            heads.push_back(revisionUuid);
        }
        for (sqlite3_stmt* stmt : {revision, log, head, row, search}) {
            sqlite3_finalize(stmt);
        }
        BenchExec(db, "INSERT OR REPLACE INTO local_settings (key, value) VALUES ('only_current', '1'), "
                      "('search_index', '2'); COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
        sqlite3_close_v2(db);
    }
};

Fixture& File()
{
    static Fixture fixture;
    return fixture;
}

// The floor: sign one revision and insert its row in one write transaction, on a connection set up
// like the program's own (write-ahead log, full sync, secure delete).
void BaselineRawSignedInsert(benchmark::State& state)
{
    Fixture& file = File();
    sqlite3* db = nullptr;
    sqlite3_open(file.path.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    BenchExec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL; PRAGMA secure_delete = ON;");
    sqlite3_stmt* insert = BenchPrepare(
        db, "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, deleted, "
            "body, author_id, signature) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)");
    const std::string body = WriteKbdDocument(Note("Roh"));
    const std::string databaseUuid = file.kb->databaseUuid();
    const std::string replica = file.kb->replicaUuid();
    for (auto _ : state) {
        const std::string revision = Uuid::random().toString();
        const std::string documentUuid = Uuid::random().toString();
        const std::string time = NowUtcTimestamp();
        const std::string bytes =
            CanonicalRecordBytes("rev", databaseUuid, revision,
                                 {documentUuid, CanonicalStringList(std::vector<std::string>{}), file.owner.id,
                                  file.owner.name, replica, time, "0", "", Sha256Hex(body)});
        std::string signature;
        std::string error;
        if (!file.owner.sign(bytes, signature, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        BenchExec(db, "BEGIN IMMEDIATE");
        int index = 1;
        for (const std::string* value : std::initializer_list<const std::string*>{
                 &revision, &documentUuid, &file.owner.name, &replica, &time, &body, &file.owner.id}) {
            sqlite3_bind_text(insert, index++, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_blob(insert, index, signature.data(), static_cast<int>(signature.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_reset(insert);
        BenchExec(db, "COMMIT");
    }
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
}

// A changed document saved on its current head, each time another one of the file's documents: the
// new revision, its log row, the derived rows, the read mark and the purge of the content it replaces.
void SaveDocumentAmong100000(benchmark::State& state)
{
    Fixture& file = File();
    std::size_t next = 0;
    for (auto _ : state) {
        std::string& head = file.heads[next % file.heads.size()];
        std::string revision;
        std::string error;
        if (!file.kb->saveDocument(head, Note("Fassung " + std::to_string(++next)), revision, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        head = revision;
    }
}

BENCHMARK(BaselineRawSignedInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveDocumentAmong100000)->Unit(benchmark::kMillisecond);

} // namespace
