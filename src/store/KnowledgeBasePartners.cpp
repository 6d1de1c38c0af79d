// Replication bookkeeping that stays in this file: how far each partner's log was pulled, whether
// the database is offered to other computers, this copy's replica UUID, and the records refused
// during imports with their reasons.

#include "core/BlockedIdentities.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"

// Keeps the local state replication depends on: a row per partner with its log cursor, the
// net_replication switch, the replica UUID with a note of which hosts were told it, and refused
// records with their reasons. The reason texts are stored in rejected_records and compared again
// later, so changing a wording in RejectionText stops matching rows already written. erasedByPurge
// looks for the exact purge text, while forgetObsoleteRejections reads the blocked ID back out of
// the text behind the prefix. The rejection writers open no transaction of their own and rely on
// the caller's.
const char* RejectionText(KbRejection rejection)
{
    switch (rejection) {
    case KbRejection::BlockedIdentity:
        return "ID auf diesem Rechner gesperrt: ";
    case KbRejection::PredecessorRejected:
        return "Vorgänger abgelehnt";
    case KbRejection::Purged:
        break;
    }
    return "endgültig gelöscht";
}

namespace {

// The prefix must end right where the ID begins, because forgetObsoleteRejections cuts the ID out
// with substr at exactly this length.
const std::string kBlockedPrefix = RejectionText(KbRejection::BlockedIdentity);
const char* const kPurgedReason = RejectionText(KbRejection::Purged);

} // namespace

std::vector<ReplicationPartner> KnowledgeBase::partners()
{
    std::vector<ReplicationPartner> rows;
    try {
        Stmt stmt(statements, "SELECT replica_uuid, path, name, cursor_seq, COALESCE(cursor_record, ''), "
                              "COALESCE(last_run, ''), COALESCE(last_result, ''), COALESCE(last_error, '') "
                              "FROM replication_partners ORDER BY name COLLATE NOCASE, path");
        while (stmt.step()) {
            ReplicationPartner partner;
            partner.replicaId = stmt.columnText(0);
            partner.path = stmt.columnText(1);
            partner.name = stmt.columnText(2);
            partner.cursorSeq = stmt.columnInt64(3);
            partner.cursorRecord = stmt.columnText(4);
            partner.lastRun = stmt.columnText(5);
            partner.lastResult = stmt.columnText(6);
            partner.lastError = stmt.columnText(7);
            rows.push_back(std::move(partner));
        }
    } catch (const std::exception&) {
        // A read that fails midway drops the rows already collected. Callers get the whole list or
        // nothing and cannot tell a failure from a database without partners.
        return {};
    }
    return rows;
}

// Searches the full list from partners(), so a failed read also ends as not found. out is left
// untouched unless a partner matches.
bool KnowledgeBase::findPartner(const std::string& partnerReplicaId, ReplicationPartner& out)
{
    for (ReplicationPartner& partner : partners()) {
        if (partner.replicaId == partnerReplicaId) {
            out = std::move(partner);
            return true;
        }
    }
    return false;
}

// The cursor fields of the argument are not written: an update keeps the stored cursor, and a new
// row gets the column defaults. Saving a partner's name or last result therefore cannot move how
// far its log was pulled.
void KnowledgeBase::upsertPartner(const ReplicationPartner& partner)
{
    Stmt stmt(statements,
              "INSERT INTO replication_partners (replica_uuid, path, name, last_run, last_result, last_error) "
              "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (replica_uuid) DO UPDATE SET path = excluded.path, "
              "name = excluded.name, last_run = excluded.last_run, last_result = excluded.last_result, "
              "last_error = excluded.last_error");
    stmt.bindText(1, partner.replicaId);
    stmt.bindText(2, partner.path);
    stmt.bindText(3, partner.name);
    stmt.bindText(4, partner.lastRun);
    stmt.bindText(5, partner.lastResult);
    stmt.bindText(6, partner.lastError);
    stmt.run();
}

bool KnowledgeBase::savePartner(const ReplicationPartner& partner, std::string& error)
{
    return inWriteTransaction(error, [&] { upsertPartner(partner); });
}

// Only the stored text 1 means on; a missing row reads as off.
bool KnowledgeBase::netReplication()
{
    Stmt stmt(statements, "SELECT value FROM local_settings WHERE key = 'net_replication'");
    return stmt.step() && stmt.columnText(0) == "1";
}

bool KnowledgeBase::setNetReplication(bool on, std::string& error)
{
    return inWriteTransaction(error, [&] {
        Stmt stmt(statements, "INSERT INTO local_settings (key, value) VALUES ('net_replication', ?) "
                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        stmt.bindText(1, on ? "1" : "0");
        stmt.run();
    });
}

// Once the UUID changes, replicaIdToldTo answers false for hosts noted under the old one, since
// their rows still hold the previous value. The metadata row must exist already, because UPDATE
// does not create it.
bool KnowledgeBase::renewReplicaId(std::string& error)
{
    const std::string renewed = Uuid::random().toString();
    const bool renewedHere = inWriteTransaction(error, [&] {
        requireWritable();
        Stmt stmt(statements, "UPDATE metadata SET value = ? WHERE key = 'replica_uuid'");
        stmt.bindText(1, renewed);
        stmt.run();
    });
    if (renewedHere) {
        // The member follows only after the write succeeded; otherwise records written later would
        // carry a UUID the database does not have.
        replicaId = renewed;
    }
    return renewedHere;
}

// Compares the UUID noted for the host with the current one, so it asks whether the host knows
// this UUID, not whether it was ever told one. A failed read counts as not told.
bool KnowledgeBase::replicaIdToldTo(const std::string& hostIdentity)
{
    bool told = false;
    std::string ignored;
    attempt(ignored, [&] {
        Stmt stmt(statements, "SELECT value FROM local_settings WHERE key = ?");
        stmt.bindText(1, "replica_told:" + hostIdentity);
        told = stmt.step() && stmt.columnText(0) == replicaId;
    });
    return told;
}

bool KnowledgeBase::noteReplicaIdTold(const std::string& hostIdentity, std::string& error)
{
    return inWriteTransaction(error, [&] {
        Stmt stmt(statements, "INSERT INTO local_settings (key, value) VALUES (?, ?) "
                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        stmt.bindText(1, "replica_told:" + hostIdentity);
        stmt.bindText(2, replicaId);
        stmt.run();
    });
}

void KnowledgeBase::writeRejection(const std::string& kind, const std::string& recordUuid, const std::string& reason)
{
    Stmt stmt(statements,
              "INSERT OR REPLACE INTO rejected_records (kind, record_uuid, reason, seen_at) VALUES (?, ?, ?, ?)");
    stmt.bindText(1, kind);
    stmt.bindText(2, recordUuid);
    stmt.bindText(3, reason);
    stmt.bindText(4, NowUtcTimestamp());
    stmt.run();
}

// Only a record that passes isAuthentic leaves a row behind. Any other is just counted, so its
// UUID is not marked as refused here.
void KnowledgeBase::rejectRecord(const KbRecord& rec, const std::string& reason, KbImportStats& stats)
{
    if (isAuthentic(rec)) {
        writeRejection(rec.kind, rec.uuid, reason);
    }
    countRefusal(rec, reason, stats);
}

// For kind rev, UUID u1 and a rejected predecessor the message reads "rev u1: Vorgänger
// abgelehnt".
void KnowledgeBase::countRefusal(const KbRecord& rec, const std::string& reason, KbImportStats& stats)
{
    ++stats.rejected;
    stats.rejections.push_back(rec.kind + " " + rec.uuid + ": " + reason);
}

// Counts as discarded rather than rejected and adds no message, unlike countRefusal.
void KnowledgeBase::discardPurgedRecord(const KbRecord& rec, KbImportStats& stats)
{
    writeRejection(rec.kind, rec.uuid, kPurgedReason);
    ++stats.discarded;
}

bool KnowledgeBase::erasedByPurge(const std::string& kind, const std::string& recordUuid)
{
    Stmt stmt(statements, "SELECT 1 FROM rejected_records WHERE kind = ? AND record_uuid = ? AND reason = ?");
    stmt.bindText(1, kind);
    stmt.bindText(2, recordUuid);
    stmt.bindText(3, kPurgedReason);
    return stmt.step();
}

bool KnowledgeBase::belongsToPurgedDocument(const KbRecord& rec)
{
    if (rec.kind == "rev" || rec.kind == "fent" || rec.kind == "mark" || rec.kind == "prge") {
        const auto document = rec.fields.find("document_uuid");
        // A record without the field counts as not belonging, which leaves the decision to other
        // checks.
        return document != rec.fields.end() && isPurgedDocument(document->second);
    }
    if (rec.kind == "frem") {
        // A removal belongs to a purged document when the entry it removes was discarded as such.
        return erasedByPurge("fent", rec.uuid);
    }
    return false;
}

void KnowledgeBase::forgetObsoleteRejections()
{
    try {
        std::vector<std::string> obsolete;
        {
            // The reasons are collected first and the reading statement is closed before the
            // transaction deletes from the same table.
            Stmt stmt(statements, "SELECT DISTINCT reason FROM rejected_records WHERE reason LIKE ?");
            stmt.bindText(1, kBlockedPrefix + "%");
            while (stmt.step()) {
                const std::string reason = stmt.columnText(0);
                // LIKE ignores ASCII case; only reasons with the exact prefix name an ID.
                if (reason.compare(0, kBlockedPrefix.size(), kBlockedPrefix) == 0 &&
                    !BlockedIdentities::contains(reason.substr(kBlockedPrefix.size()))) {
                    obsolete.push_back(reason);
                }
            }
        }
        if (obsolete.empty()) {
            return;
        }
        Transaction transaction(handle());
        {
            Stmt remove(statements, "DELETE FROM rejected_records WHERE reason = ?");
            for (const std::string& reason : obsolete) {
                remove.bindText(1, reason);
                remove.run();
                remove.reset();
            }
        }
        {
            // These rows do not say which refusal they followed from, so all of them go once any
            // ID is unblocked.
            Stmt remove(statements, "DELETE FROM rejected_records WHERE reason = ?");
            remove.bindText(1, RejectionText(KbRejection::PredecessorRejected));
            remove.run();
        }
        // The refused records lie behind the cursors, so the partner logs must be read from the
        // start to offer them again. Sharing the transaction keeps a reset from happening without
        // the deletions, or the reverse.
        exec("UPDATE replication_partners SET cursor_seq = 0, cursor_record = NULL;");
        transaction.commit();
    } catch (const std::exception&) {
        // Nothing was forgotten; the next open or change of the blocked list tries again.
    }
}
