// Replication between two ".kb" files in one process, and the partner rows that remember every run:
// two pulls through file sources, one in each direction, then a row in each file naming the other with
// the run's time and summary or error. The outcome of one run with one partner, and its one-line German
// summary, are shared with the network runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KnowledgeBase;
struct ReplicationOptions;

struct ReplicationResult
{
    // The other file's path as the caller gave it; network runs name the host.
    std::string partnerId;
    std::string partnerName;
    bool ok = false;
    // Empty when ok.
    std::string error;
    // Records applied in the current database.
    std::int64_t received = 0;
    // Records applied in the partner database.
    std::int64_t sent = 0;
    // Both sides together.
    std::int64_t rejected = 0;
    std::int64_t discarded = 0;
    // The current database's refusals first.
    std::vector<std::string> rejections;
    // Documents in conflict in the current database after the run.
    std::int64_t conflicts = 0;
    // A pull of the run started at the beginning of the source's log.
    bool fullPass = false;
    // Both files had one replica UUID; the current one got a new one.
    bool copyDetected = false;
};

// Replicates the open database `kb` with the file at `otherPath` in both directions. Refused before
// anything is replicated: without an unlocked ID, a missing file, the same file under another path,
// a file that does not open, a replica of another database. A plain copy of `kb` is recognised by its
// replica UUID, and `kb` gets a new one. Refusals are noted only in rows of `kb` that already name
// `otherPath`; a run that started writes a full row into both files.
ReplicationResult ReplicateFiles(KnowledgeBase& kb, const std::string& otherPath, const ReplicationOptions& options);

// ReplicateFiles with every partner row of `kb` that names a file (not "tovix://"), in the rows' order.
std::vector<ReplicationResult> ReplicateWithFilePartners(KnowledgeBase& kb, const ReplicationOptions& options);

// "<name>: N empfangen, M gesendet" with the non-zero refusals, discards and conflicts and the notes on a
// full pass and a detected copy; for a failed run "<name>: <error>".
std::string DescribeReplicationResult(const ReplicationResult& result);

// Records the outcome of a network run in the row of `replicaId` (created when missing); the cursor is
// left to the pulls. A failure to write is ignored.
void RecordNetPartnerResult(KnowledgeBase& database, const std::string& replicaId, const std::string& location,
                            const std::string& name, const ReplicationResult& result);
