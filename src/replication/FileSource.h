// A replica in another ".kb" file open in the same process, read through the replication interface.
// The source borrows the open database and must not outlive it.
#pragma once

#include "replication/ReplicationSource.h"

class KnowledgeBase;

class FileSource : public ReplicationSource
{
public:
    explicit FileSource(KnowledgeBase& database) : kb(&database) {}

    std::string databaseId() override;
    std::string replicaId() override;
    // The path the database was opened with.
    std::string location() override;
    // The database's name, or the stem of its file name when it has none.
    std::string name() override;
    bool logAt(std::int64_t seq, KbLogEntry& out) override;
    // Never fails: an unreadable log reads as empty.
    bool logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string& error) override;
    // Stops at the first key that cannot be exported ("Eintrag fehlt: " + kind + " " + UUID, "unbekannte
    // Art " + kind); `out` then holds the records before it.
    bool records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error) override;
    // Throws std::runtime_error on a storage failure.
    std::int64_t blobSize(const std::string& blobId) override;
    // "BLOB nicht gefunden: " + id, or the file's write error; a half-written file is removed.
    bool fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error) override;

private:
    KnowledgeBase* kb = nullptr;
};
