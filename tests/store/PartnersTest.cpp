// Replication bookkeeping kept in the file: partner rows whose cursors only the import moves, the
// network-offer switch, the replica UUID, refused records with their latest reason, and the
// forgetting of refusals whose cause (a blocked ID) is gone.

#include "StoreTestSupport.h"
#include "core/BlockedIdentities.h"
#include "core/Uuid.h"

namespace {

// Each test gets a new knowledge base in a scratch folder, acts on it through the public calls or
// KnowledgeBaseTestAccess, and checks the result either through the same object or by SQL on the
// file. Raw SQL also plants states the tests need as a starting point, such as a moved cursor or a
// purged document. The cursor and refusal tests belong together: forgetting a refusal also sends
// the partner's cursor back to the start.
class Partners : public ::testing::Test
{
protected:
    // The blocked list is shared state outside the fixture, so a list installed by one test would
    // still apply in the next.
    void TearDown() override { BlockedIdentities::install({}); }

    // Opens the file anew on each call; the temporary lasts only to the end of the calling
    // statement.
    RawDb raw() { return RawDb(folder.path("p.kb")); }

    // The order of these members matters: kb is built from folder and owner, and being last it is
    // destroyed before the folder.
    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(folder.path("p.kb"), owner);
};

TEST_F(Partners, SavingKeepsTheCursorAndFindingIsExact)
{
    ReplicationPartner partner;
    partner.replicaId = "aaaaaaaa-0000-4000-8000-000000000001";
    partner.path = "/daten/a.kb";
    partner.name = "Erste";
    std::string error;
    ASSERT_TRUE(kb->savePartner(partner, error)) << error;
    // Planted by SQL because savePartner leaves the cursor alone; the checks below look for
    // exactly these two values.
    raw().exec("UPDATE replication_partners SET cursor_seq = 7, cursor_record = 'rev:x'");
    partner.name = "zweite";
    partner.lastResult = "ok";
    // This value must be ignored: the stored 7 survives, while name and lastResult from the same
    // struct are written.
    partner.cursorSeq = 99;
    ASSERT_TRUE(kb->savePartner(partner, error)) << error;
    ReplicationPartner second{"bbbbbbbb-0000-4000-8000-000000000002", "/daten/b.kb", "Beta", 0, "", "", "", ""};
    ASSERT_TRUE(kb->savePartner(second, error)) << error;

    const std::vector<ReplicationPartner> rows = kb->partners();
    // Three saves give two rows, since the second save reused the replica ID and updated its row.
    // Beta comes first although it was saved last, so the list is sorted and not in order of
    // saving.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Beta");
    EXPECT_EQ(rows[1].name, "zweite");
    EXPECT_EQ(rows[1].cursorSeq, 7);
    EXPECT_EQ(rows[1].cursorRecord, "rev:x");
    EXPECT_EQ(rows[1].lastResult, "ok");

    ReplicationPartner found;
    EXPECT_TRUE(kb->findPartner(partner.replicaId, found));
    EXPECT_EQ(found.path, "/daten/a.kb");
    // Differs from the stored ID only in the case of its letters, and must not match.
    EXPECT_FALSE(kb->findPartner("AAAAAAAA-0000-4000-8000-000000000001", found));
}

TEST_F(Partners, NetworkOfferAndReplicaId)
{
    std::string error;
    EXPECT_FALSE(kb->netReplication());
    ASSERT_TRUE(kb->setNetReplication(true, error)) << error;
    EXPECT_TRUE(kb->netReplication());
    ASSERT_TRUE(kb->setNetReplication(false, error)) << error;
    EXPECT_FALSE(kb->netReplication());

    const std::string before = kb->replicaUuid();
    ASSERT_TRUE(kb->renewReplicaId(error)) << error;
    EXPECT_NE(kb->replicaUuid(), before);
    // The new ID has to be in the file too, not just in the open object.
    EXPECT_EQ(raw().text("SELECT value FROM metadata WHERE key = 'replica_uuid'"), kb->replicaUuid());
}

TEST_F(Partners, RefusedRecordsKeepTheLatestReason)
{
    const KbRecord rec{"rev", Uuid::random().toString(), {{"document_uuid", Uuid::random().toString()}}, {}};
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        KnowledgeBaseTestAccess::writeRejection(*kb, rec, "erster Grund");
        KnowledgeBaseTestAccess::writeRejection(*kb, rec, "zweiter Grund");
    });
    EXPECT_TRUE(kb->isRejected("rev", rec.uuid));
    // Comparing with a one-element list checks two things: the second refusal added no row, and
    // its reason replaced the first.
    EXPECT_EQ(raw().rows("SELECT reason FROM rejected_records"), std::vector<std::string>{"zweiter Grund"});
}

// Anybody can send a record under another record's UUID: a refusal is remembered only for a record
// its named author really signed, or a forged copy would bar the real record for good.
TEST_F(Partners, RefusalOfAnUnsignedRecordIsCountedButNotRemembered)
{
    const KbRecord rec{"rev", Uuid::random().toString(), {{"document_uuid", Uuid::random().toString()}}, {}};
    KbImportStats stats;
    KnowledgeBaseTestAccess::inTransaction(*kb,
                                           [&] { KnowledgeBaseTestAccess::rejectRecord(*kb, rec, "Grund", stats); });
    // The statistics still report the refusal, with kind, UUID and reason, though no row is
    // written for it.
    EXPECT_EQ(stats.rejected, 1);
    EXPECT_EQ(stats.rejections, std::vector<std::string>{"rev " + rec.uuid + ": Grund"});
    EXPECT_FALSE(kb->isRejected("rev", rec.uuid));
    EXPECT_EQ(raw().rows("SELECT reason FROM rejected_records"), std::vector<std::string>{});
}

TEST_F(Partners, RecordsOfPurgedDocumentsAreDiscarded)
{
    const std::string purged = Uuid::random().toString();
    raw().exec("INSERT INTO purged_documents VALUES ('p', '" + purged + "', 'i', 'r', 't', x'00')");
    const KbRecord revision{"rev", Uuid::random().toString(), {{"document_uuid", purged}}, {}};
    const KbRecord entry{"fent", Uuid::random().toString(), {{"document_uuid", purged}}, {}};
    // A removal carries the UUID of the entry it removes and names no document, so it cannot be
    // matched by document.
    const KbRecord removal{"frem", entry.uuid, {}, {}};
    const KbRecord other{"rev", Uuid::random().toString(), {{"document_uuid", Uuid::random().toString()}}, {}};
    const KbRecord withoutDocument{"mark", Uuid::random().toString(), {}, {}};
    EXPECT_TRUE(KnowledgeBaseTestAccess::belongsToPurgedDocument(*kb, revision));
    EXPECT_FALSE(KnowledgeBaseTestAccess::belongsToPurgedDocument(*kb, other));
    EXPECT_FALSE(KnowledgeBaseTestAccess::belongsToPurgedDocument(*kb, withoutDocument));
    // Still false here, because nothing yet ties the entry's UUID to the purged document.
    // Discarding the entry below changes this answer.
    EXPECT_FALSE(KnowledgeBaseTestAccess::belongsToPurgedDocument(*kb, removal));

    KbImportStats stats;
    KnowledgeBaseTestAccess::inTransaction(*kb,
                                           [&] { KnowledgeBaseTestAccess::discardPurgedRecord(*kb, entry, stats); });
    EXPECT_EQ(stats.discarded, 1);
    EXPECT_TRUE(stats.rejections.empty());
    // The removal of an entry that was discarded goes the same way.
    EXPECT_TRUE(KnowledgeBaseTestAccess::belongsToPurgedDocument(*kb, removal));
}

TEST_F(Partners, RefusalsOfUnblockedIdsAreForgotten)
{
    const std::string stillBlocked = Uuid::random().toString();
    const std::string freed = Uuid::random().toString();
    // Four causes: a names an ID that stays blocked, b one that is freed later, c fell with its
    // predecessor, and d has a bad signature.
    raw().exec("INSERT INTO rejected_records VALUES "
               "('rev', 'a', 'ID auf diesem Rechner gesperrt: " +
               stillBlocked +
               "', 't'), "
               "('rev', 'b', 'ID auf diesem Rechner gesperrt: " +
               freed +
               "', 't'), "
               "('rev', 'c', 'Vorgänger abgelehnt', 't'), ('rev', 'd', 'Signatur ungültig', 't'); "
               "INSERT INTO replication_partners (replica_uuid, path, cursor_seq, cursor_record) "
               "VALUES ('p', '/p.kb', 12, 'rev:x');");
    // With both IDs still blocked no cause is gone, so all four rows and the cursor must stay as
    // they are.
    BlockedIdentities::install({stillBlocked, freed});
    kb->forgetObsoleteRejections();
    EXPECT_EQ(raw().integer("SELECT COUNT(*) FROM rejected_records"), 4);
    EXPECT_EQ(raw().integer("SELECT cursor_seq FROM replication_partners"), 12);

    BlockedIdentities::install({stillBlocked});
    kb->forgetObsoleteRejections();
    // b goes because its ID is free, and c goes as well because a refused predecessor may now be
    // accepted. d stays, as a bad signature does not depend on the list.
    EXPECT_EQ(raw().rows("SELECT record_uuid FROM rejected_records ORDER BY record_uuid"),
              (std::vector<std::string>{"a", "d"}));
    // The text "0|" is cursor 0 and an empty record. A cursor left at 12 would already be past the
    // forgotten records, and they would not be read again.
    EXPECT_EQ(raw().rows("SELECT cursor_seq, cursor_record FROM replication_partners"), std::vector<std::string>{"0|"});
}

} // namespace
