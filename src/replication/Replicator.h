// One-way replication: a pull copies into a target database every record of a source replica that
// the target neither has nor has refused, in the order of the source's log, with the blobs those
// records need. It resumes from the cursor that the target keeps per source replica and applies the
// records in bounded batches, each committed together with the cursor, so an interrupted pull loses
// at most the batch in progress. Two-way replication is two pulls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store/KbTypes.h"

class KnowledgeBase;
class ReplicationSource;

struct ReplicationOptions
{
    // A batch holds at most this many records; at least 1. The first holds at most 50 and each next one
    // at most twice the one before, so that the target has a batch to commit soon.
    std::uint64_t maxRecordsPerBatch = 500;
    // A batch is closed once its estimate (bodies plus the blobs the target lacks) reaches this; at least 1.
    std::int64_t maxBytesPerBatch = 67108864;
    // Asked before every batch; true ends the pull with "abgebrochen". May be empty.
    std::function<bool()> cancelled;
    // Told "<source name>: <consumed> von <listed>" after every batch. May be empty.
    std::function<void(const std::string&)> progress;
};

class Replicator
{
public:
    // Pulls from `source` into `target`, adding to `stats`. True when every source-log entry after the
    // cursor has been consumed (also when there was none). False with the German reason otherwise: the
    // batches committed before stay, with the cursor after the last of them. `fullPass` tells, from the
    // first batch on, whether the pull started at the beginning of the source's log. Never throws:
    // storage failures of either side and of the callbacks end the pull with their text. The next batch
    // is gathered on a thread of the pull's own, through a second, read-only connection to `target`'s
    // file: `source` is asked from that thread and this one, never from both at once, and the callbacks
    // of `options` run on this thread only.
    static bool pull(KnowledgeBase& target, ReplicationSource& source, const ReplicationOptions& options,
                     KbImportStats& stats, bool& fullPass, std::string& error);
};
