// The database's display name, shared by all replicas through signed name records: the newest
// record wins everywhere, and the metadata row and the object's name are a cache of it.

#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"

void KnowledgeBase::writeNameRecord(const std::string& newName)
{
    publishProfileRecord();
    const std::string createdAt = NowUtcTimestamp();
    writeOwnRecord(
        "kbnm", Uuid::random().toString(),
        {{"name", newName}, {"identity_uuid", signer.id}, {"replica_uuid", replicaId}, {"created_at", createdAt}});
    refreshNameFromRecords();
}

void KnowledgeBase::refreshNameFromRecords()
{
    const std::string recorded = newestRecordedName();
    if (recorded.empty()) {
        return;
    }
    Stmt update(statements, "UPDATE metadata SET value = ? WHERE key = 'name'");
    update.bindText(1, recorded);
    update.run();
    displayName = recorded;
}

bool KnowledgeBase::rename(const std::string& newName, std::string& error)
{
    const std::string previous = displayName;
    try {
        requireWritable();
        if (!checkName(newName, error)) {
            return false;
        }
        if (newName == displayName && !newestRecordedName().empty()) {
            return true;
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    if (!inWriteTransaction(error, [&] { writeNameRecord(newName); })) {
        // Rolled back: the name stored before is still the current one.
        displayName = previous;
        return false;
    }
    return true;
}
