// Answers the five replication requests (log_at, log_since, records, blob_size, blob) from an open
// database. Each request is answered completely before the next one is read; a blob goes out of a
// temporary file in 1 MiB chunks, so it is never held whole in memory.
#include "replication/NetRequests.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "core/Paths.h"
#include "replication/NetChannel.h"
#include "replication/NetPeer.h"
#include "replication/NetWireLists.h"
#include "store/KbPrivateCopy.h"
#include "store/KnowledgeBase.h"

namespace {

bool AnswerRecords(NetChannel& channel, KnowledgeBase& kb, const std::string& payload, std::string& error)
{
    std::vector<KbLogEntry> keys;
    if (!DecodeLogEntries(payload, keys)) {
        return channel.sendError("ungültige Liste der Einträge", error);
    }
    if (keys.size() > kMaxKeysPerRequest) {
        return channel.sendError("zu viele Einträge in einer Anfrage", error);
    }
    // Counted as the records are read, so that a request for more than fits (the same large record
    // asked for ten thousand times) stops at the limit instead of being held whole first.
    std::vector<KbRecord> records;
    std::size_t bytes = 4;
    for (const KbLogEntry& key : keys) {
        KbRecord record;
        std::string exportError;
        if (!kb.exportRecord(key.kind, key.recordUuid, record, exportError)) {
            return channel.sendError(exportError, error);
        }
        bytes += EncodedRecordSize(record);
        if (bytes > kMaxMessageBinary) {
            return channel.sendError(kAnswerTooLarge, error);
        }
        records.push_back(std::move(record));
    }
    return channel.send(json{{"op", "ok"}}, EncodeRecords(records), error);
}

bool AnswerBlob(NetChannel& channel, KnowledgeBase& kb, const json& request, std::string& error)
{
    // The blob leaves the encrypted file in the clear while it is sent: only into a private copy.
    const std::string id = MessageText(request, "id");
    KbPrivateCopy copy;
    std::string exportError;
    try {
        copy.create("tovix-net-", "blob");
    } catch (const std::exception& failure) {
        return channel.sendError(failure.what(), error);
    }
    if (!kb.exportBlobPrivately(id, copy, exportError)) {
        return channel.sendError(exportError, error);
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> file(OpenFile(copy.path(), "rb"), &std::fclose);
    if (!file) {
        return channel.sendError("BLOB nicht lesbar", error);
    }
    std::string chunk(kBlobChunkSize, '\0');
    std::int64_t total = 0;
    bool sent = true;
    while (sent) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n == 0) {
            break;
        }
        sent = channel.send(json{{"op", "chunk"}}, chunk.substr(0, n), error);
        total += static_cast<std::int64_t>(n);
    }
    return sent && channel.send(json{{"op", "ok"}, {"size", total}}, std::string(), error);
}

} // namespace

std::string MessageText(const json& message, const char* name, const std::string& fallback)
{
    const json* value = JsonMember(message, name);
    return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

std::int64_t MessageInteger(const json& message, const char* name)
{
    const json* value = JsonMember(message, name);
    return value != nullptr && value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

bool AnswerReplicationRequest(NetChannel& channel, KnowledgeBase* kb, const json& request, const std::string& payload,
                              std::string& error)
{
    if (kb == nullptr) {
        return channel.sendError("keine Datenbank geöffnet", error);
    }
    const std::string op = MessageText(request, "op");
    try {
        if (op == "log_at") {
            KbLogEntry entry;
            const bool found = kb->logAt(MessageInteger(request, "seq"), entry);
            if (!found) {
                entry = KbLogEntry();
            }
            return channel.send(json{{"op", "ok"},
                                     {"found", found},
                                     {"seq", entry.seq},
                                     {"kind", entry.kind},
                                     {"uuid", entry.recordUuid}},
                                std::string(), error);
        }
        if (op == "log_since") {
            std::string encoded = EncodeLogEntries(kb->logSince(MessageInteger(request, "after")));
            if (encoded.size() > kMaxMessageBinary) {
                return channel.sendError(kAnswerTooLarge, error);
            }
            return channel.send(json{{"op", "ok"}}, encoded, error);
        }
        if (op == "records") {
            return AnswerRecords(channel, *kb, payload, error);
        }
        if (op == "blob_size") {
            return channel.send(json{{"op", "ok"}, {"size", kb->blobSize(MessageText(request, "id"))}}, std::string(),
                                error);
        }
        if (op == "blob") {
            return AnswerBlob(channel, *kb, request, error);
        }
    } catch (const std::exception& e) {
        // A storage failure answers this one request; the channel stays in step.
        return channel.sendError(e.what(), error);
    }
    return channel.sendError("unbekannte Anfrage: " + SanitizePeerText(op), error);
}
