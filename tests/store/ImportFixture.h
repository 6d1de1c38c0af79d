// Ground of the tests of records that come from a partner: the target file of DocumentFixture, a
// peer's file of the same database, and short ways to hand the peer's records to the target's import.
#pragma once

#include <functional>
#include <optional>

#include "DocumentFixture.h"
#include "core/BlockedIdentities.h"

inline std::vector<KbRecord> Exported(KnowledgeBase& from, std::int64_t afterSeq = 0)
{
    std::vector<KbRecord> records;
    for (const KbLogEntry& entry : from.logSince(afterSeq)) {
        KbRecord rec;
        std::string error;
        EXPECT_TRUE(from.exportRecord(entry.kind, entry.recordUuid, rec, error)) << error;
        records.push_back(rec);
    }
    return records;
}

inline KbBlobFetch FetchFrom(KnowledgeBase& source)
{
    return [&source](const std::string& blobId, const std::string& filePath, std::string& error) {
        return source.exportBlob(blobId, filePath, error);
    };
}

inline ReplicationPartner PartnerOf(KnowledgeBase& source)
{
    ReplicationPartner partner;
    partner.replicaId = source.replicaUuid();
    partner.path = source.path();
    partner.name = "Partner";
    return partner;
}

// Everything `from` holds that `to` lacks, as one batch.
inline bool Pull(KnowledgeBase& from, KnowledgeBase& to, KbImportStats& stats, std::string& error)
{
    const std::vector<KbLogEntry> log = from.logSince(0);
    return to.importRecords(PartnerOf(from), Exported(from), log.empty() ? KbLogEntry{} : log.back(), FetchFrom(from),
                            stats, error);
}

class ImportRecords : public DocumentFixture
{
protected:
    ImportRecords()
    {
        std::string failure;
        peerKb = KnowledgeBase::create(folder.path("peer.kb"), "", peer, failure, kb->databaseUuid());
        EXPECT_TRUE(peerKb) << failure;
    }
    ~ImportRecords() override { BlockedIdentities::install({}); }

    // Brings everything of the peer into the target.
    void pullPeer()
    {
        KbImportStats ignored;
        ASSERT_TRUE(Pull(*peerKb, *kb, ignored, error)) << error;
    }

    // The revision record of a new document on the peer.
    KbRecord newPeerRevision(const KbdDocument& document)
    {
        return exportRevision(*peerKb, create(document, peerKb.get()));
    }

    KbRecord exportRevision(KnowledgeBase& from, const std::string& document)
    {
        KbRecord rec;
        EXPECT_TRUE(from.exportRecord("rev", from.heads(document).front(), rec, error)) << error;
        return rec;
    }

    bool import(const std::vector<KbRecord>& records, const KbBlobFetch& fetch = {})
    {
        return kb->importRecords(PartnerOf(*peerKb), records, KbLogEntry{++seq, "rev", records.back().uuid}, fetch,
                                 stats, error);
    }

    std::string rejectionReason(const KbRecord& rec)
    {
        return text("SELECT reason FROM rejected_records WHERE kind = '" + rec.kind + "' AND record_uuid = '" +
                    rec.uuid + "'");
    }

    std::int64_t logged(const KbRecord& rec)
    {
        return count("SELECT COUNT(*) FROM log WHERE kind = '" + rec.kind + "' AND record_uuid = '" + rec.uuid + "'");
    }

    Identity peer = MakeIdentity("Bert");
    std::unique_ptr<KnowledgeBase> peerKb;
    KbImportStats stats;
    std::string error;
    std::int64_t seq = 0;
};
