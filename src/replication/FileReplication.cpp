// Two-file replication. The checks before the first pull refuse everything that would replicate the
// wrong thing (no ID, the same file twice, another database) and write only a note into rows the
// current file already has for that path; a plain copy is told apart by its replica UUID. Once the
// pulls ran, both files get a partner row whatever the outcome, so either side can resume.
#include "replication/FileReplication.h"

#include "core/Paths.h"
#include "core/Timestamp.h"
#include "replication/FileSource.h"
#include "replication/Replicator.h"
#include "store/KnowledgeBase.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

bool SameFile(const std::string& one, const std::string& other)
{
    try {
        const std::filesystem::path first = Utf8ToPath(one);
        const std::filesystem::path second = Utf8ToPath(other);
        std::error_code failed;
        // The file system is asked first because it also recognises one file behind two different
        // paths, such as a link. If it reports an error, the paths themselves are compared.
        if (std::filesystem::equivalent(first, second, failed) && !failed) {
            return true;
        }
        // Made absolute and normalised, "a/../b.kb" and "b.kb" come out equal without touching the
        // files.
        return std::filesystem::absolute(first).lexically_normal() ==
               std::filesystem::absolute(second).lexically_normal();
    } catch (const std::exception&) {
        // Converting a path or making it absolute can throw; then only identical texts count as
        // the same file.
        return one == other;
    }
}

// A refusal before the pulls: noted in the rows of `kb` that already name `otherPath`, nothing created.
void NoteRefusal(KnowledgeBase& kb, const std::string& otherPath, ReplicationResult& result, const std::string& text)
{
    // The result is filled before the rows are touched, so the caller gets the refusal even when
    // no row names the path.
    result.ok = false;
    result.error = text;
    const std::string now = NowUtcTimestamp();
    for (ReplicationPartner partner : kb.partners()) {
        // The path is compared as text, so a row that spells the same file differently is left
        // alone.
        if (partner.path != otherPath) {
            continue;
        }
        // The loop works on a copy of the row, which keeps its other fields and reaches the
        // database only through savePartner. The old summary is cleared so that the row shows just
        // this error.
        partner.lastRun = now;
        partner.lastResult.clear();
        partner.lastError = text;
        std::string ignored;
        kb.savePartner(partner, ignored);
    }
}

ReplicationPartner RowFor(const std::string& replicaId, const std::string& path, const std::string& name,
                          const std::string& lastRun, const ReplicationResult& result)
{
    // Only one of summary and error is filled, the other stays empty.
    ReplicationPartner row;
    row.replicaId = replicaId;
    row.path = path;
    row.name = name;
    row.lastRun = lastRun;
    if (result.ok) {
        row.lastResult = DescribeReplicationResult(result);
    } else {
        row.lastError = result.error;
    }
    return row;
}

} // namespace

ReplicationResult ReplicateFiles(KnowledgeBase& kb, const std::string& otherPath, const ReplicationOptions& options)
{
    ReplicationResult result;
    result.partnerId = otherPath;
    // The file's stem serves as the name until the database has told its own.
    result.partnerName = FileStem(otherPath);

    std::string error;
    if (!kb.isWritable()) {
        NoteRefusal(kb, otherPath, result, "Nur lesbar: ohne entsperrte ID keine Replikation");
        return result;
    }
    if (!PathExists(otherPath)) {
        NoteRefusal(kb, otherPath, result, "Datei nicht gefunden: " + otherPath);
        return result;
    }
    if (!kb.publishProfile(error)) {
        NoteRefusal(kb, otherPath, result, error);
        return result;
    }
    if (SameFile(kb.path(), otherPath)) {
        NoteRefusal(kb, otherPath, result, "Das ist dieselbe Datei");
        return result;
    }
    // A replica of another database is refused before it is opened for writing: opening may migrate
    // or re-index a file, and a file given by mistake must stay as it is.
    KbFileInfo info;
    std::string infoError;
    // A failure to read the info is no refusal here: the open below then fails with its own error,
    // or the ids are compared after it.
    if (KnowledgeBase::readFileInfo(otherPath, info, infoError) && info.databaseUuid != kb.databaseUuid()) {
        if (!info.name.empty()) {
            result.partnerName = info.name;
        }
        NoteRefusal(kb, otherPath, result,
                    "Andere Datenbank (Datenbank-Id " + info.databaseUuid + "), keine Replik von dieser");
        return result;
    }
    std::unique_ptr<KnowledgeBase> other = KnowledgeBase::open(otherPath, kb.identity(), error);
    if (!other) {
        NoteRefusal(kb, otherPath, result, error);
        return result;
    }
    if (!other->name().empty()) {
        result.partnerName = other->name();
    }
    // Needed although the ids were compared above, because that check is skipped when the file
    // info could not be read.
    if (other->databaseUuid() != kb.databaseUuid()) {
        NoteRefusal(kb, otherPath, result,
                    "Andere Datenbank (Datenbank-Id " + other->databaseUuid() + "), keine Replik von dieser");
        return result;
    }
    // Two files with one replica UUID could not be told apart in the partner rows, so this is
    // settled before any pull. The current file takes the new id and the other keeps its own.
    if (other->replicaUuid() == kb.replicaUuid()) {
        if (!kb.renewReplicaId(error)) {
            NoteRefusal(kb, otherPath, result, error);
            return result;
        }
        result.copyDetected = true;
    }
    // Taken once before the pulls, so both partner rows carry the same time.
    const std::string startedAt = NowUtcTimestamp();

    KbImportStats intoCurrent;
    KbImportStats intoOther;
    bool firstFullPass = false;
    bool secondFullPass = false;
    {
        // The sources only borrow the two databases, and the block ends them before the rows are
        // written.
        FileSource fromOther(*other);
        FileSource fromCurrent(kb);
        // The second pull runs only when the first succeeded. After a failure the counts gathered
        // so far are still reported below, together with the error.
        result.ok = Replicator::pull(kb, fromOther, options, intoCurrent, firstFullPass, error) &&
                    Replicator::pull(*other, fromCurrent, options, intoOther, secondFullPass, error);
    }
    if (!result.ok) {
        result.error = error;
    }
    result.received = intoCurrent.received;
    // What the other file received is what this one sent: 3 records applied here and 5 there read
    // as 3 received and 5 sent.
    result.sent = intoOther.received;
    result.rejected = intoCurrent.rejected + intoOther.rejected;
    result.discarded = intoCurrent.discarded + intoOther.discarded;
    result.rejections = intoCurrent.rejections;
    result.rejections.insert(result.rejections.end(), intoOther.rejections.begin(), intoOther.rejections.end());
    // Counts the conflicts standing in the current database, including those from before this run.
    result.conflicts = kb.conflictCount();
    result.fullPass = firstFullPass || secondFullPass;

    const std::string currentName = kb.name().empty() ? FileStem(kb.path()) : kb.name();
    std::string ignored;
    // Each row is keyed by the replica UUID of the opposite file. The ids are read only now, so a
    // renewed one is the one stored. A failed write does not change the outcome of the run.
    kb.savePartner(RowFor(other->replicaUuid(), otherPath, result.partnerName, startedAt, result), ignored);
    other->savePartner(RowFor(kb.replicaUuid(), kb.path(), currentName, startedAt, result), ignored);
    return result;
}

std::vector<ReplicationResult> ReplicateWithFilePartners(KnowledgeBase& kb, const ReplicationOptions& options)
{
    std::vector<ReplicationResult> results;
    for (const ReplicationPartner& partner : kb.partners()) {
        if (partner.path.compare(0, 8, "tovix://") == 0) {
            continue;
        }
        // A failed partner does not stop the loop; its result carries the error and the next one
        // is tried.
        results.push_back(ReplicateFiles(kb, partner.path, options));
    }
    return results;
}

std::string DescribeReplicationResult(const ReplicationResult& result)
{
    if (!result.ok) {
        return result.partnerName + ": " + result.error;
    }
    // Received 3, sent 5 and one conflict under the name "Plan" give "Plan: 3 empfangen, 5
    // gesendet, 1 Konflikt"; counts of zero after the first two are left out.
    std::string text = result.partnerName + ": " + std::to_string(result.received) + " empfangen, " +
                       std::to_string(result.sent) + " gesendet";
    if (result.rejected != 0) {
        text += ", " + std::to_string(result.rejected) + " abgelehnt";
    }
    if (result.discarded != 0) {
        text += ", " + std::to_string(result.discarded) + " verworfen (endgültig gelöscht)";
    }
    if (result.conflicts != 0) {
        text += ", " + std::to_string(result.conflicts) + (result.conflicts == 1 ? " Konflikt" : " Konflikte");
    }
    if (result.fullPass) {
        text += " (vollständiger Abgleich)";
    }
    if (result.copyDetected) {
        text += " (Kopie erkannt, neue Replik-Id)";
    }
    return text;
}

void RecordNetPartnerResult(KnowledgeBase& database, const std::string& replicaId, const std::string& location,
                            const std::string& name, const ReplicationResult& result)
{
    ReplicationPartner row;
    // The stored row is loaded first because saving writes a whole row: fields not set below have
    // to keep their values. Without a stored row, a blank one is started.
    if (!database.findPartner(replicaId, row)) {
        row = ReplicationPartner();
        row.replicaId = replicaId;
    }
    row.path = location;
    row.name = name;
    row.lastRun = NowUtcTimestamp();
    // Setting both texts each time removes what the previous run left in the other one.
    row.lastResult = result.ok ? DescribeReplicationResult(result) : std::string();
    row.lastError = result.ok ? std::string() : result.error;
    std::string ignored;
    database.savePartner(row, ignored);
}
