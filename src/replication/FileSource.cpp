// The file source answers every question from the borrowed database's own read operations; it keeps
// no state of its own, so the database's replica UUID is read fresh after a renewal.
#include "replication/FileSource.h"

#include "core/Paths.h"
#include "store/KnowledgeBase.h"

std::string FileSource::databaseId()
{
    return kb->databaseUuid();
}

std::string FileSource::replicaId()
{
    return kb->replicaUuid();
}

std::string FileSource::location()
{
    return kb->path();
}

std::string FileSource::name()
{
    return kb->name().empty() ? FileStem(kb->path()) : kb->name();
}

bool FileSource::logAt(std::int64_t seq, KbLogEntry& out)
{
    return kb->logAt(seq, out);
}

bool FileSource::logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string&)
{
    out = kb->logSince(afterSeq);
    return true;
}

bool FileSource::records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error)
{
    out.clear();
    out.reserve(keys.size());
    for (const KbLogEntry& key : keys) {
        KbRecord record;
        if (!kb->exportRecord(key.kind, key.recordUuid, record, error)) {
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}

std::int64_t FileSource::blobSize(const std::string& blobId)
{
    return kb->blobSize(blobId);
}

bool FileSource::fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error)
{
    return kb->exportBlob(blobId, filePath, error);
}
