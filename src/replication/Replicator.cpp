// The pull loop. Entries the target already has or has refused are filtered locally before anything is
// fetched, so a resumed pull or a full pass moves no record twice; the rest is asked for in groups of
// at most 50 keys and gathered into batches bounded by a record count and a byte estimate.
//
// The pull is a pipeline of two threads: while the target commits batch k, another thread gathers
// batch k+1 from the source and judges and verifies its records on a reader of the target (a second
// connection, which sees batch k only once it is committed). The batches, their order and every
// commit with its cursor are those of a pull on one thread; a batch is used only after the one before
// has committed, and a failure of either side ends the pull after the last committed batch.
#include "replication/Replicator.h"

#include "core/TestHooks.h"
#include "model/KbdDocument.h"
#include "replication/ReplicationSource.h"
#include "store/KbImportBatch.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kKeysPerRequest = 50;
// Nothing overlaps the gathering of the first batch, so the batches start small and double up to the
// limit: the target commits the first while the next, larger one is gathered.
constexpr std::uint64_t kFirstBatchRecords = 50;

// The source is asked by the thread that gathers the next batch and, for blobs, by the thread that
// imports the current one; a source is no more shareable than a connection, so they take turns.
class TakingTurnsSource : public ReplicationSource
{
public:
    explicit TakingTurnsSource(ReplicationSource& shared) : source(shared) {}

    std::string databaseId() override
    {
        return locked([&] { return source.databaseId(); });
    }
    std::string replicaId() override
    {
        return locked([&] { return source.replicaId(); });
    }
    std::string location() override
    {
        return locked([&] { return source.location(); });
    }
    std::string name() override
    {
        return locked([&] { return source.name(); });
    }
    bool logAt(std::int64_t seq, KbLogEntry& out) override
    {
        return locked([&] { return source.logAt(seq, out); });
    }
    bool logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string& error) override
    {
        return locked([&] { return source.logSince(afterSeq, out, error); });
    }
    bool records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error) override
    {
        return locked([&] { return source.records(keys, out, error); });
    }
    std::int64_t blobSize(const std::string& blobId) override
    {
        return locked([&] { return source.blobSize(blobId); });
    }
    bool fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error) override
    {
        return locked([&] { return source.fetchBlob(blobId, filePath, error); });
    }

private:
    template <typename Call> auto locked(const Call& call) -> decltype(call())
    {
        const std::lock_guard<std::mutex> lock(turn);
        return call();
    }

    ReplicationSource& source;
    std::mutex turn;
};

// What the gathering thread owns while it runs; the importing thread reads only `entries`, which
// stays as listed.
struct PullState
{
    PullState(KnowledgeBase& reader, ReplicationSource& from) : target(reader), source(from) {}

    // A reader of the target: it does not yet see the batch being committed.
    KnowledgeBase& target;
    ReplicationSource& source;
    std::uint64_t maxRecords = 1;
    std::int64_t maxBytes = 1;
    std::vector<KbLogEntry> entries;
    // Entries before this index are consumed.
    std::size_t position = 0;
    // Blobs referenced by the batches gathered before the current one. The batch before may still be
    // committing, so the reader cannot tell that it brings them; a pull on one thread would have
    // found them stored.
    std::set<std::string> blobsOfEarlierBatches;
    std::set<std::string> blobsOfThisBatch;
};

// One gathered batch, judged and verified, waiting for the target.
struct GatheredBatch
{
    std::vector<KbRecord> records;
    // The entries before this index are consumed once the batch has committed.
    std::size_t consumed = 0;
    std::unique_ptr<KbImportBatch> prepared = std::make_unique<KbImportBatch>();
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
        pull.blobsOfThisBatch.insert(blobId);
        if (!pull.blobsOfEarlierBatches.count(blobId) && !pull.target.hasBlob(blobId)) {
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

// The next batch from the position on, judged and verified on the reader. Throws what fails.
GatheredBatch GatherBatch(PullState& pull)
{
    GatheredBatch gathered;
    gathered.records = NextBatch(pull);
    gathered.consumed = pull.position;
    pull.blobsOfEarlierBatches.merge(pull.blobsOfThisBatch);
    pull.blobsOfThisBatch.clear();
    std::string error;
    if (!pull.target.prepareRecords(gathered.records, *gathered.prepared, error)) {
        throw std::runtime_error(error);
    }
    return gathered;
}

// Whether the source's log has lost an entry from `first` on of what the pull listed after `start`:
// its records went (archived or purged there) while the pull ran.
bool SourceDroppedEntries(ReplicationSource& source, std::int64_t start, const std::vector<KbLogEntry>& entries,
                          std::size_t first)
{
    std::vector<KbLogEntry> now;
    std::string ignored;
    if (!source.logSince(start, now, ignored)) {
        return false;
    }
    std::set<std::string> listed;
    for (const KbLogEntry& entry : now) {
        listed.insert(LogCursorText(entry));
    }
    for (std::size_t i = first; i < entries.size(); ++i) {
        if (!listed.count(LogCursorText(entries[i]))) {
            return true;
        }
    }
    return false;
}

// One pull from the cursor on. When it fails because the source dropped records it had listed,
// `sourceChanged` is set: a new pull from the cursor then finds what replaced them.
bool Pull(KnowledgeBase& target, ReplicationSource& sharedSource, const ReplicationOptions& options, bool fromStart,
          KbImportStats& stats, bool& fullPass, bool& sourceChanged, std::string& error)
{
    TakingTurnsSource source(sharedSource);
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
    if (!fromStart && partner.cursorSeq >= 1 && source.logAt(partner.cursorSeq, atCursor) &&
        LogCursorText(atCursor) == partner.cursorRecord) {
        start = partner.cursorSeq;
    }
    std::unique_ptr<KnowledgeBase> reader = target.openReader(error);
    if (!reader) {
        return false;
    }
    PullState pull(*reader, source);
    const std::uint64_t recordLimit = std::max<std::uint64_t>(1, options.maxRecordsPerBatch);
    pull.maxRecords = std::min(kFirstBatchRecords, recordLimit);
    pull.maxBytes = std::max<std::int64_t>(1, options.maxBytesPerBatch);
    if (!source.logSince(start, pull.entries, error)) {
        return false;
    }
    fullPass = start == 0 && !pull.entries.empty();
    if (pull.entries.empty()) {
        return true;
    }

    // The source said it lacks a blob that one of its records needs: it may have archived or purged
    // the document since it listed the record.
    bool blobLacking = false;
    const KbBlobFetch fetchBlob = [&source, &blobLacking](const std::string& blobId, const std::string& filePath,
                                                          std::string& fetchError) {
        const bool fetched = source.fetchBlob(blobId, filePath, fetchError);
        blobLacking = blobLacking || !fetched;
        return fetched;
    };
    const auto gatherNext = [&pull] { return std::async(std::launch::async, [&pull] { return GatherBatch(pull); }); };
    if (options.cancelled && options.cancelled()) {
        error = "abgebrochen";
        return false;
    }
    // Entries before this index are committed.
    std::size_t committed = 0;
    // Every way out of the loop waits for a gathering still running, since `next` ends with it.
    std::future<GatheredBatch> next = gatherNext();
    while (true) {
        GatheredBatch batch = next.get();
        const bool isLast = batch.consumed == pull.entries.size();
        if (!isLast) {
            pull.maxRecords = std::min(pull.maxRecords * 2, recordLimit);
            next = gatherNext();
        }
        if (!target.importRecords(partner, batch.records, pull.entries[batch.consumed - 1], fetchBlob, *batch.prepared,
                                  stats, error)) {
            sourceChanged = blobLacking && SourceDroppedEntries(source, start, pull.entries, committed);
            return false;
        }
        committed = batch.consumed;
        if (options.progress) {
            options.progress(partner.name + ": " + std::to_string(batch.consumed) + " von " +
                             std::to_string(pull.entries.size()));
        }
        if (isLast) {
            return true;
        }
        if (ActiveTestHooks().pauseAfterEachBatch) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        if (options.cancelled && options.cancelled()) {
            error = "abgebrochen";
            return false;
        }
    }
}

} // namespace

bool Replicator::pull(KnowledgeBase& target, ReplicationSource& source, const ReplicationOptions& options,
                      KbImportStats& stats, bool& fullPass, std::string& error)
{
    fullPass = false;
    // A source that archives or purges what it listed while the pull runs is pulled again from the
    // cursor, a few times at most, so that a busy or hostile source cannot keep the pull going. A
    // purged document that came back in the pull asks for its filings and marks again: the source is
    // pulled once more from the start of its log, again a few times at most.
    bool fromStart = false;
    int pulledAgain = 0;
    for (int attempt = 1;; ++attempt) {
        bool sourceChanged = false;
        bool pass = false;
        bool done = false;
        const bool askedBefore = stats.pullAgain;
        stats.pullAgain = false;
        try {
            done = Pull(target, source, options, fromStart, stats, pass, sourceChanged, error);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        fullPass = fullPass || pass;
        const bool again = stats.pullAgain;
        stats.pullAgain = askedBefore || again;
        if (done && again && pulledAgain < 3) {
            ++pulledAgain;
            fromStart = true;
            attempt = 0;
            continue;
        }
        if (done || !sourceChanged || attempt == 3) {
            return done;
        }
        fromStart = false;
        error.clear();
    }
}
