// The only ways to a KnowledgeBase: creating a new file, opening an existing one, and reading a
// file's summary without opening it fully. All three share one connection routine that decides
// whether a file is page-encrypted and which key opens it, trying as few keys as possible because
// each try costs a full key derivation.

#include <cstdio>
#include <cstring>

#include <sqlite3.h>

#include "core/DatabaseKeyCache.h"
#include "core/Paths.h"
#include "core/SecretString.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"
#include "store/KnowledgeBaseSchema.h"

namespace {

constexpr int kOpenReadOnly = SQLITE_OPEN_READONLY;
constexpr int kOpenReadWrite = SQLITE_OPEN_READWRITE;
constexpr int kOpenCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

const char kPlainHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

void RemoveDatabaseFiles(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        RemoveFile(path + suffix);
    }
}

std::string NotAKnowledgeBaseText(const std::string& path)
{
    return "keine Tovix-Knowledge-Base: " + path;
}

std::string DamagedText(const std::string& path)
{
    return "Datenbank beschädigt oder unvollständig: " + path;
}

// A file that SQLite reports as "not a database" was either no database at all or opened with the
// wrong key; the user only needs to know that it is not a knowledge base. SQLite's word for damage
// (a cut-off copy, a disk fault) is told in German too.
std::string OpenFailureText(const std::exception& failure, const std::string& path)
{
    const std::string text = failure.what();
    if (text.find("not a database") != std::string::npos) {
        return NotAKnowledgeBaseText(path);
    }
    if (text.find("malformed") != std::string::npos) {
        return DamagedText(path);
    }
    return text;
}

// True when the bytes read as text (printable ASCII, white space, whole UTF-8 sequences; one cut at
// the end counts). The 16 bytes at the start of an encrypted file are random and pass by chance less
// than once in a million files.
bool LooksLikeText(const unsigned char* bytes, std::size_t size)
{
    std::size_t at = 0;
    while (at < size) {
        const unsigned char lead = bytes[at];
        std::size_t length = 0;
        if (lead == '\t' || lead == '\n' || lead == '\r' || (lead >= 0x20 && lead < 0x7f)) {
            length = 1;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
        } else {
            return false;
        }
        for (std::size_t i = 1; i < length && at + i < size; ++i) {
            if ((bytes[at + i] & 0xc0) != 0x80) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

// What a file without SQLite's plain header plainly is not, told before any key is tried (each try
// costs a key derivation): text is no knowledge base, and an encrypted one fills whole pages, so a
// size off the page grid is a cut-off copy or something else. Empty when the file may be encrypted.
std::string RefusalOfForeignFile(const std::string& path)
{
    unsigned char start[16] = {};
    {
        UniqueFile file(OpenFile(path, "rb"));
        if (!file || std::fread(start, 1, sizeof start, file.get()) != sizeof start) {
            return {};
        }
    }
    if (LooksLikeText(start, sizeof start)) {
        return NotAKnowledgeBaseText(path);
    }
    if (FileSize(path) % 512 != 0) {
        return "Datenbank beschädigt oder unvollständig, oder keine Tovix-Knowledge-Base: " + path;
    }
    return {};
}

// A plain file whose size is not a whole number of its pages was cut off (SQLite itself would read
// the missing pages as empty and report the damage only later, in English). Empty when it fits.
std::string RefusalOfPlainFile(const std::string& path)
{
    unsigned char header[18] = {};
    {
        UniqueFile file(OpenFile(path, "rb"));
        if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
            return {};
        }
    }
    const unsigned stored = unsigned(header[16]) << 8 | header[17];
    const std::int64_t pageSize = stored == 1 ? 65536 : stored;
    const bool validPageSize = pageSize >= 512 && (pageSize & (pageSize - 1)) == 0;
    if (validPageSize && FileSize(path) % pageSize != 0) {
        return DamagedText(path);
    }
    return {};
}

// application_id (−1 without a row) and user_version of an open connection.
void ReadFileIdentification(sqlite3* db, std::int64_t& applicationId, int& version)
{
    {
        Stmt stmt(db, "PRAGMA application_id");
        applicationId = stmt.step() ? stmt.columnInt64(0) : -1;
    }
    Stmt stmt(db, "PRAGMA user_version");
    version = stmt.step() ? static_cast<int>(stmt.columnInt64(0)) : 0;
}

} // namespace

bool KnowledgeBase::looksEncrypted(const std::string& path)
{
    UniqueFile file(OpenFile(path, "rb"));
    if (!file) {
        return false;
    }
    char header[16] = {};
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        return false;
    }
    return std::memcmp(header, kPlainHeader, sizeof header) != 0;
}

void KnowledgeBase::rememberIdentityKey(const Identity& identity)
{
    SecretString databaseKey;
    if (identity.databaseKey(databaseKey.bytes())) {
        DatabaseKeyCache::remember(databaseKey.bytes());
    }
}

SqliteConnection KnowledgeBase::openConnection(const std::string& path, int flags, const Identity* identity,
                                               const std::string& explicitKey, bool& encrypted, std::string& keyUsed,
                                               std::string& error)
{
    keyUsed.clear();
    std::vector<SecretString> candidates;
    if (!explicitKey.empty()) {
        encrypted = true;
        candidates.emplace_back(std::string(explicitKey));
    } else if (looksEncrypted(path)) {
        encrypted = true;
        if (!(flags & SQLITE_OPEN_CREATE)) {
            error = RefusalOfForeignFile(path);
            if (!error.empty()) {
                return nullptr;
            }
        }
        SecretString own;
        if (identity && identity->databaseKey(own.bytes())) {
            candidates.push_back(own);
        }
        std::vector<std::string> cached = DatabaseKeyCache::snapshot();
        for (std::string& cachedKey : cached) {
            bool known = false;
            for (const SecretString& candidate : candidates) {
                known = known || candidate.bytes() == cachedKey;
            }
            if (!known) {
                candidates.emplace_back(std::string(cachedKey));
            }
            SecureWipe(cachedKey);
        }
        if (candidates.empty()) {
            error = "Verschlüsselte Datenbank: zum Öffnen die ID entsperren: " + path;
            return nullptr;
        }
    } else {
        encrypted = false;
        error = RefusalOfPlainFile(path);
        if (!error.empty()) {
            return nullptr;
        }
        candidates.emplace_back();
    }

    for (const SecretString& candidate : candidates) {
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
        SqliteConnection connection(raw);
        if (opened != SQLITE_OK) {
            error = ((flags & SQLITE_OPEN_CREATE) ? "Datei nicht angelegt: " : "Datei nicht geöffnet: ") +
                    std::string(raw ? sqlite3_errmsg(raw) : path.c_str());
            return nullptr;
        }
        if (candidate.empty()) {
            return connection;
        }
        sqlite3_busy_timeout(raw, 5000);
        if (!ConfigureCipher(raw) ||
            sqlite3_key(raw, candidate.bytes().data(), static_cast<int>(candidate.size())) != SQLITE_OK) {
            continue;
        }
        if (explicitKey.empty()) {
            const int probe = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            if (probe != SQLITE_OK && probe != SQLITE_BUSY) {
                continue;
            }
        }
        sqlite3_exec(raw, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        keyUsed = candidate.bytes();
        return connection;
    }
    error = "Verschlüsselte Datenbank, mit dieser ID nicht zu öffnen (mit einer anderen ID verschlüsselt oder "
            "keine Knowledge Base): " +
            path;
    return nullptr;
}

std::unique_ptr<KnowledgeBase> KnowledgeBase::create(const std::string& path, const std::string& name,
                                                     const Identity& identity, std::string& error,
                                                     const std::string& databaseUuid, bool encrypt)
{
    if (PathExists(path)) {
        error = "Datei gibt es schon: " + path;
        return nullptr;
    }
    if (identity.id.empty() || identity.privateKey.empty()) {
        error = "Ohne entsperrte ID kann keine Datenbank angelegt werden";
        return nullptr;
    }
    SecretString explicitKey;
    if (encrypt) {
        if (!identity.isProtected) {
            error = "Zum Verschlüsseln braucht die ID ein Passwort (Extras → ID ... → Passwort)";
            return nullptr;
        }
        if (!identity.databaseKey(explicitKey.bytes())) {
            error = "Schlüssel der ID nicht verfügbar";
            return nullptr;
        }
    }

    // Claiming the path exclusively first means a failure below removes only a file this call made,
    // never one that appeared there in the meantime. The claim makes the file with mode 0600, and SQLite
    // gives its journal, -wal and -shm files the mode of the base.
    bool claimed = false;
    if (UniqueFile claim{OpenFile(path, "wbx")}) {
        claimed = true;
    } else if (PathExists(path)) {
        error = "Datei gibt es schon: " + path;
        return nullptr;
    }
    const auto removeClaimed = [&] {
        if (claimed) {
            RemoveDatabaseFiles(path);
        }
    };

    bool isEncrypted = false;
    SecretString keyUsed;
    SqliteConnection connection =
        openConnection(path, kOpenCreate, &identity, explicitKey.bytes(), isEncrypted, keyUsed.bytes(), error);
    explicitKey.wipe();
    if (!connection) {
        removeClaimed();
        return nullptr;
    }
    rememberIdentityKey(identity);
    std::unique_ptr<KnowledgeBase> kb(new KnowledgeBase(std::move(connection), path, identity));
    kb->encrypted = isEncrypted;
    kb->key = std::move(keyUsed);

    try {
        // Pages of 4 KiB, set before the log fixes them: a document's commit touches about 25 pages
        // whatever their size, so pages of 8 KiB made the import write 73 % more bytes for nothing.
        kb->exec("PRAGMA page_size = 4096");
        configureConnection(kb->handle());
        Transaction transaction(kb->handle());
        kb->createSchema();
        {
            Stmt insert(kb->handle(), "INSERT INTO metadata (key, value) VALUES (?, ?)");
            const std::pair<const char*, std::string> rows[] = {
                {"database_uuid", databaseUuid.empty() ? Uuid::random().toString() : databaseUuid},
                {"replica_uuid", Uuid::random().toString()},
                {"name", name},
                {"schema_version", std::to_string(kKbSchemaVersion)},
                {"created_at", NowUtcTimestamp()},
            };
            for (const auto& [rowKey, value] : rows) {
                insert.bindText(1, rowKey);
                insert.bindText(2, value);
                insert.run();
                insert.reset();
            }
        }
        // The empty index is already of the current version; unrecorded, the first open would rebuild
        // it, which after an import or a first replication means reading every document again.
        kb->exec("INSERT OR REPLACE INTO local_settings (key, value) VALUES ('search_index', '2')");
        kb->loadMetadata();
        kb->publishProfileRecord();
        if (databaseUuid.empty()) {
            std::string nameError;
            if (!checkName(name, nameError)) {
                throw std::runtime_error(nameError);
            }
            kb->writeNameRecord(name);
        }
        transaction.commit();
    } catch (const std::exception& failure) {
        error = failure.what();
        kb.reset();
        removeClaimed();
        return nullptr;
    }
    return kb;
}

std::unique_ptr<KnowledgeBase> KnowledgeBase::open(const std::string& path, const Identity& identity,
                                                   std::string& error)
{
    if (!PathExists(path)) {
        error = "Datei nicht gefunden: " + path;
        return nullptr;
    }
    bool isEncrypted = false;
    SecretString keyUsed;
    SqliteConnection connection =
        openConnection(path, kOpenReadWrite, &identity, {}, isEncrypted, keyUsed.bytes(), error);
    if (!connection) {
        return nullptr;
    }
    rememberIdentityKey(identity);
    sqlite3_busy_timeout(connection.get(), 5000);
    std::unique_ptr<KnowledgeBase> kb(new KnowledgeBase(std::move(connection), path, identity));
    kb->encrypted = isEncrypted;
    kb->key = std::move(keyUsed);

    try {
        kb->checkAndMigrate();
        kb->rebuildSearchIndex();
        kb->forgetObsoleteRejections();
    } catch (const std::exception& failure) {
        error = OpenFailureText(failure, path);
        return nullptr;
    }
    try {
        kb->repairLogOrder();
    } catch (const std::exception&) {
        // The order only matters to partners; the next open tries again.
    }
    kb->changedElsewhere();
    return kb;
}

void KnowledgeBase::checkAndMigrate()
{
    std::int64_t applicationId = -1;
    int version = 0;
    ReadFileIdentification(handle(), applicationId, version);
    if (applicationId != kKbApplicationId) {
        throw std::runtime_error(NotAKnowledgeBaseText(filePath));
    }
    if (version >= 20000) {
        throw std::runtime_error("Datenbank aus einer neueren Tovix-Version (KB v" + std::to_string(version / 10000) +
                                 "." + std::to_string(version % 10000) + "): " + filePath);
    }
    if (version < 1 || (version >= 11 && version <= 9999)) {
        throw std::runtime_error("unbekanntes Schema " + std::to_string(version));
    }
    if (version <= 9 && !isWritable()) {
        throw std::runtime_error("Die Datenbank muss auf Schema " + std::to_string(kKbSchemaVersion) +
                                 " umgestellt werden; dazu die ID entsperren: " + filePath);
    }
    configureConnection(handle());
    if (version <= 9) {
        migrateFrom(version);
        exec(KbSchema::kWaitingPurgesScript);
        if (isWritable()) {
            exec(KbSchema::kFolderIndexScript);
            exec(KbSchema::kFieldValuesIndexScript);
        }
        return;
    }
    loadMetadata();
    Transaction transaction(handle());
    if (version == 10) {
        setCurrentVersion();
    }
    exec(KbSchema::kWaitingPurgesScript);
    if (isWritable()) {
        exec(KbSchema::kFolderIndexScript);
        exec(KbSchema::kFieldValuesIndexScript);
    }
    rebuildMarkState();
    transaction.commit();
}

std::unique_ptr<KnowledgeBase> KnowledgeBase::openReader(std::string& error, bool oneThreadAtATime) const
{
    bool isEncrypted = false;
    SecretString keyUsed;
    SqliteConnection connection =
        openConnection(filePath, kOpenReadOnly | (oneThreadAtATime ? SQLITE_OPEN_NOMUTEX : 0), nullptr,
                       encrypted ? key.bytes() : std::string(), isEncrypted, keyUsed.bytes(), error);
    if (!connection) {
        return nullptr;
    }
    sqlite3_busy_timeout(connection.get(), 5000);
    std::unique_ptr<KnowledgeBase> reader(new KnowledgeBase(std::move(connection), filePath, signer));
    reader->encrypted = isEncrypted;
    reader->key = std::move(keyUsed);
    try {
        reader->loadMetadata();
    } catch (const std::exception& failure) {
        error = OpenFailureText(failure, filePath);
        return nullptr;
    }
    return reader;
}

bool KnowledgeBase::readFileInfo(const std::string& path, KbFileInfo& info, std::string& error)
{
    info = KbFileInfo{};
    info.path = path;
    if (!PathExists(path)) {
        error = "Datei nicht gefunden: " + path;
        return false;
    }
    // A connection that may write, kept from writing by query_only: a read-only one cannot remove
    // the -wal and -shm files reading makes, so every scan would leave them beside the base. As the
    // last connection this one removes them on closing; while another holds the base they are its.
    SecretString keyUsed;
    SqliteConnection connection =
        openConnection(path, kOpenReadWrite, nullptr, {}, info.encrypted, keyUsed.bytes(), error);
    keyUsed.wipe();
    if (!connection) {
        return false;
    }
    sqlite3* db = connection.get();
    try {
        sqlite3_busy_timeout(db, 2000);
        if (sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        std::int64_t applicationId = -1;
        ReadFileIdentification(db, applicationId, info.schema);
        if (applicationId != kKbApplicationId) {
            throw std::runtime_error(NotAKnowledgeBaseText(path));
        }
        {
            Stmt stmt(db, "SELECT key, value FROM metadata WHERE key IN ('database_uuid', 'replica_uuid', 'name')");
            while (stmt.step()) {
                const std::string rowKey = stmt.columnText(0);
                std::string& target = rowKey == "database_uuid"  ? info.databaseUuid
                                      : rowKey == "replica_uuid" ? info.replicaUuid
                                                                 : info.name;
                target = stmt.columnText(1);
            }
        }
        if (info.schema > 5) {
            Stmt stmt(db, "SELECT value FROM local_settings WHERE key = 'net_replication'");
            info.netReplication = stmt.step() && stmt.columnText(0) == "1";
        }
        if (info.databaseUuid.empty()) {
            error = "ohne Datenbank-Id: " + path;
            return false;
        }
    } catch (const std::exception& failure) {
        error = OpenFailureText(failure, path);
        return false;
    }
    return true;
}
