// A replica on the other end of a connection, read through the replication interface: each question
// of a pull becomes one request on the channel, answered by AnswerReplicationRequest over there. A
// group of records whose answer would be too large for one message is asked for in halves.
#pragma once

#include <string>

#include "model/Json.h"
#include "replication/ReplicationSource.h"

class NetChannel;

// A blob stream is refused beyond 512 MiB, and beyond this many chunks: a sender of the expected
// 1 MiB chunks needs 513 at most, so a peer trickling tiny chunks cannot keep a pull busy for ever.
constexpr int kMaxBlobChunks = 1024;

class NetSource : public ReplicationSource
{
public:
    // The channel is not owned and must outlive the source.
    NetSource(NetChannel* channel, std::string databaseId, std::string replicaId, std::string location,
              std::string name);

    std::string databaseId() override { return dbId; }
    std::string replicaId() override { return replica; }
    std::string location() override { return where; }
    std::string name() override { return displayName; }
    bool logAt(std::int64_t seq, KbLogEntry& out) override;
    bool logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string& error) override;
    bool records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error) override;
    std::int64_t blobSize(const std::string& blobId) override;
    bool fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error) override;

    // A blob stream that exceeded kMaxBlobChunks left the channel out of step; every later request
    // then fails at once.
    bool isOutOfStep() const { return outOfStep; }

private:
    bool request(const json& message, const std::string& payload, json& answer, std::string& answerPayload,
                 std::string& error);
    bool recordsOnce(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error);

    NetChannel* channel = nullptr;
    std::string dbId;
    std::string replica;
    std::string where;
    std::string displayName;
    bool outOfStep = false;
};
