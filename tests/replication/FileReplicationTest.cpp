// Replication between two files: changes and a conflict travelling both ways, a run with nothing new,
// a plain copy, every refusal with its note, a failed pull, the partner rows both files keep, and the
// one-line summary.
#include "replication/FileReplication.h"

#include "ReplicationFixture.h"
#include "core/Paths.h"
#include "replication/Replicator.h"

#include <filesystem>

namespace {

// Runs replication from one open database file to a second file given only by path, then checks
// the returned result, the contents of both files and the partner row each keeps about the other.
// A second file counts as a replica when it is created with the first one's database UUID, and
// rows are looked up by the other side's replica UUID. The tests close their own handle on the
// second file before each run and reopen it afterwards to see what arrived.
class FileReplicationTest : public ::testing::Test
{
protected:
    // Reads options at the time of the call, so a test changes them beforehand. It dereferences
    // kb, so a test that has reset kb must reopen it first.
    ReplicationResult replicate(const std::string& other) { return ReplicateFiles(*kb, other, options); }

    // Uses EXPECT because the fatal assertions need a function returning void. When the row is
    // missing, the test goes on with a default row and its later comparisons fail too.
    ReplicationPartner rowOf(KnowledgeBase& database, const std::string& replicaId)
    {
        ReplicationPartner row;
        EXPECT_TRUE(database.findPartner(replicaId, row)) << replicaId;
        return row;
    }

    // Members are initialised in this order and destroyed in reverse: the paths need folder, kb
    // needs path and owner, and kb is closed before folder goes.
    ScratchFolder folder;
    Identity owner = TestIdentity("Erika");
    std::string path = folder.path("a.kb");
    std::string otherPath = folder.path("b.kb");
    std::unique_ptr<KnowledgeBase> kb = NewKb(path, owner);
    ReplicationOptions options;
};

TEST_F(FileReplicationTest, ChangesOnBothSidesMeetAndAConflictIsCounted)
{
    const std::string shared = AddDocument(*kb, TextDocument("Gemeinsam"));
    std::string otherReplica;
    {
        // Passing the database UUID makes this a second replica of the same database with a
        // replica UUID of its own. The inner scope closes it before the run.
        std::unique_ptr<KnowledgeBase> other = NewKb(otherPath, owner, kb->databaseUuid(), "Notizen");
        otherReplica = other->replicaUuid();
    }
    ReplicationResult first = replicate(otherPath);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_TRUE(first.fullPass);
    EXPECT_GT(first.sent, 0);

    // Both sides change the shared document on the same revision and add one of their own.
    const std::string base = Head(*kb, shared);
    // Here and in the other file the save names base as its parent, so after the exchange the
    // document has two heads, which is the one conflict expected below.
    SaveOn(*kb, base, TextDocument("Gemeinsam", "hier geändert"));
    AddDocument(*kb, TextDocument("Nur hier"));
    {
        std::unique_ptr<KnowledgeBase> other = OpenExisting(otherPath, owner);
        SaveOn(*other, base, TextDocument("Gemeinsam", "dort geändert"));
        AddDocument(*other, TextDocument("Nur dort"));
    }
    const ReplicationResult second = replicate(otherPath);
    ASSERT_TRUE(second.ok) << second.error;
    // The first run between the two files was a full pass; this one has to build on it.
    EXPECT_FALSE(second.fullPass);
    EXPECT_EQ(second.conflicts, 1);
    EXPECT_GT(second.received, 0);
    EXPECT_GT(second.sent, 0);
    // The record counts are taken from the result because the test only requires them to be above
    // zero; the wording and the single conflict are fixed.
    EXPECT_EQ(DescribeReplicationResult(second), "Notizen: " + std::to_string(second.received) + " empfangen, " +
                                                     std::to_string(second.sent) + " gesendet, 1 Konflikt");
    const std::vector<std::string> all{"Gemeinsam", "Nur dort", "Nur hier"};
    EXPECT_EQ(Titles(*kb), all);
    {
        std::unique_ptr<KnowledgeBase> other = OpenExisting(otherPath, owner);
        EXPECT_EQ(Titles(*other), all);
        EXPECT_EQ(other->conflictCount(), 1);
        const ReplicationPartner back = rowOf(*other, kb->replicaUuid());
        EXPECT_EQ(back.path, path);
        EXPECT_EQ(back.name, "Notizen");
        // Both rows hold the same text, with received and sent as seen from the file that started
        // the run; the partner's row does not swap them.
        EXPECT_EQ(back.lastResult, DescribeReplicationResult(second));
    }
    const ReplicationPartner row = rowOf(*kb, otherReplica);
    EXPECT_EQ(row.path, otherPath);
    EXPECT_EQ(row.lastResult, DescribeReplicationResult(second));
    EXPECT_EQ(row.lastError, "");
    EXPECT_GT(row.cursorSeq, 0);

    // Nothing new on either side.
    const ReplicationResult third = replicate(otherPath);
    ASSERT_TRUE(third.ok) << third.error;
    // The conflict is still reported though nothing moved: the number counts conflicts that stand,
    // not those the run brought.
    EXPECT_EQ(DescribeReplicationResult(third), "Notizen: 0 empfangen, 0 gesendet, 1 Konflikt");
}

TEST_F(FileReplicationTest, APlainCopyGetsANewReplicaId)
{
    AddDocument(*kb, TextDocument("Eins"));
    // Closes the database before its file is copied. The copy then has the same replica UUID as
    // the original, which is the state to be detected.
    kb.reset();
    std::filesystem::copy_file(path, otherPath);
    kb = OpenExisting(path, owner);
    const std::string oldReplica = kb->replicaUuid();

    const ReplicationResult result = replicate(otherPath);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.copyDetected);
    EXPECT_NE(kb->replicaUuid(), oldReplica);
    // The copy already holds every record, so both counts are zero even though a full pass ran.
    EXPECT_EQ(DescribeReplicationResult(result),
              "Notizen: 0 empfangen, 0 gesendet (vollständiger Abgleich) (Kopie erkannt, neue Replik-Id)");
    std::unique_ptr<KnowledgeBase> other = OpenExisting(otherPath, owner);
    // The file that started the run takes the new ID and the copy keeps the old one. The row in
    // the copy is therefore found under the new ID.
    EXPECT_EQ(other->replicaUuid(), oldReplica);
    EXPECT_EQ(rowOf(*other, kb->replicaUuid()).path, path);
}

TEST_F(FileReplicationTest, RefusalsChangeNoOtherFileAndNoteOnlyExistingRows)
{
    {
        std::unique_ptr<KnowledgeBase> other = NewKb(otherPath, owner, kb->databaseUuid());
    }
    // One successful run first, so that a row for b.kb exists; the part after the loop needs it to
    // show where a refusal is noted.
    ASSERT_TRUE(replicate(otherPath).ok);
    const std::string foreignPath = folder.path("fremd.kb");
    // The empty UUID argument gives this file a database of its own. The temporary closes the file
    // at the end of the statement.
    const std::string foreignUuid = NewKb(foreignPath, owner, {}, "Fremd")->databaseUuid();
    const std::string textPath = folder.write("text.kb", "kein SQLite");
    // A hard link is the same file under an unrelated name, so comparing path texts, even
    // normalised ones, would not recognise it.
    std::filesystem::create_hard_link(path, folder.path("verweis.kb"));
    const std::string relativeToA = std::filesystem::relative(path).string();

    struct Case
    {
        const char* name;
        std::string other;
        // The text "…" stands for any non-empty message; other texts must match exactly.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing", folder.path("fehlt.kb"), "Datei nicht gefunden: " + folder.path("fehlt.kb")},
        {"the same file", folder.path("./a.kb"), "Das ist dieselbe Datei"},
        {"the same file, relative", relativeToA, "Das ist dieselbe Datei"},
        {"a second link", folder.path("verweis.kb"), "Das ist dieselbe Datei"},
        {"another database", foreignPath,
         "Andere Datenbank (Datenbank-Id " + foreignUuid + "), keine Replik von dieser"},
        {"no database", textPath, "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading by file name alone works because every case lies in the scratch folder. A
        // missing file gives an empty string, which skips the comparison after the run.
        const std::string before = PathExists(c.other) ? folder.read(std::filesystem::path(c.other).filename()) : "";
        const ReplicationResult result = replicate(c.other);
        EXPECT_FALSE(result.ok);
        if (c.error != "…") {
            EXPECT_EQ(result.error, c.error);
        } else {
            EXPECT_FALSE(result.error.empty());
        }
        EXPECT_EQ(result.received + result.sent, 0);
        EXPECT_EQ(DescribeReplicationResult(result), result.partnerName + ": " + result.error);
        if (!before.empty()) {
            EXPECT_EQ(folder.read(std::filesystem::path(c.other).filename()), before);
        }
        // A refusal creates no row.
        for (const ReplicationPartner& partner : kb->partners()) {
            EXPECT_NE(partner.path, c.other);
        }
    }

    // A refusal is noted in the row that already names the path.
    std::filesystem::rename(otherPath, folder.path("weg.kb"));
    const ReplicationResult missing = replicate(otherPath);
    EXPECT_EQ(missing.error, "Datei nicht gefunden: " + otherPath);
    // Still the single row from the first run: none of the refused paths added one. The new error
    // has also cleared that row's earlier summary.
    ASSERT_EQ(kb->partners().size(), 1u);
    EXPECT_EQ(kb->partners().front().lastError, missing.error);
    EXPECT_EQ(kb->partners().front().lastResult, "");

    // Without an unlocked ID nothing is replicated.
    std::filesystem::rename(folder.path("weg.kb"), otherPath);
    kb.reset();
    // Locks a copy, so owner stays usable. Opening with the locked identity still succeeds; it is
    // the replication that refuses. The partner file is back in place, so a missing file cannot be
    // the reason.
    Identity locked = owner;
    locked.lock();
    std::string error;
    kb = KnowledgeBase::open(path, locked, error);
    ASSERT_TRUE(kb) << error;
    EXPECT_EQ(replicate(otherPath).error, "Nur lesbar: ohne entsperrte ID keine Replikation");
}

TEST_F(FileReplicationTest, AFailedPullIsKeptInBothRows)
{
    std::string otherReplica;
    {
        std::unique_ptr<KnowledgeBase> other = NewKb(otherPath, owner, kb->databaseUuid());
        otherReplica = other->replicaUuid();
    }
    AddDocument(*kb, TextDocument("Eins"));
    // Reports cancellation from the first time it is asked, so the run ends while pulling and
    // nothing is sent.
    options.cancelled = [] { return true; };
    const ReplicationResult result = replicate(otherPath);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "abgebrochen");
    EXPECT_EQ(result.sent, 0);
    // No run succeeded before this one, yet both rows exist: a run that fails after the partner
    // was accepted creates them, unlike a refusal.
    EXPECT_EQ(rowOf(*kb, otherReplica).lastError, "abgebrochen");
    EXPECT_EQ(rowOf(*kb, otherReplica).lastResult, "");
    std::unique_ptr<KnowledgeBase> other = OpenExisting(otherPath, owner);
    EXPECT_EQ(rowOf(*other, kb->replicaUuid()).lastError, "abgebrochen");
    EXPECT_TRUE(Titles(*other).empty());
}

TEST_F(FileReplicationTest, FilePartnersAreReplicatedNetworkPartnersSkipped)
{
    ReplicationResult net;
    net.ok = true;
    net.partnerName = "Server";
    // Stores the outcome under a replica UUID with a network address as its path. The following
    // call finds only this row and so has nothing to replicate.
    RecordNetPartnerResult(*kb, "99999999-9999-4999-8999-999999999999", "tovix://server:7778", "Server", net);
    EXPECT_TRUE(ReplicateWithFilePartners(*kb, options).empty());
    const ReplicationPartner recorded = rowOf(*kb, "99999999-9999-4999-8999-999999999999");
    EXPECT_EQ(recorded.lastResult, "Server: 0 empfangen, 0 gesendet");
    // Recording a result leaves the cursor at its start; it does not claim that any records were
    // read.
    EXPECT_EQ(recorded.cursorSeq, 0);

    {
        std::unique_ptr<KnowledgeBase> other = NewKb(otherPath, owner, kb->databaseUuid());
        AddDocument(*other, TextDocument("Von dort"));
    }
    ASSERT_TRUE(replicate(otherPath).ok);
    AddDocument(*kb, TextDocument("Von hier"));
    const std::vector<ReplicationResult> results = ReplicateWithFilePartners(*kb, options);
    // Two rows exist by now, the network one and the one for b.kb, but only the file partner
    // yields a result. Its partnerId is the path, not the replica UUID.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.front().ok) << results.front().error;
    EXPECT_EQ(results.front().partnerId, otherPath);
    EXPECT_GT(results.front().sent, 0);

    net.ok = false;
    net.error = "Verbindung abgebrochen";
    // The same replica UUID updates the existing row, and the error replaces the summary stored
    // earlier.
    RecordNetPartnerResult(*kb, "99999999-9999-4999-8999-999999999999", "tovix://server:7778", "Server", net);
    EXPECT_EQ(rowOf(*kb, "99999999-9999-4999-8999-999999999999").lastError, "Verbindung abgebrochen");
    EXPECT_EQ(rowOf(*kb, "99999999-9999-4999-8999-999999999999").lastResult, "");
}

TEST(DescribeReplicationResult, OnlyTheNonZeroParts)
{
    struct Case
    {
        ReplicationResult result;
        const char* text;
    };
    // Received 3 and sent 4 are fixed, so the cases differ only in the optional parts: make(1, 0,
    // 2, false, false) adds one rejected record and two conflicts and leaves out the zero
    // discarded ones.
    const auto make = [](std::int64_t rejected, std::int64_t discarded, std::int64_t conflicts, bool full, bool copy) {
        ReplicationResult r;
        r.ok = true;
        r.partnerName = "Archiv";
        r.received = 3;
        r.sent = 4;
        r.rejected = rejected;
        r.discarded = discarded;
        r.conflicts = conflicts;
        r.fullPass = full;
        r.copyDetected = copy;
        return r;
    };
    ReplicationResult failed;
    failed.partnerName = "Archiv";
    failed.error = "abgebrochen";
    // The cases also cover singular and plural, "1 Konflikt" against "2 Konflikte", and the order
    // of the two bracketed notes when both apply.
    const std::vector<Case> cases = {
        {make(0, 0, 0, false, false), "Archiv: 3 empfangen, 4 gesendet"},
        {make(1, 0, 2, false, false), "Archiv: 3 empfangen, 4 gesendet, 1 abgelehnt, 2 Konflikte"},
        {make(0, 5, 1, true, false),
         "Archiv: 3 empfangen, 4 gesendet, 5 verworfen (endgültig gelöscht), 1 Konflikt (vollständiger Abgleich)"},
        {make(0, 0, 0, true, true),
         "Archiv: 3 empfangen, 4 gesendet (vollständiger Abgleich) (Kopie erkannt, neue Replik-Id)"},
        {failed, "Archiv: abgebrochen"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeReplicationResult(c.result), c.text);
    }
}

// Two people take turns on one document, each saving several times before the next replication, so
// neither file ever receives most of the other's revisions before they are emptied. No conflict may
// come of it, and a new replica of either file learns the same head.
TEST_F(FileReplicationTest, TurnsOfSeveralSavesBetweenReplicationsLeaveNoConflict)
{
    const Identity bert = TestIdentity("Bert");
    std::unique_ptr<KnowledgeBase> other = NewKb(otherPath, bert, kb->databaseUuid());
    const std::string shared = AddDocument(*kb, TextDocument("Gemeinsam"));
    other.reset();
    ASSERT_TRUE(replicate(otherPath).ok);
    // Even turns write to a.kb and odd turns to b.kb: 6 saves here, 2 there, 5 here, and so on.
    // Both long and single-save turns thus occur on each side.
    const int saves[] = {6, 2, 5, 1, 3, 6, 4, 2, 6, 3, 1, 5};
    for (std::size_t turn = 0; turn < std::size(saves); ++turn) {
        SCOPED_TRACE("Runde " + std::to_string(turn));
        // On even turns side stays null and the writer is the open kb; on odd turns the other file
        // is opened as the second person.
        std::unique_ptr<KnowledgeBase> side = turn % 2 ? OpenExisting(otherPath, bert) : nullptr;
        KnowledgeBase& writer = side ? *side : *kb;
        for (int save = 0; save < saves[turn]; ++save) {
            // The head is read again for each save, so the saves of a turn form a chain and no
            // branch starts within one file.
            SaveOn(writer, Head(writer, shared),
                   TextDocument("Gemeinsam", std::to_string(turn) + "." + std::to_string(save)));
        }
        // Closes the other file so that the run opens it with the turn's saves finished; on even
        // turns this does nothing.
        side.reset();
        const ReplicationResult result = replicate(otherPath);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.conflicts, 0);
    }
    const std::vector<std::string> heads = kb->heads(shared);
    EXPECT_EQ(heads.size(), 1u);
    EXPECT_EQ(OpenExisting(otherPath, owner)->heads(shared), heads);
    for (const std::string& source : {path, otherPath}) {
        // The comparison yields 1 for a.kb and 0 for b.kb, so the two new replicas are neu1.kb and
        // neu0.kb.
        const std::string fresh = folder.path("neu" + std::to_string(source == path) + ".kb");
        NewKb(fresh, owner, kb->databaseUuid());
        std::unique_ptr<KnowledgeBase> sourceKb = OpenExisting(source, owner);
        const ReplicationResult result = ReplicateFiles(*sourceKb, fresh, options);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(OpenExisting(fresh, owner)->heads(shared), heads);
    }
}

} // namespace
