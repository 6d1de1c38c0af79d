// Asks the other end of a channel the questions of a pull. Every operation is one request and its
// answer, except a blob, which arrives as a stream of chunks written to the target file as they come.
#include "replication/NetSource.h"

#include <cstdio>
#include <memory>

#include "core/Paths.h"
#include "replication/NetChannel.h"
#include "replication/NetRequests.h"
#include "replication/NetWireLists.h"
#include "store/KnowledgeBase.h"

namespace {

// Puts the questions of a pull to the channel and decodes the answers, treating a JSON member of
// the wrong type as missing. Single-answer operations go through request(): lists travel in the
// payload, single values in the JSON. fetchBlob sends and receives by itself, because its answer
// is a stream. If it gives up in the middle of that stream it sets outOfStep, and from then on
// requests and blob fetches fail at once, since the next message read would still belong to the
// old blob.
const json* TypedMember(const json& message, const char* name, json::value_t type)
{
    const json* value = JsonMember(message, name);
    if (value == nullptr) {
        return nullptr;
    }
    // The JSON library stores a parsed non-negative integer as unsigned, so comparing types would
    // refuse a 5; is_number_integer accepts both kinds.
    if (type == json::value_t::number_integer) {
        return value->is_number_integer() ? value : nullptr;
    }
    return value->type() == type ? value : nullptr;
}

std::string TextOf(const json& message, const char* name)
{
    const json* value = TypedMember(message, name, json::value_t::string);
    return value != nullptr ? value->get<std::string>() : std::string();
}

} // namespace

// The channel is used without a null check, so it must exist and stay valid as long as this object
// asks questions.
NetSource::NetSource(NetChannel* channel, std::string databaseId, std::string replicaId, std::string location,
                     std::string name)
    : channel(channel), dbId(std::move(databaseId)), replica(std::move(replicaId)), where(std::move(location)),
      displayName(std::move(name))
{
}

bool NetSource::request(const json& message, const std::string& payload, json& answer, std::string& answerPayload,
                        std::string& error)
{
    if (outOfStep) {
        error = "Verbindung zu " + where + " gestört";
        return false;
    }
    return channel->request(message, payload, answer, answerPayload, error);
}

// False covers both a failed request and an entry the other side does not have; the error text is
// dropped, so the caller cannot tell them apart.
bool NetSource::logAt(std::int64_t seq, KbLogEntry& out)
{
    json answer;
    std::string payload;
    std::string error;
    if (!request(json{{"op", "log_at"}, {"seq", seq}}, std::string(), answer, payload, error)) {
        return false;
    }
    const json* found = TypedMember(answer, "found", json::value_t::boolean);
    if (found == nullptr || !found->get<bool>()) {
        return false;
    }
    const json* seqValue = TypedMember(answer, "seq", json::value_t::number_integer);
    out.seq = seqValue != nullptr ? seqValue->get<std::int64_t>() : 0;
    out.kind = TextOf(answer, "kind");
    out.recordUuid = TextOf(answer, "uuid");
    return true;
}

bool NetSource::logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string& error)
{
    json answer;
    std::string payload;
    if (!request(json{{"op", "log_since"}, {"after", afterSeq}}, std::string(), answer, payload, error)) {
        return false;
    }
    if (!DecodeLogEntries(payload, out)) {
        error = "ungültiges Protokoll von " + where;
        return false;
    }
    return true;
}

bool NetSource::recordsOnce(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error)
{
    json answer;
    std::string payload;
    // The error must come through unchanged, because records() compares it with kAnswerTooLarge to
    // decide on a split.
    if (!request(json{{"op", "records"}}, EncodeLogEntries(keys), answer, payload, error)) {
        return false;
    }
    if (!DecodeRecords(payload, out)) {
        error = "ungültige Einträge von " + where;
        return false;
    }
    return true;
}

bool NetSource::records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error)
{
    out.clear();
    // Groups too large for one answer (or one request) are split in halves until they fit; a single
    // record that does not fit fails with the other side's text.
    std::vector<std::vector<KbLogEntry>> pending;
    pending.emplace_back(keys);
    while (!pending.empty()) {
        std::vector<KbLogEntry> group = std::move(pending.back());
        pending.pop_back();
        const bool tooMany = group.size() > kMaxKeysPerRequest;
        std::vector<KbRecord> part;
        if (!tooMany && recordsOnce(group, part, error)) {
            out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            continue;
        }
        // Splitting helps only against size. Any other error ends the call, as do a group that
        // cannot be halved and a broken channel; `out` then keeps the records fetched so far.
        if ((!tooMany && error != kAnswerTooLarge) || group.size() < 2 || channel->isBroken()) {
            return false;
        }
        // 5 keys become the first 2 and the last 3, and the first 2 are asked for next.
        const auto middle = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
        // The later half goes below the earlier one, so the records arrive in key order.
        pending.emplace_back(middle, group.end());
        pending.emplace_back(group.begin(), middle);
    }
    return true;
}

// -1 stands for a failed request as well as for an answer without a whole-number size.
std::int64_t NetSource::blobSize(const std::string& blobId)
{
    json answer;
    std::string payload;
    std::string error;
    if (!request(json{{"op", "blob_size"}, {"id", blobId}}, std::string(), answer, payload, error)) {
        return -1;
    }
    const json* size = TypedMember(answer, "size", json::value_t::number_integer);
    return size != nullptr ? size->get<std::int64_t>() : -1;
}

// Returns false for trouble with this blob and throws KbFetchInterrupted when the channel fails.
// Once asked for, the stream is read to its end even if the file cannot be opened or written, so
// that the next request finds its own answer; only the chunk limit breaks this off.
bool NetSource::fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error)
{
    if (outOfStep) {
        error = "Verbindung zu " + where + " gestört";
        return false;
    }
    // A broken connection is no verdict on the blob: it ends the batch, which the next run repeats.
    if (!channel->send(json{{"op", "blob"}, {"id", blobId}}, std::string(), error)) {
        throw KbFetchInterrupted(error);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(OpenFile(filePath, "wb"), &std::fclose);
    // Remembered now, because `file` is null after release() below whether or not it was ever
    // open.
    const bool opened = file != nullptr;
    std::string problem;
    std::int64_t total = 0;
    int chunks = 0;
    for (;;) {
        json message;
        std::string payload;
        if (!channel->receive(message, payload, error)) {
            file.reset();
            RemoveFile(filePath);
            throw KbFetchInterrupted(error);
        }
        const std::string op = TextOf(message, "op");
        if (op == "chunk") {
            if (++chunks > kMaxBlobChunks) {
                // The stream is not read to its end: the rest could be endless.
                outOfStep = true;
                file.reset();
                RemoveFile(filePath);
                error = "BLOB in zu vielen Teilen: " + blobId;
                return false;
            }
            total += static_cast<std::int64_t>(payload.size());
            // Tested before the write, so the chunk that passes the limit is not stored. Later
            // chunks are read and dropped.
            if (total > kMaxBlobBytes) {
                problem = "BLOB größer als 512 MiB: " + blobId;
            }
            if (file && problem.empty() &&
                std::fwrite(payload.data(), 1, payload.size(), file.get()) != payload.size()) {
                problem = "BLOB nicht gespeichert: " + filePath;
            }
            continue;
        }
        if (op == "error") {
            const std::string text = TextOf(message, "message");
            problem = text.empty() ? "BLOB nicht erhalten" : text;
        }
        break;
    }
    // fclose writes out what is still buffered, so a full disk may show only here; the deleter
    // would ignore that result. release() keeps the file from being closed twice.
    if (file && std::fclose(file.release()) != 0 && problem.empty()) {
        problem = "BLOB nicht gespeichert: " + filePath;
    }
    if (!opened && problem.empty()) {
        problem = "BLOB nicht gespeichert: " + filePath;
    }
    if (problem.empty()) {
        return true;
    }
    error = problem;
    RemoveFile(filePath);
    return false;
}
