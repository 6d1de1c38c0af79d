// Shared ground of the storage tests: IDs made quickly, raw SQLite access to plain fixture files
// (to build old or damaged files and to look at what the storage wrote), and a door to the private
// helpers that later storage operations will call from inside their transactions.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "core/Identity.h"
#include "core/ScratchFolder.h"
#include "store/KnowledgeBase.h"

// A new unlocked ID; with `password` it is protected by a cheap Argon2 setting and stays unlocked.
Identity MakeIdentity(const std::string& name, bool password = false);
// A copy of `identity` without its private key.
Identity Locked(const Identity& identity);

// A new plain database at `path`, failing the test when it cannot be made.
std::unique_ptr<KnowledgeBase> CreateKb(const std::string& path, const Identity& identity,
                                        const std::string& name = "Test");

// Opens `path` with `identity`, failing the test when it does not open.
std::unique_ptr<KnowledgeBase> OpenKb(const std::string& path, const Identity& identity);

// A raw connection to a plain file, for building fixtures and reading back rows.
class RawDb
{
public:
    explicit RawDb(const std::string& path);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs a script; fails the test on error.
    void exec(const std::string& sql);
    // Runs a script and returns SQLite's message, empty on success.
    std::string tryExec(const std::string& sql);
    // The first column of the first row as text ("" without a row or for NULL).
    std::string text(const std::string& sql);
    std::int64_t integer(const std::string& sql);
    // Every row, columns joined by "|".
    std::vector<std::string> rows(const std::string& sql);

private:
    sqlite3* db = nullptr;
};

// The private helpers that the import, document and identity operations of the storage use.
struct KnowledgeBaseTestAccess
{
    static void storeRecord(KnowledgeBase& kb, const KbRecord& rec) { kb.storeRecord(rec); }
    static void appendLog(KnowledgeBase& kb, const std::string& kind, const std::string& uuid)
    {
        kb.appendLog(kind, uuid);
    }
    static void relogRevisions(KnowledgeBase& kb, const std::vector<std::string>& revisions)
    {
        kb.relogRevisions(revisions);
    }
    static std::string signRecord(KnowledgeBase& kb, const std::string& kind, const std::string& uuid,
                                  const std::vector<std::string>& fields)
    {
        return kb.signRecord(kind, uuid, fields);
    }
    static std::string signRecord(KnowledgeBase& kb, const KbRecord& rec) { return kb.signRecord(rec); }
    static void upgradeSchema(KnowledgeBase& kb) { kb.upgradeSchema(); }
    static void insertSuccession(KnowledgeBase& kb, const IdentitySuccession& succession)
    {
        kb.insertSuccession(succession);
    }
    static void adoptSuccessions(KnowledgeBase& kb, const Identity& id) { kb.adoptSuccessions(id); }
    static void setMark(KnowledgeBase& kb, const std::string& document, const std::string& kind,
                        const std::string& value)
    {
        kb.setMark(document, kind, value);
    }
    static void writeRejection(KnowledgeBase& kb, const KbRecord& rec, const std::string& reason)
    {
        kb.writeRejection(rec.kind, rec.uuid, reason);
    }
    static void rejectRecord(KnowledgeBase& kb, const KbRecord& rec, const std::string& reason, KbImportStats& stats)
    {
        kb.rejectRecord(rec, reason, stats);
    }
    static void discardPurgedRecord(KnowledgeBase& kb, const KbRecord& rec, KbImportStats& stats)
    {
        kb.discardPurgedRecord(rec, stats);
    }
    static bool belongsToPurgedDocument(KnowledgeBase& kb, const KbRecord& rec)
    {
        return kb.belongsToPurgedDocument(rec);
    }
    static void upsertPartner(KnowledgeBase& kb, const ReplicationPartner& partner) { kb.upsertPartner(partner); }
    static std::string unwrapContentKey(KnowledgeBase& kb, const std::string& document, const nlohmann::json& envelope)
    {
        return kb.unwrapContentKey(document, envelope);
    }
    static void setPredecessors(KnowledgeBase& kb, std::vector<Identity> predecessors)
    {
        kb.predecessors = std::move(predecessors);
    }
    // ---- Documents, bodies and purging (KnowledgeBaseEncryption.cpp, KnowledgeBasePurge.cpp) ----
    static bool decodeBody(KnowledgeBase& kb, const std::string& document, const std::string& body, KbdDocument& out,
                           std::string& error)
    {
        return kb.decodeBody(document, body, out, error);
    }
    static bool decodeBody(KnowledgeBase& kb, const std::string& document, const std::string& body, KbdDocument& out,
                           KbdBodyReader& reader, std::string& error)
    {
        return kb.decodeBody(document, body, out, error, &reader);
    }
    static void purgeRevisions(KnowledgeBase& kb, const std::string& document,
                               const std::vector<std::string>& revisions)
    {
        kb.purgeRevisions(document, revisions);
    }
    static bool applyPurgedRevisions(KnowledgeBase& kb, const std::string& document)
    {
        return kb.applyPurgedRevisions(document);
    }
    static void reindexDocument(KnowledgeBase& kb, const std::string& document) { kb.reindexDocument(document); }

    // ---- Derived rows, folders, blobs and lists (KnowledgeBaseIndex.cpp, …Folders.cpp, …Blobs.cpp) ----
    static void rebuildFolders(KnowledgeBase& kb) { kb.rebuildFolders(); }
    static void rebuildMarkState(KnowledgeBase& kb, const std::set<std::string>& documents)
    {
        kb.rebuildMarkState(documents);
    }
    static void rebuildSearchIndex(KnowledgeBase& kb) { kb.rebuildSearchIndex(); }
    static std::string contentRevision(KnowledgeBase& kb, const std::string& revision)
    {
        return kb.contentRevision(revision);
    }
    static std::vector<std::string> obsoleteBodies(KnowledgeBase& kb, const std::string& document)
    {
        return kb.obsoleteBodies(document);
    }
    static std::vector<std::pair<std::string, std::vector<std::string>>> allObsoleteBodies(KnowledgeBase& kb)
    {
        return kb.allObsoleteBodies();
    }
    static void setBlobKey(KnowledgeBase& kb, const std::string& plainId, EncryptedBlobEntry entry)
    {
        kb.blobKeys[plainId] = std::move(entry);
    }
    static std::string storeFileBlob(KnowledgeBase& kb, const std::string& path) { return kb.storeFileBlob(path); }
    static void exec(KnowledgeBase& kb, const std::string& sql) { kb.exec(sql); }
    static sqlite3* handle(KnowledgeBase& kb) { return kb.handle(); }

    // Runs `work` inside one write transaction of the object.
    template <typename Work> static void inTransaction(KnowledgeBase& kb, Work work)
    {
        Transaction transaction(kb.handle());
        work();
        transaction.commit();
    }
};

// A KBD body with the given title.
std::string KbdBody(const std::string& title);

// Writes a signed revision of `document` straight into the tables, with its log row, the way the
// document writer will: for fixtures of the record and log tests.
std::string WriteRevision(KnowledgeBase& kb, const std::string& document, const std::vector<std::string>& parents,
                          const std::string& title, const std::string& createdAt);

// ---- Copies and changes of ID (CopiesTest.cpp, IdentityChangeTest.cpp) ----

#include "core/DatabaseKeyCache.h"

// Whether `identity` opens the file with the process's key cache emptied first: for an encrypted
// file, whether it is keyed to that ID.
inline bool OpensOnlyWith(const std::string& path, const Identity& identity)
{
    DatabaseKeyCache::wipe();
    std::string error;
    return KnowledgeBase::open(path, identity, error) != nullptr;
}
