// The record log and the generic record export and storing: what a new database logs, log
// positions that stay, records that survive export and storing byte for byte (NULLs included),
// and revisions moved behind their parents when the log order is repaired.

#include "StoreTestSupport.h"
#include "core/Uuid.h"

namespace {

// Each test runs on a newly created a.kb in its own scratch folder and inspects it from three
// sides: KnowledgeBase's public calls, internal calls that KnowledgeBaseTestAccess runs inside a
// transaction, and a separate RawDb connection that changes or reads rows directly. The two
// helpers turn the log, read from position 0, into plain lists, so one comparison checks both what
// is logged and in which order. The initializer of kb uses folder and owner, so both must stay
// declared above it.
class Records : public ::testing::Test
{
protected:
    std::vector<std::string> loggedKinds()
    {
        std::vector<std::string> kinds;
        for (const KbLogEntry& entry : kb->logSince(0)) {
            kinds.push_back(entry.kind);
        }
        return kinds;
    }

    // Keeps log order and drops the entries of other kinds, such as the three a new database
    // starts with, so a test can list just the revisions it wrote.
    std::vector<std::string> loggedRevisions()
    {
        std::vector<std::string> revisions;
        for (const KbLogEntry& entry : kb->logSince(0)) {
            if (entry.kind == "rev") {
                revisions.push_back(entry.recordUuid);
            }
        }
        return revisions;
    }

    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(folder.path("a.kb"), owner);
    const std::string document = Uuid::random().toString();
};

TEST_F(Records, NewDatabaseLogsProfileKeyAndName)
{
    // The order counts as well: later checks here take the profile from index 0 and the name from
    // index 2.
    EXPECT_EQ(loggedKinds(), (std::vector<std::string>{"prof", "ekey", "kbnm"}));
    const std::vector<KbLogEntry> log = kb->logSince(0);
    KbLogEntry entry;
    ASSERT_TRUE(kb->logAt(log[2].seq, entry));
    EXPECT_EQ(LogCursorText(entry), "kbnm:" + log[2].recordUuid);
    // log[2] is the newest entry, so the next number is still free and logAt reports that by
    // returning false.
    EXPECT_FALSE(kb->logAt(log[2].seq + 1, entry));
    // logSince excludes the position it is given. A reader that passes the last number it has seen
    // gets nothing twice.
    EXPECT_TRUE(kb->logSince(log[2].seq).empty());

    // Logging a record again keeps its number.
    KnowledgeBaseTestAccess::inTransaction(*kb,
                                           [&] { KnowledgeBaseTestAccess::appendLog(*kb, "prof", log[0].recordUuid); });
    // Still three entries: the pair of kind and UUID is already logged, so no fourth row appears
    // and the first keeps its place.
    EXPECT_EQ(kb->logSince(0).size(), 3u);
    EXPECT_EQ(kb->logSince(0)[0].seq, log[0].seq);

    // A lookup needs kind and UUID to match. The profile's UUID is not found under "kbnm", and an
    // unknown kind gives false instead of an exception.
    EXPECT_TRUE(kb->hasRecord("kbnm", log[2].recordUuid));
    EXPECT_FALSE(kb->hasRecord("kbnm", log[0].recordUuid));
    EXPECT_FALSE(kb->hasRecord("xyz", log[0].recordUuid));
}

TEST_F(Records, ExportAndStoreAreInverse)
{
    const std::string first = WriteRevision(*kb, document, {}, "Eins", "2024-01-01T00:00:00.000Z");
    const std::string second = WriteRevision(*kb, document, {}, "Zwei", "2024-01-01T00:00:00.000Z");
    const std::string merged = WriteRevision(*kb, document, {second, first}, "Drei", "2024-01-02T00:00:00.000Z");
    // Written past the KnowledgeBase so that the folder revision really holds NULLs, which the
    // export below has to cope with.
    RawDb(folder.path("a.kb"))
        .exec("INSERT INTO folder_revisions VALUES ('f1', 'f', NULL, 'Oben', 'Erika', 'r', 't', 0, NULL, NULL)");

    KbRecord revision;
    std::string error;
    ASSERT_TRUE(kb->exportRecord("rev", merged, revision, error)) << error;
    // The parents went in as {second, first} but come out sorted by UUID text. The UUIDs are
    // random, so min and max work out which one is expected first.
    EXPECT_EQ(revision.parents, (std::vector<std::string>{std::min(first, second), std::max(first, second)}));
    // Numbers travel as decimal text, while the signature stays 64 raw bytes.
    EXPECT_EQ(revision.fields.at("deleted"), "0");
    EXPECT_EQ(revision.fields.at("signature").size(), 64u);
    // A NULL column is left out of the map. An empty string there could not be told from a stored
    // empty text.
    EXPECT_EQ(revision.fields.count("encryption"), 0u);

    KbRecord folderRevision;
    ASSERT_TRUE(kb->exportRecord("frev", "f1", folderRevision, error)) << error;
    EXPECT_EQ(folderRevision.fields.count("parent_folder"), 0u);

    KbRecord profile;
    ASSERT_TRUE(kb->exportRecord("prof", kb->logSince(0)[0].recordUuid, profile, error)) << error;
    EXPECT_EQ(profile.fields.at("public_key"), owner.publicKey);
    EXPECT_EQ(profile.fields.at("has_password"), "0");

    // Stored into another file (the parents first), every record comes back the same.
    auto other = CreateKb(folder.path("b.kb"), owner);
    KbRecord firstRecord;
    KbRecord secondRecord;
    ASSERT_TRUE(kb->exportRecord("rev", first, firstRecord, error));
    ASSERT_TRUE(kb->exportRecord("rev", second, secondRecord, error));
    KnowledgeBaseTestAccess::inTransaction(*other, [&] {
        for (const KbRecord* rec : {&firstRecord, &secondRecord, &revision, &folderRevision, &profile}) {
            KnowledgeBaseTestAccess::storeRecord(*other, *rec);
        }
    });
    // Comparing whole maps also catches a key that was added on the way, for example a NULL that
    // came back as "".
    for (const KbRecord* rec : {&revision, &folderRevision, &profile}) {
        KbRecord copy;
        ASSERT_TRUE(other->exportRecord(rec->kind, rec->uuid, copy, error)) << error;
        EXPECT_EQ(copy.fields, rec->fields);
        EXPECT_EQ(copy.parents, rec->parents);
    }
    // typeof looks at the stored value itself: an empty text would give "text" here.
    EXPECT_EQ(RawDb(folder.path("b.kb")).text("SELECT typeof(parent_folder) FROM folder_revisions"), "null");
}

TEST_F(Records, ExportAndStoreFailures)
{
    KbRecord out;
    // A marker value, checked at the end to show that neither failed export touched the caller's
    // record.
    out.kind = "unverändert";
    std::string error;
    EXPECT_FALSE(kb->exportRecord("xyz", document, out, error));
    EXPECT_EQ(error, "unbekannte Art xyz");
    EXPECT_FALSE(kb->exportRecord("rev", document, out, error));
    EXPECT_EQ(error, "Eintrag fehlt: rev " + document);
    EXPECT_EQ(out.kind, "unverändert");

    KbRecord profile;
    ASSERT_TRUE(kb->exportRecord("prof", kb->logSince(0)[0].recordUuid, profile, error));
    // With a new UUID this is a record the file does not hold yet.
    profile.uuid = Uuid::random().toString();
    profile.fields["has_password"] = "ja";
    try {
        KnowledgeBaseTestAccess::storeRecord(*kb, profile);
        FAIL() << "stored a flag that is no number";
    } catch (const std::exception& failure) {
        // "ja" has no leading digits, so std::stoll throws std::invalid_argument, which passes out
        // through the transaction. The text of what() belongs to the standard library; libstdc++
        // gives just the function name.
        EXPECT_EQ(std::string(failure.what()), "stoll");
    }
}

TEST_F(Records, RepairedLogPutsRevisionsBehindTheirParents)
{
    const std::string parent = WriteRevision(*kb, document, {}, "A", "2024-01-01T00:00:00.000Z");
    const std::string child = WriteRevision(*kb, document, {parent}, "B", "2024-01-02T00:00:00.000Z");
    const std::string grandchild = WriteRevision(*kb, document, {child}, "C", "2024-01-03T00:00:00.000Z");
    // Received out of order: the grandchild, then the child, then the parent.
    RawDb(folder.path("a.kb"))
        .exec("UPDATE log SET seq = seq + 100 WHERE record_uuid = '" + parent +
              "'; UPDATE log SET seq = seq + 50 "
              "WHERE record_uuid = '" +
              child + "';");
    // If the three had the numbers 4, 5 and 6, they now have 104, 55 and 6, the exact reverse of
    // what a reader needs.
    EXPECT_EQ(loggedRevisions(), (std::vector<std::string>{grandchild, child, parent}));
    // Opening the file does the repair; nothing else runs between the two comparisons. The new
    // connection opens before the assignment closes the old one.
    kb = OpenKb(folder.path("a.kb"), owner);
    ASSERT_TRUE(kb);
    EXPECT_EQ(loggedRevisions(), (std::vector<std::string>{parent, child, grandchild}));
}

TEST_F(Records, RelogOfAnEmptiedRevisionMovesOnlyItsLiveDescendants)
{
    const std::string emptied = WriteRevision(*kb, document, {}, "A", "2024-01-01T00:00:00.000Z");
    const std::string child = WriteRevision(*kb, document, {emptied}, "B", "2024-01-02T00:00:00.000Z");
    // An unrelated revision logged after the child. Without it, moving the child to the end would
    // not change the order.
    const std::string other = WriteRevision(*kb, Uuid::random().toString(), {}, "X", "2024-01-03T00:00:00.000Z");
    RawDb(folder.path("a.kb"))
        .exec("UPDATE revisions SET body = NULL WHERE revision_uuid = '" + emptied +
              "'; DELETE FROM log WHERE "
              "record_uuid = '" +
              emptied + "';");
    // Taken after the DELETE, so this is the highest number in use before the move.
    const std::int64_t before = kb->logSince(0).back().seq;
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::relogRevisions(*kb, {emptied}); });
    // The emptied revision has no body and gets no entry back. Its child goes from before the
    // unrelated revision to behind it, which keeps its place.
    EXPECT_EQ(loggedRevisions(), (std::vector<std::string>{other, child}));
    // The moved child got a fresh number above the old maximum, so a reader that had already
    // reached that maximum will still come across it.
    EXPECT_GT(kb->logSince(0).back().seq, before);
    EXPECT_FALSE(kb->hasRecord("rev", Uuid::random().toString()));
}

} // namespace
