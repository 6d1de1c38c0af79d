// One open ".kb" knowledge base: the only code of the program that talks to SQLite. An object
// exists only with an open, checked and migrated connection; it signs every record it writes with
// its copy of the ID and is read-only while that ID is missing or locked. Objects are never shared
// between threads: each thread opens its own, and writers meet inside SQLite (write-ahead log,
// 5000 ms busy time-out, BEGIN IMMEDIATE).
//
// The member functions are spread over KnowledgeBase*.cpp files by topic; this header stays one.
// Public operations take a trailing `std::string& error` (or return an empty result) and do not
// throw, apart from the few lookups marked "Throws" that replication runs inside its own error
// handling; the private helpers throw std::runtime_error with a German text and run inside the
// transaction of the operation that calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/Identity.h"
#include "store/KbRecord.h"
#include "store/KbTypes.h"
#include "store/Sqlite.h"

// The current schema version (major 1, minor 0); major × 10000 + minor.
inline constexpr int kKbSchemaVersion = 10000;
// application_id of every knowledge base: the ASCII bytes "TOVX", most significant first.
inline constexpr std::int32_t kKbApplicationId = 0x544F5658;
// Revisions whose body is encrypted name this scheme in their `encryption` column.
inline constexpr const char* kKbEncryptionScheme = "x25519-aes256gcm-v1";

// Selects the ChaCha20 page cipher (legacy 0, 64007 key-derivation rounds) for a connection; run
// before sqlite3_key, or before sqlite3_rekey switches encryption on. True only when SQLite took all
// three settings.
bool ConfigureCipher(sqlite3* db);

// The text shown for a signature check: "signiert von …", "unsigniert", "Signatur ungültig" or
// "nicht gefunden".
std::string DescribeSignature(const KbSignatureInfo& info);

// Opens one reader's wrapped content key in an envelope's "encrypted" object with `id`'s X25519
// key. True with the 32-byte key; `key` is left empty otherwise.
bool UnwrapForIdentity(const Identity& id, const nlohmann::json& encrypted, const std::string& documentUuid,
                       std::string& key);

class KnowledgeBase
{
public:
    ~KnowledgeBase();
    KnowledgeBase(const KnowledgeBase&) = delete;
    KnowledgeBase& operator=(const KnowledgeBase&) = delete;

    // ---- Creating and opening (KnowledgeBaseOpen.cpp) ----

    // A new database file signed by `identity`, which must be unlocked. An empty `databaseUuid`
    // starts a new database (with a name record); a given one makes the file a further replica of it.
    // `encrypt` encrypts the pages with the ID's database key (the ID needs a password). On failure
    // null with the German message, and the file and its -wal, -shm and -journal companions removed.
    static std::unique_ptr<KnowledgeBase> create(const std::string& path, const std::string& name,
                                                 const Identity& identity, std::string& error,
                                                 const std::string& databaseUuid = {}, bool encrypt = false);
    // An existing file, migrated to the current schema where needed (old versions need an unlocked
    // ID). With a missing or locked ID the object is read-only. Null with the German message on
    // failure; migration steps already committed stay.
    static std::unique_ptr<KnowledgeBase> open(const std::string& path, const Identity& identity, std::string& error);
    // The summary of a file, opened read-only without an ID (an encrypted file only with a key in the
    // process-wide key cache) and closed again.
    static bool readFileInfo(const std::string& path, KbFileInfo& info, std::string& error);
    // The first 16 bytes can be read and are not the plain SQLite header.
    static bool looksEncrypted(const std::string& path);
    // Puts the ID's database key in front of the process-wide key cache; nothing while it is locked.
    static void rememberIdentityKey(const Identity& identity);
    // The rule for database names: "Name fehlt", "Name mit Zeilenumbruch", "Name zu lang" (> 200 bytes).
    static bool checkName(const std::string& name, std::string& error);

    // ---- What the program reads of an open database ----

    const std::string& path() const { return filePath; }
    const std::string& databaseUuid() const { return databaseId; }
    const std::string& replicaUuid() const { return replicaId; }
    const std::string& name() const { return displayName; }
    bool isEncrypted() const { return encrypted; }
    // The ID this object signs with; writable exactly when it has a UUID and its private key.
    const Identity& identity() const { return signer; }
    bool isWritable() const { return !signer.id.empty() && !signer.privateKey.empty(); }
    // Asked before the blob of a purged revision is deleted; true keeps it.
    void setBlobStillNeeded(std::function<bool(const std::string& blobId)> callback)
    {
        blobStillNeeded = std::move(callback);
    }

    // Checkpoint, VACUUM, checkpoint; never reports failure.
    void compact();
    // Rebuilds every derived document row from the revisions in one transaction.
    bool rebuildIndex(std::string& error);

    // ---- The record log (KnowledgeBaseLog.cpp) ----

    // False when there is no entry with that number or on any database error.
    bool logAt(std::int64_t seq, KbLogEntry& out);
    // Every entry after `afterSeq` in log order; empty on a database error.
    std::vector<KbLogEntry> logSince(std::int64_t afterSeq);
    // The kind's table holds the record; false for a kind that is not in the table. Throws on SQLite errors.
    bool hasRecord(const std::string& kind, const std::string& recordUuid);
    // The record was refused before. Throws on SQLite errors.
    bool isRejected(const std::string& kind, const std::string& recordUuid);
    // A purge record exists for the document. Throws on SQLite errors.
    bool isPurgedDocument(const std::string& documentUuid);
    // Number of documents in conflict; 0 on error.
    std::int64_t conflictCount();

    // ---- Records (KnowledgeBaseRecords.cpp, KnowledgeBaseValidation.cpp) ----

    // One stored record of any kind as replication carries it; `out` is untouched on failure.
    bool exportRecord(const std::string& kind, const std::string& recordUuid, KbRecord& out, std::string& error);
    // Whether a record from elsewhere may be stored; false with the German reason. Reads the database
    // only for 'frem' and 'prge', whose SQLite errors are thrown.
    bool validateRecord(const KbRecord& rec, std::string& reason);

    // ---- Partners and rejected records (KnowledgeBasePartners.cpp) ----

    // Ordered by name ignoring case, then path; empty on error.
    std::vector<ReplicationPartner> partners();
    // The row of exactly that replica UUID; false when there is none.
    bool findPartner(const std::string& partnerReplicaId, ReplicationPartner& out);
    // Inserts or updates the row; the cursor of an existing row is kept.
    bool savePartner(const ReplicationPartner& partner, std::string& error);
    // The database is offered to other computers. Throws on SQLite errors.
    bool netReplication();
    bool setNetReplication(bool on, std::string& error);
    // A new random replica UUID, for a file found to share its replica UUID with another one.
    bool renewReplicaId(std::string& error);
    // Forgets rejections of IDs no longer blocked here together with every "Vorgänger abgelehnt"
    // and resets every partner cursor, so the next pull offers those records again. Never throws.
    void forgetObsoleteRejections();

    // ---- Profiles, signatures, keys and names (KnowledgeBaseSignatures.cpp, …Keys.cpp, …Names.cpp) ----

    // Publishes the ID's profile (and encryption key) in its own write transaction when missing or changed.
    bool publishProfile(std::string& error);
    // Never throws: errors give status 2.
    KbSignatureInfo checkSignature(const std::string& kind, const std::string& recordUuid);
    // The identity now in use for `identityUuid`, following validly signed hand-overs; never throws.
    std::string currentSuccessor(const std::string& identityUuid);
    // Every identity's current, validly signed key that is not blocked here and not handed over to
    // an identity with a key of its own; the own identity first, then by name. Never throws.
    std::vector<KbEncryptionKey> encryptionKeys();
    // A signed name record, shared by every replica; nothing is written when the name is recorded already.
    bool rename(const std::string& newName, std::string& error);

private:
    // Takes ownership of the connection; only create and open construct objects.
    KnowledgeBase(SqliteConnection connection, const std::string& path, const Identity& identity);

    // ---- Connection and conventions (KnowledgeBase.cpp) ----
    void exec(const char* sql);
    void exec(const std::string& sql) { exec(sql.c_str()); }
    static void configureConnection(sqlite3* db);
    // Throws "Nur lesbar: keine ID geladen" or "Nur lesbar: die ID ist gesperrt".
    void requireWritable() const;
    // The 64-byte signature of the record's canonical bytes, bound to this database's UUID.
    std::string signRecord(const std::string& kind, const std::string& recordUuid,
                           const std::vector<std::string>& fields) const;
    void loadMetadata();
    bool tableExists(const char* table);
    std::string newestRecordedName();

    // ---- Schema (KnowledgeBaseSchema.cpp) ----
    bool columnExists(const char* table, const char* column);
    void upgradeSchema();
    void logFolderChanges();
    void createSchema();

    // ---- Creating, opening and migrating (KnowledgeBaseOpen.cpp, KnowledgeBaseMigration.cpp) ----
    static SqliteConnection openConnection(const std::string& path, int flags, const Identity* identity,
                                           const std::string& explicitKey, bool& encrypted, std::string& keyUsed,
                                           std::string& error);
    void checkAndMigrate();
    // PRAGMA user_version and the metadata row "schema_version" set to the current version.
    void setCurrentVersion();
    // One migration script in its own transaction; a positive `newVersion` commits with it.
    void runMigrationStep(const char* script, int newVersion);
    void migrateFrom(int version);
    void convertMarks(int version);
    void rebuildIndexRows();
    void repairLogOrder();

    // ---- Record log (KnowledgeBaseLog.cpp) ----
    void appendLog(const std::string& kind, const std::string& recordUuid);
    void relogRevisions(const std::vector<std::string>& revisionUuids);

    // ---- Records (KnowledgeBaseRecords.cpp) ----
    bool checkPurgedRevisions(const KbRecord& rec, std::string& reason);
    // Inserts the record's row (and a revision's parents); no transaction, no log row.
    void storeRecord(const KbRecord& rec);
    bool readRevisionRow(const std::string& revisionUuid, std::string& body, std::string& documentUuid, bool& deleted);
    // A new record signed by this database's ID: `columns` without the signature, `signedFields` the
    // kind's signed field list. Stored and logged inside the caller's transaction.
    void writeOwnRecord(const std::string& kind, const std::string& recordUuid,
                        std::map<std::string, std::string> columns, const std::vector<std::string>& signedFields);

    // ---- Partners and rejected records (KnowledgeBasePartners.cpp) ----
    void upsertPartner(const ReplicationPartner& partner);
    // Enters a record as refused, replacing an earlier reason.
    void writeRejection(const std::string& kind, const std::string& recordUuid, const std::string& reason);
    void rejectRecord(const KbRecord& rec, const std::string& reason, KbImportStats& stats);
    void discardPurgedRecord(const KbRecord& rec, KbImportStats& stats);
    bool belongsToPurgedDocument(const KbRecord& rec);

    // ---- Profiles, successions, signatures (KnowledgeBaseSignatures.cpp) ----
    void publishProfileRecord();
    void ensureEncryptionKey();
    bool lookupSignerProfile(const std::string& identityUuid, std::string& publicKey, KbSignatureInfo& info);
    bool signingFields(const std::string& kind, const std::string& recordUuid, std::vector<std::string>& fields,
                       std::string& signerId, std::string& signature);
    void insertSuccession(const IdentitySuccession& succession);
    void adoptSuccessions(const Identity& id);

    // ---- Encryption keys (KnowledgeBaseKeys.cpp) ----
    // The content key of an envelope for the current ID or one of its predecessors; empty when none fits.
    std::string unwrapContentKey(const std::string& documentUuid, const nlohmann::json& encrypted);

    // ---- Names (KnowledgeBaseNames.cpp) ----
    void writeNameRecord(const std::string& name);
    void refreshNameFromRecords();

    // ---- Personal marks (KnowledgeBaseMarks.cpp) ----
    void setMark(const std::string& documentUuid, const std::string& kind, const std::string& value);
    void rebuildMarkState();

    // ---- Derived document rows (KnowledgeBaseIndex.cpp) ----
    void reindexDocument(const std::string& documentUuid);
    std::vector<std::string> queryHeads(const std::string& documentUuid);
    std::string contentRevision(const std::string& revisionUuid);
    std::string contentBody(const std::string& revisionUuid);
    void rebuildSearchIndex();

    // ---- Folders (KnowledgeBaseFolders.cpp) ----
    void rebuildFolders();

    // The shape of every public write: `work` inside one write transaction, exceptions turned into
    // false and their text.
    template <typename Work> bool inWriteTransaction(std::string& error, Work&& work)
    {
        try {
            Transaction transaction(handle());
            work();
            transaction.commit();
            return true;
        } catch (const std::exception& failure) {
            error = failure.what();
            return false;
        }
    }

    sqlite3* handle() const { return db.get(); }

    SqliteConnection db;
    // The file is page-encrypted; `key` then holds the raw key it was opened or re-keyed with.
    bool encrypted = false;
    // Always true: the revision writer drops superseded contents and the one-time pruning runs.
    bool keepOnlyCurrent = true;
    std::function<bool(const std::string& blobId)> blobStillNeeded;
    SecretString key;
    // Earlier IDs of the current one whose private keys could be restored.
    std::vector<Identity> predecessors;
    std::string filePath;
    std::string databaseId;
    std::string replicaId;
    std::string displayName;
    Identity signer;
    // Plain blob id → sealed copy of a decoded encrypted document's file.
    std::map<std::string, EncryptedBlobEntry> blobKeys;

    friend struct KnowledgeBaseTestAccess;
};
