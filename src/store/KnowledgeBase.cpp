// The connection-level conventions every storage operation relies on: running scripts, the
// per-connection settings and page cipher, the write guard, record signing, the metadata and the
// rule for database names.

#include "store/KnowledgeBase.h"

#include <sqlite3.h>

#include "core/CanonicalBytes.h"
#include "core/IdentityName.h"
#include "store/RecordCheck.h"

KnowledgeBase::KnowledgeBase(SqliteConnection connection, const std::string& path, const Identity& identity)
    : db(std::move(connection)), filePath(path), signer(identity)
{
    // The name goes into every signed record; whoever filled the ID, it enters them clean.
    signer.name = CleanIdentityName(signer.name);
}

KnowledgeBase::~KnowledgeBase()
{
    db.reset();
    key.wipe();
}

void KnowledgeBase::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(handle(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(handle());
        sqlite3_free(message);
        throw std::runtime_error("SQLite: " + text);
    }
}

bool KnowledgeBase::writeTogether(const std::function<void()>& work, std::string& error)
{
    return writeGroup(work, true, error);
}

bool KnowledgeBase::writeAllOrNothing(const std::function<void()>& work, std::string& error)
{
    return writeGroup(work, false, error);
}

bool KnowledgeBase::writeGroup(const std::function<void()>& work, bool stepsAlone, std::string& error)
{
    if (writingTogether) {
        return inWriteTransaction(error, work);
    }
    try {
        requireWritesLetThrough();
        Transaction transaction(handle());
        writingTogether = true;
        togetherStepsAlone = stepsAlone;
        togetherFailure.clear();
        work();
        writingTogether = false;
        if (!togetherFailure.empty()) {
            throw std::runtime_error(togetherFailure);
        }
        transaction.commit();
        return true;
    } catch (const std::exception& failure) {
        writingTogether = false;
        error = failure.what();
        return false;
    }
}

void KnowledgeBase::configureConnection(sqlite3* db)
{
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db,
                     "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                     "PRAGMA secure_delete = ON;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw SqliteError(db, "PRAGMA");
    }
    // Lists and searches touch rows all over a large file; SQLite's default of 2 MiB of cached
    // (and, in an encrypted file, decrypted) pages would read most of them again on every call.
    // 16 MiB holds what a search touches without weighing much on the import's peak memory.
    // A batch of 500 pulled records dirties about 1,900 pages and a document of the import about 25,
    // many of them the same index pages again; with SQLite's checkpoint after 1,000 pages of log
    // nearly every page went into the file twice. After 10,000 pages (about 40 MiB of log) the
    // import wrote 13 % fewer bytes and a pull 31 % fewer, measured on 3,000 documents.
    if (sqlite3_exec(db, "PRAGMA cache_size = -16384; PRAGMA wal_autocheckpoint = 10000;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        throw SqliteError(db, "PRAGMA");
    }
}

std::int64_t KnowledgeBase::pagesWritten() const
{
    int current = 0;
    int highest = 0;
    if (sqlite3_db_status(handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0) != SQLITE_OK) {
        return 0;
    }
    return current;
}

bool ConfigureCipher(sqlite3* db)
{
    const int index = sqlite3mc_cipher_index("chacha20");
    if (index <= 0) {
        return false;
    }
    if (sqlite3mc_config(db, "cipher", index) != index) {
        return false;
    }
    if (sqlite3mc_config_cipher(db, "chacha20", "legacy", 0) != 0) {
        return false;
    }
    return sqlite3mc_config_cipher(db, "chacha20", "kdf_iter", 64007) == 64007;
}

void KnowledgeBase::requireWritesLetThrough() const
{
    if (!heldWrites.empty()) {
        throw std::runtime_error(heldWrites);
    }
}

void KnowledgeBase::interrupt() const
{
    sqlite3_interrupt(handle());
}

void KnowledgeBase::requireWritable() const
{
    requireWritesLetThrough();
    if (signer.id.empty()) {
        throw std::runtime_error("Nur lesbar: keine ID geladen");
    }
    if (signer.privateKey.empty()) {
        throw std::runtime_error("Nur lesbar: die ID ist gesperrt");
    }
}

std::string KnowledgeBase::signRecord(const std::string& kind, const std::string& recordUuid,
                                      const std::vector<std::string>& fields) const
{
    requireWritable();
    const std::string bytes = CanonicalRecordBytes(kind, databaseId, recordUuid, fields);
    std::string signature;
    std::string error;
    if (!signer.sign(bytes, signature, error)) {
        throw std::runtime_error(error);
    }
    return signature;
}

std::string KnowledgeBase::signRecord(const KbRecord& rec) const
{
    const KbRecordKind* kind = FindRecordKind(rec.kind);
    if (!kind || kind->signedFields.empty()) {
        throw std::runtime_error("unbekannte Art " + rec.kind);
    }
    return signRecord(rec.kind, rec.uuid, SignedFieldTexts(*kind, rec));
}

void KnowledgeBase::loadMetadata()
{
    {
        Stmt stmt(statements, "SELECT key, value FROM metadata");
        while (stmt.step()) {
            const std::string name = stmt.columnText(0);
            if (name == "database_uuid") {
                databaseId = stmt.columnText(1);
            } else if (name == "replica_uuid") {
                replicaId = stmt.columnText(1);
            } else if (name == "name") {
                displayName = stmt.columnText(1);
            }
        }
    }
    const std::string recorded = newestRecordedName();
    if (!recorded.empty()) {
        displayName = recorded;
    }
    if (!ParsesAsUuid(databaseId) || !ParsesAsUuid(replicaId)) {
        throw std::runtime_error("Metadaten der Datenbank unvollständig");
    }
}

bool KnowledgeBase::tableExists(const char* table)
{
    Stmt stmt(statements, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    stmt.bindText(1, table);
    return stmt.step();
}

std::string KnowledgeBase::newestRecordedName()
{
    if (!tableExists("kb_names")) {
        return {};
    }
    Stmt stmt(statements, "SELECT name FROM kb_names ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
    return stmt.step() ? stmt.columnText(0) : std::string();
}

void KnowledgeBase::compact()
{
    try {
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        exec("VACUUM");
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
        // Compaction only saves space; the database is whole either way.
    }
}

bool KnowledgeBase::checkName(const std::string& name, std::string& error)
{
    if (name.find_first_not_of(" \t") == std::string::npos) {
        error = "Name fehlt";
        return false;
    }
    if (name.find_first_of("\r\n") != std::string::npos) {
        error = "Name mit Zeilenumbruch";
        return false;
    }
    if (name.size() > kMaxNameBytes) {
        error = "Name zu lang";
        return false;
    }
    return true;
}
