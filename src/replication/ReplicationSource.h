// What a pull reads another replica through: its identity, its record log, its records and its blobs.
// A file open in the same process (FileSource) and a program on another computer (NetSource) answer
// the same questions, so one pull replicates with both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/KbRecord.h"

class ReplicationSource
{
public:
    virtual ~ReplicationSource() = default;

    // The database UUID, the same for every replica of one database.
    virtual std::string databaseId() = 0;
    // This replica's UUID: the key of the partner row in the target.
    virtual std::string replicaId() = 0;
    // A file path or a network address; stored as the partner row's path.
    virtual std::string location() = 0;
    // The display name of the source database.
    virtual std::string name() = 0;
    // The entry whose seq is exactly `seq`; false when there is none (or it cannot be read).
    virtual bool logAt(std::int64_t seq, KbLogEntry& out) = 0;
    // Replaces `out` with every entry after `afterSeq`, in ascending seq; false with `error` when the
    // log cannot be listed.
    virtual bool logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string& error) = 0;
    // Replaces `out` with one exported record per key, in the keys' order; false with `error` when one
    // of them cannot be delivered.
    virtual bool records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error) = 0;
    // Bytes of the blob, -1 when the source lacks it.
    virtual std::int64_t blobSize(const std::string& blobId) = 0;
    // Writes the blob's content into the file at `filePath` (created or emptied first). A source
    // whose connection broke throws KbFetchInterrupted instead of answering false.
    virtual bool fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error) = 0;
};
