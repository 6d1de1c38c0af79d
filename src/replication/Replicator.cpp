// The pull loop. Entries the target already has or has refused are filtered locally before anything is
// fetched, so a resumed pull or a full pass moves no record twice; the rest is asked for in groups of
// at most 50 keys and gathered into batches bounded by a record count and a byte estimate.
#include "replication/Replicator.h"

#include "model/KbdDocument.h"
#include "replication/ReplicationSource.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kKeysPerRequest = 50;

struct PullState
{
    PullState(KnowledgeBase& into, ReplicationSource& from) : target(into), source(from) {}

    KnowledgeBase& target;
    ReplicationSource& source;
    std::uint64_t maxRecords = 1;
    std::int64_t maxBytes = 1;
    std::vector<KbLogEntry> entries;
    // Entries before this index are consumed.
    std::size_t position = 0;
};

// The bytes a record adds to a batch: its body, and every blob the body references that the target
// lacks, at the size the source gives for it.
std::int64_t EstimateBytes(PullState& pull, const KbRecord& record)
{
    const auto body = record.fields.find("body");
    if (body == record.fields.end()) {
        return 0;
    }
    std::int64_t bytes = static_cast<std::int64_t>(body->second.size());
    // Blob ids are "sha256:" texts; a body without one references none and need not be parsed.
    if (body->second.find("sha256:") == std::string::npos) {
        return bytes;
    }
    KbdDocument document;
    std::string ignored;
    if (!ParseKbdDocument(body->second, document, ignored)) {
        return bytes;
    }
    for (const std::string& blobId : document.referencedBlobs()) {
        if (!pull.target.hasBlob(blobId)) {
            bytes += std::max<std::int64_t>(0, pull.source.blobSize(blobId));
        }
    }
    return bytes;
}

// Asks the source for the records of `keys` and checks that it answered exactly those, in order: a
// record under another key must not be applied as if it were the asked one, since the cursor then moves
// past the entry that was never delivered.
void FetchRecords(PullState& pull, const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& records)
{
    std::string error;
    if (!pull.source.records(keys, records, error)) {
        throw std::runtime_error(error);
    }
    if (records.size() != keys.size()) {
        throw std::runtime_error("Quelle lieferte " + std::to_string(records.size()) + " statt " +
                                 std::to_string(keys.size()) + " Einträge");
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (records[i].kind != keys[i].kind || records[i].uuid != keys[i].recordUuid) {
            throw std::runtime_error("Quelle lieferte " + records[i].kind + " " + records[i].uuid + " statt " +
                                     keys[i].kind + " " + keys[i].recordUuid);
        }
    }
}

// Gathers the next batch from the position on and moves the position past what the batch consumed.
std::vector<KbRecord> NextBatch(PullState& pull)
{
    std::vector<KbRecord> batch;
    std::int64_t estimate = 0;
    while (batch.size() < pull.maxRecords && estimate < pull.maxBytes && pull.position < pull.entries.size()) {
        const std::size_t groupSize =
            std::min<std::size_t>(kKeysPerRequest, static_cast<std::size_t>(pull.maxRecords - batch.size()));
        std::vector<std::size_t> group;
        std::vector<KbLogEntry> keys;
        std::size_t looked = pull.position;
        do {
            const KbLogEntry& entry = pull.entries[looked];
            if (!pull.target.hasRecord(entry.kind, entry.recordUuid) &&
                !pull.target.isRejected(entry.kind, entry.recordUuid)) {
                group.push_back(looked);
                keys.push_back(entry);
            }
            ++looked;
        } while (group.size() < groupSize && looked < pull.entries.size());

        std::vector<KbRecord> records;
        if (!keys.empty()) {
            FetchRecords(pull, keys, records);
        }
        std::size_t next = 0;
        for (std::size_t index = pull.position; index < looked; ++index) {
            if (next == group.size() || group[next] != index) {
                continue; // present or refused here: consumed without being fetched
            }
            if (estimate >= pull.maxBytes) {
                pull.position = index; // the rest of the group is asked for again by the next batch
                return batch;
            }
            estimate += EstimateBytes(pull, records[next]);
            batch.push_back(std::move(records[next]));
            ++next;
        }
        pull.position = looked;
    }
    return batch;
}

bool Pull(KnowledgeBase& target, ReplicationSource& source, const ReplicationOptions& options, KbImportStats& stats,
          bool& fullPass, std::string& error)
{
    ReplicationPartner partner;
    const std::string sourceReplica = source.replicaId();
    if (!target.findPartner(sourceReplica, partner)) {
        partner = ReplicationPartner();
        partner.replicaId = sourceReplica;
    }
    partner.path = source.location();
    partner.name = source.name();

    std::int64_t start = 0;
    KbLogEntry atCursor;
    if (partner.cursorSeq >= 1 && source.logAt(partner.cursorSeq, atCursor) &&
        LogCursorText(atCursor) == partner.cursorRecord) {
        start = partner.cursorSeq;
    }
    PullState pull(target, source);
    pull.maxRecords = std::max<std::uint64_t>(1, options.maxRecordsPerBatch);
    pull.maxBytes = std::max<std::int64_t>(1, options.maxBytesPerBatch);
    if (!source.logSince(start, pull.entries, error)) {
        return false;
    }
    fullPass = start == 0 && !pull.entries.empty();
    if (pull.entries.empty()) {
        return true;
    }

    const KbBlobFetch fetchBlob = [&source](const std::string& blobId, const std::string& filePath,
                                            std::string& fetchError) {
        return source.fetchBlob(blobId, filePath, fetchError);
    };
    while (true) {
        if (options.cancelled && options.cancelled()) {
            error = "abgebrochen";
            return false;
        }
        const std::vector<KbRecord> batch = NextBatch(pull);
        if (!target.importRecords(partner, batch, pull.entries[pull.position - 1], fetchBlob, stats, error)) {
            return false;
        }
        if (options.progress) {
            options.progress(partner.name + ": " + std::to_string(pull.position) + " von " +
                             std::to_string(pull.entries.size()));
        }
        if (pull.position == pull.entries.size()) {
            return true;
        }
    }
}

} // namespace

bool Replicator::pull(KnowledgeBase& target, ReplicationSource& source, const ReplicationOptions& options,
                      KbImportStats& stats, bool& fullPass, std::string& error)
{
    try {
        return Pull(target, source, options, stats, fullPass, error);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}
