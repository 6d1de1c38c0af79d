// The schema of a new file: exactly the current tables, the signed columns, the identification in
// the SQLite header, enforced foreign keys, and an upgrade that changes nothing the second time.

#include "StoreTestSupport.h"

namespace {

// Creates databases in scratch folders and checks their structure from outside, through SQLite's
// own catalogue, as well as through the log. The first test compares complete lists of tables and
// columns, the second tries deletions that would leave dangling references, and the third runs the
// upgrade again on a file that is already current. The first two drop the pointer from CreateKb at
// once, so the raw connection works on a closed database.
TEST(Schema, NewFileHasExactlyTheCurrentTables)
{
    ScratchFolder folder;
    const std::string path = folder.path("s.kb");
    CreateKb(path, MakeIdentity("Erika"));
    RawDb raw(path);
    // The filters hide SQLite's internal tables and the helper tables whose names extend
    // search_index. The second pattern needs at least one more character after "search_index", so
    // search_index itself stays in the list. Because the lists must be equal, an additional table
    // fails the test just like a missing one.
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                       "AND name NOT LIKE 'search_index_%' ORDER BY name"),
              (std::vector<std::string>{"blobs",
                                        "document_tags",
                                        "documents",
                                        "encryption_keys",
                                        "field_values",
                                        "folder_documents",
                                        "folder_entries",
                                        "folder_entry_removals",
                                        "folder_revisions",
                                        "folders",
                                        "heads",
                                        "identity_profiles",
                                        "identity_successions",
                                        "kb_names",
                                        "links",
                                        "local_settings",
                                        "local_state",
                                        "log",
                                        "metadata",
                                        "personal_marks",
                                        "purged_documents",
                                        "purged_revisions",
                                        "read_marks",
                                        "rejected_records",
                                        "replication_partners",
                                        "revision_parents",
                                        "revision_resources",
                                        "revisions",
                                        "search_index",
                                        "waiting_purges"}));
    // cid is the position of a column, so a column that is renamed, added or moved fails here too.
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('revisions') ORDER BY cid"),
              (std::vector<std::string>{"revision_uuid", "document_uuid", "author", "replica_uuid", "created_at",
                                        "deleted", "body", "author_id", "signature", "encryption"}));
    EXPECT_EQ(
        raw.rows("SELECT name FROM pragma_table_info('folder_entry_removals') ORDER BY cid"),
        (std::vector<std::string>{"entry_uuid", "author", "replica_uuid", "created_at", "author_id", "signature"}));
}

TEST(Schema, ForeignKeysHoldOnEveryConnection)
{
    ScratchFolder folder;
    const std::string path = folder.path("fk.kb");
    CreateKb(path, MakeIdentity("Erika"));
    RawDb raw(path);
    // The revision and the blob go in before the rows that refer to them, because an immediate
    // foreign key is checked when each statement ends.
    raw.exec("INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, body) "
             "VALUES ('r', 'd', 'a', 'x', 't', '{}'); INSERT INTO blobs VALUES ('b', 1, x'00'); "
             "INSERT INTO revision_resources VALUES ('r', 'b'); INSERT INTO heads VALUES ('d', 'r');");
    // SQLite switches foreign keys on per connection, not per file, so this shows that the raw
    // connection enforces them as well. tryExec hands back the error text, and the blob is still
    // named by revision_resources.
    EXPECT_EQ(raw.tryExec("DELETE FROM blobs WHERE blob_id = 'b'"), "FOREIGN KEY constraint failed");
    // The failed deletion above removed nothing, so the revision is still referred to, and the
    // delete is refused instead of cascading.
    EXPECT_EQ(raw.tryExec("DELETE FROM revisions WHERE revision_uuid = 'r'"), "FOREIGN KEY constraint failed");
}

TEST(Schema, SecondUpgradeChangesNothing)
{
    ScratchFolder folder;
    auto kb = CreateKb(folder.path("u.kb"), MakeIdentity("Erika"));
    const std::vector<KbLogEntry> before = kb->logSince(0);
    // The new file already has the current schema, so this run must find nothing left to do.
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::upgradeSchema(*kb); });
    const std::vector<KbLogEntry> after = kb->logSince(0);
    // Has to stop the test on a difference, because the loop uses the size of one list to index
    // both.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Equal numbers show that the upgrade did not log existing records again or renumber them,
        // which would shift the positions readers hold.
        EXPECT_EQ(after[i].seq, before[i].seq);
        EXPECT_EQ(after[i].recordUuid, before[i].recordUuid);
    }
    // Closes the database first, so the count below comes from what is in the file.
    kb.reset();
    // These are the ten columns listed in the first test.
    EXPECT_EQ(RawDb(folder.path("u.kb")).integer("SELECT COUNT(*) FROM pragma_table_info('revisions')"), 10);
}

} // namespace
