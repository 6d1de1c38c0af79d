// Files of the older schema versions 1 to 10, built here with raw SQLite the way those versions
// left them, must open at the current schema with their records logged, their marks turned into
// signed records and their derived rows rebuilt; a step that fails must leave a file that still
// opens once the cause is gone.

#include "StoreTestSupport.h"
#include "model/KbdDocument.h"
#include "model/ViewValuesByDocument.h"
#include "store/KnowledgeBaseSchema.h"

namespace {

// Fixed UUIDs let the tests compare whole rows as text. kDoc1 sorts before kDoc2, which the
// expected lists rely on wherever a query orders by document_uuid.
const std::string kDatabase = "0d0d0d0d-0000-4000-8000-000000000001";
const std::string kReplica = "0d0d0d0d-0000-4000-8000-000000000002";
const std::string kDoc1 = "d1d1d1d1-0000-4000-8000-000000000001";
const std::string kDoc2 = "d2d2d2d2-0000-4000-8000-000000000002";
const std::string kRev1 = "a1a1a1a1-0000-4000-8000-000000000001";
const std::string kRev2 = "a2a2a2a2-0000-4000-8000-000000000002";
const std::string kRev3 = "a3a3a3a3-0000-4000-8000-000000000003";
const std::string kFolder = "f0f0f0f0-0000-4000-8000-000000000001";
const std::string kFolderRev = "fafafafa-0000-4000-8000-000000000001";
const std::string kEntry1 = "e1e1e1e1-0000-4000-8000-000000000001";
const std::string kEntry2 = "e2e2e2e2-0000-4000-8000-000000000002";

// The index on field values by name that files up to this program's schema were made with.
const char* const kNarrowFieldValuesIndex =
    "CREATE INDEX field_values_name ON field_values (name_key, text_value, number_value)";

// Quotes inside the text are not doubled, so it fits only text without a single quote, such as the
// UUIDs above and the plain titles used here.
std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// The file a program of schema `version` left behind: two documents (the first with two revisions),
// a folder holding the first document, the second document's entry removed again, a favourite,
// and from version 4 on a read mark of the second document.
void BuildOldFile(const std::string& path, int version, const Identity& identity)
{
    // The state is built up in layers: each `version >=` block adds what that schema version
    // brought, on top of all earlier ones. A version 4 file thus has folders and read marks but no
    // log yet.
    RawDb raw(path);
    raw.exec("PRAGMA application_id = " + std::to_string(0x544F5658));
    raw.exec(KbSchema::kBaseScript);
    // Version 1 kept categories where later versions have document_tags. The table must exist here
    // because the part-way failure test checks that the first step removed it.
    if (version == 1) {
        raw.exec("DROP TABLE document_tags; "
                 "CREATE TABLE document_categories (document_uuid TEXT NOT NULL, category TEXT NOT NULL);");
    }
    if (version >= 3) {
        raw.exec(KbSchema::kFolderScript);
    }
    if (version >= 4) {
        raw.exec(KbSchema::kReadMarksScript);
    }
    raw.exec("INSERT INTO metadata VALUES ('database_uuid', " + Quote(kDatabase) + "), ('replica_uuid', " +
             Quote(kReplica) + "), ('name', 'Alt'), ('schema_version', '" + std::to_string(version) +
             "'), ('created_at', '2020-01-01T00:00:00.000Z');");
    raw.exec("INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, deleted, body) "
             "VALUES (" +
             Quote(kRev1) + ", " + Quote(kDoc1) + ", 'Erika', " + Quote(kReplica) +
             ", '2020-01-01T00:00:00.000Z', 0, " + Quote(KbdBody("Entwurf")) + "), (" + Quote(kRev2) + ", " +
             Quote(kDoc1) + ", 'Erika', " + Quote(kReplica) + ", '2020-01-02T00:00:00.000Z', 0, " +
             Quote(KbdBody("Brief")) + "), (" + Quote(kRev3) + ", " + Quote(kDoc2) + ", 'Erika', " + Quote(kReplica) +
             ", '2020-01-03T00:00:00.000Z', 0, " + Quote(KbdBody("Notiz")) + ");");
    // The child comes first, then its parent. With kRev1 superseded, kRev2 is the current revision
    // of the first document, so a rebuild must show the title "Brief" and not "Entwurf".
    raw.exec("INSERT INTO revision_parents VALUES (" + Quote(kRev2) + ", " + Quote(kRev1) + ");");
    // A stale document row: only the versions that rebuild the derived rows replace it.
    raw.exec("INSERT INTO documents VALUES (" + Quote(kDoc1) + ", " + Quote(kRev1) +
             ", 'veraltet', 'Erika', '2020-01-01T00:00:00.000Z', 0, 0);");
    // The second row holds a favourite of 0. It must be gone after opening, as only documents with
    // a mark that counts keep a row.
    raw.exec("INSERT INTO local_state VALUES (" + Quote(kDoc1) + ", 1), (" + Quote(kDoc2) + ", 0);");
    // The order lists that the record log replaced: deliberately not in time order.
    raw.exec("INSERT INTO changes (revision_uuid) VALUES (" + Quote(kRev3) + "), (" + Quote(kRev1) + "), (" +
             Quote(kRev2) + ");");
    if (version >= 3) {
        // A removal carries the UUID of the entry it removes, so the single-column order list
        // tells the two apart by the prefix "removed:". In the log the same removal becomes kind
        // "frem" with the bare UUID.
        raw.exec("INSERT INTO folder_revisions VALUES (" + Quote(kFolderRev) + ", " + Quote(kFolder) +
                 ", NULL, 'Akten', 'Erika', " + Quote(kReplica) + ", '2020-01-01T00:00:00.000Z', 0); " +
                 "INSERT INTO folder_entries VALUES (" + Quote(kEntry1) + ", " + Quote(kFolder) + ", " + Quote(kDoc1) +
                 ", 'Erika', " + Quote(kReplica) + ", '2020-01-01T00:00:00.000Z'), (" + Quote(kEntry2) + ", " +
                 Quote(kFolder) + ", " + Quote(kDoc2) + ", 'Erika', " + Quote(kReplica) +
                 ", '2020-01-01T00:00:00.000Z'); " + "INSERT INTO folder_entry_removals VALUES (" + Quote(kEntry2) +
                 ", 'Erika', " + Quote(kReplica) + ", '2020-01-02T00:00:00.000Z'); " +
                 "INSERT INTO folder_changes (record_uuid) VALUES (" + Quote(kFolderRev) + "), (" + Quote(kEntry1) +
                 "), (" + Quote(kEntry2) + "), ('removed:" + kEntry2 + "');");
    }
    if (version >= 4) {
        // From version 5 on no read record in personal_marks backs this row, so opening such a
        // file is expected to clear it. In version 4 the row itself is the mark and gets
        // converted.
        raw.exec("INSERT INTO read_marks VALUES (" + Quote(kDoc2) + ", " + Quote(kRev3) + ");");
    }
    if (version >= 5) {
        // What the upgrade of version 5 did: signed columns, the record log from the order lists, and
        // the marks as records of the file's ID.
        raw.exec("ALTER TABLE revisions ADD COLUMN author_id TEXT; ALTER TABLE revisions ADD COLUMN signature BLOB; "
                 "ALTER TABLE revisions ADD COLUMN encryption TEXT; "
                 "ALTER TABLE folder_revisions ADD COLUMN author_id TEXT; "
                 "ALTER TABLE folder_revisions ADD COLUMN signature BLOB; "
                 "ALTER TABLE folder_entries ADD COLUMN author_id TEXT; "
                 "ALTER TABLE folder_entries ADD COLUMN signature BLOB; "
                 "ALTER TABLE folder_entry_removals ADD COLUMN author_id TEXT; "
                 "ALTER TABLE folder_entry_removals ADD COLUMN signature BLOB;");
        raw.exec(KbSchema::kLogScript);
        // Same order as in the lists this replaces, kRev3 first, so the test can expect one log
        // order for all versions.
        raw.exec("INSERT INTO log (kind, record_uuid) VALUES ('rev', " + Quote(kRev3) + "), ('rev', " + Quote(kRev1) +
                 "), ('rev', " + Quote(kRev2) + "), ('frev', " + Quote(kFolderRev) + "), ('fent', " + Quote(kEntry1) +
                 "), ('fent', " + Quote(kEntry2) + "), ('frem', " + Quote(kEntry2) +
                 "); DROP TABLE changes; DROP TABLE folder_changes;");
        // The mark must belong to the ID that later opens the file; a mark of another ID would not
        // count, and the favourite would be lost when the local view is rebuilt.
        raw.exec("INSERT INTO personal_marks VALUES ('9a9a9a9a-0000-4000-8000-000000000001', " + Quote(identity.id) +
                 ", " + Quote(kDoc1) + ", 'favorite', '1', '2020-01-05T00:00:00.000Z', " + Quote(kReplica) +
                 ", zeroblob(64));");
        raw.exec("INSERT INTO rejected_records VALUES ('rev', 'x', 'unbekannte Art', 't'), "
                 "('rev', 'y', 'anderer Grund', 't'); INSERT INTO replication_partners (replica_uuid, path, "
                 "cursor_seq, cursor_record) VALUES ('p', '/p.kb', 42, 'rev:x');");
    }
    if (version >= 6) {
        raw.exec(KbSchema::kLocalSettingsScript);
    }
    if (version >= 7) {
        raw.exec(KbSchema::kNamesScript);
    }
    // The index is made on its own, in its narrow form, so that opening the file has to bring the
    // indexes to those of a new file.
    if (version >= 8) {
        raw.exec(KbSchema::kFieldValuesScript);
        raw.exec(kNarrowFieldValuesIndex);
    }
    if (version >= 9) {
        raw.exec(KbSchema::kPurgeScript);
    }
    if (version >= 10) {
        raw.exec(KbSchema::kKeysScript);
    }
    raw.exec("PRAGMA user_version = " + std::to_string(version));
}

// The patterns leave out SQLite's own tables and those whose names extend "search_index_". A table
// named just search_index would still be listed, since the pattern needs the character after it.
std::vector<std::string> TableNames(RawDb& raw)
{
    return raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                    "AND name NOT LIKE 'search_index_%' ORDER BY name");
}

// Each index of the field values with its columns.
std::vector<std::string> FieldValuesIndexes(RawDb& raw)
{
    return raw.rows("SELECT m.name, group_concat(i.name, ',') FROM sqlite_master m, pragma_index_info(m.name) i "
                    "WHERE m.type = 'index' AND m.tbl_name = 'field_values' GROUP BY m.name ORDER BY m.name");
}

// GoogleTest makes a new fixture for each test, so each has its own folder and its own ID. The ID
// given to BuildOldFile must be the one that opens the file, or the marks in it would not be its
// own.
class Migration : public ::testing::Test
{
protected:
    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
};

TEST_F(Migration, EveryOlderVersionReachesTheCurrentSchema)
{
    std::vector<std::string> currentTables;
    std::vector<std::string> currentIndexes;
    {
        // The result is not kept, so the new file is closed again before it is read raw. Its
        // tables and indexes are the reference for each upgraded file, which spares a list to
        // maintain here.
        CreateKb(folder.path("neu.kb"), owner);
        RawDb fresh(folder.path("neu.kb"));
        currentTables = TableNames(fresh);
        currentIndexes = FieldValuesIndexes(fresh);
    }
    for (int version = 1; version <= 10; ++version) {
        SCOPED_TRACE("Version " + std::to_string(version));
        const std::string path = folder.path("v" + std::to_string(version) + ".kb");
        BuildOldFile(path, version, owner);
        std::string error;
        auto kb = KnowledgeBase::open(path, owner, error);
        ASSERT_TRUE(kb) << error;
        EXPECT_EQ(kb->name(), "Alt");
        EXPECT_EQ(kb->databaseUuid(), kDatabase);
        std::vector<std::string> logged;
        // Read through the open knowledge base from position 0, that is the whole log, and kept as
        // "kind:uuid" for the comparison below.
        for (const KbLogEntry& entry : kb->logSince(0)) {
            logged.push_back(entry.kind + ":" + entry.recordUuid);
        }
        // Closed first, so that the raw connection sees the finished file without a second user of
        // it.
        kb.reset();

        RawDb raw(path);
        EXPECT_EQ(raw.integer("PRAGMA user_version"), 10000);
        EXPECT_EQ(raw.text("SELECT value FROM metadata WHERE key = 'schema_version'"), "10000");
        EXPECT_EQ(TableNames(raw), currentTables);
        EXPECT_EQ(FieldValuesIndexes(raw), currentIndexes);
        // TableNames compares names only, so the columns need a check of their own: the four
        // values BuildOldFile inserts plus author_id and signature make six, whether the upgrade
        // or the old file added the last two.
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pragma_table_info('folder_entry_removals')"), 6);

        // The old order lists keep their order in the log; records they lacked follow.
        std::vector<std::string> expectedLog = {"rev:" + kRev3, "rev:" + kRev1, "rev:" + kRev2};
        // Versions 1 and 2 have no folders, so three entries are expected; from version 3 on it is
        // seven.
        if (version >= 3) {
            expectedLog.insert(expectedLog.end(),
                               {"frev:" + kFolderRev, "fent:" + kEntry1, "fent:" + kEntry2, "frem:" + kEntry2});
        }
        // Has to be an ASSERT: the next line takes an iterator that many entries in, which would
        // run past the end of a shorter log. A longer log is fine, as only its beginning is
        // compared.
        ASSERT_GE(logged.size(), expectedLog.size());
        EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + expectedLog.size()), expectedLog);

        // Up to version 7 the upgrade rebuilds the document rows from the revisions. From version
        // 8 on the stale row must stay as it was, and the second document has no row because
        // BuildOldFile never wrote one.
        const bool rebuilt = version <= 7;
        const std::vector<std::string> documents =
            rebuilt ? std::vector<std::string>{kDoc1 + "|" + kRev2 + "|Brief", kDoc2 + "|" + kRev3 + "|Notiz"}
                    : std::vector<std::string>{kDoc1 + "|" + kRev1 + "|veraltet"};
        EXPECT_EQ(raw.rows("SELECT document_uuid, revision_uuid, title FROM documents ORDER BY document_uuid"),
                  documents);
        // Only a rebuild fills folder_documents, as BuildOldFile writes no row there. The second
        // document is missing because its entry was removed.
        if (rebuilt && version >= 3) {
            EXPECT_EQ(raw.rows("SELECT folder_uuid, document_uuid FROM folder_documents"),
                      std::vector<std::string>{kFolder + "|" + kDoc1});
        }

        EXPECT_EQ(raw.rows("SELECT document_uuid, favorite FROM local_state"), std::vector<std::string>{kDoc1 + "|1"});
        std::vector<std::string> readMarks;
        // Files from before read marks start with each document read at its current revision, so
        // that an upgrade does not turn everything unread. Version 4 keeps its one mark, and later
        // versions have no read record, which leaves the list empty.
        if (version <= 3) {
            readMarks = {kDoc1 + "|" + kRev2, kDoc2 + "|" + kRev3};
        } else if (version == 4) {
            readMarks = {kDoc2 + "|" + kRev3};
        }
        EXPECT_EQ(raw.rows("SELECT document_uuid, revision_uuid FROM read_marks ORDER BY document_uuid"), readMarks);
        if (version <= 4) {
            // The marks became records signed by the migrating ID.
            EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM personal_marks WHERE identity_uuid = " + Quote(owner.id)),
                      static_cast<std::int64_t>(1 + readMarks.size()));
        }

        if (version >= 5) {
            // Upgrading from versions 5 to 9 drops the rejections for an unknown kind and sets the
            // partner's cursor from 42 back to 0, while rejections for other reasons stay. A
            // version 10 file keeps both rows and its cursor.
            const bool cleaned = version <= 9;
            const std::vector<std::string> reasons = cleaned
                                                         ? std::vector<std::string>{"anderer Grund"}
                                                         : std::vector<std::string>{"anderer Grund", "unbekannte Art"};
            EXPECT_EQ(raw.rows("SELECT reason FROM rejected_records ORDER BY reason"), reasons);
            EXPECT_EQ(raw.integer("SELECT cursor_seq FROM replication_partners"), cleaned ? 0 : 42);
        }
    }
}

// A file of the current schema made before field values were indexed to cover their reads by name gets
// that index once it is opened for writing, keeping every row; opened read-only, it stays as it is and
// reads the same values.
TEST_F(Migration, CurrentFileGetsTheCoveringFieldValuesIndex)
{
    const std::string path = folder.path("eng.kb");
    std::vector<std::string> currentIndexes;
    std::string documentId;
    {
        auto kb = CreateKb(path, owner);
        KbdDocument document;
        document.title = "Rechnung";
        // Two values in one field give rows that differ in position, so the comparison of rows
        // also covers the order of values.
        document.setField("Farben", "text", {"rot", "blau"});
        document.setField("Betrag", "number", {12});
        std::string error;
        ASSERT_TRUE(kb->createDocument(document, documentId, error)) << error;
    }
    const std::string kRows = "SELECT document_uuid, name_key, position, type, text_value, number_value "
                              "FROM field_values ORDER BY document_uuid, name_key, position";
    std::vector<std::string> rows;
    {
        // Only the index is exchanged; user_version stays at the current schema. No version step
        // is due, so the index has to come from the opening itself.
        RawDb raw(path);
        currentIndexes = FieldValuesIndexes(raw);
        rows = raw.rows(kRows);
        raw.exec("DROP INDEX field_values_name_document");
        raw.exec(kNarrowFieldValuesIndex);
    }
    const std::vector<std::string> narrowIndexes = {"field_values_document|document_uuid",
                                                    "field_values_name|name_key,text_value,number_value"};
    // Reads by the lower-case name keys, although the fields were set as "Farben" and "Betrag". If
    // anything but exactly this one document comes back, the list stays empty and the comparison
    // with the expected values fails without a null access.
    auto valuesRead = [&](KnowledgeBase& kb) {
        ViewValuesByDocument values;
        EXPECT_TRUE(kb.viewFieldValues({"farben", "betrag"}, values));
        std::vector<std::string> texts;
        const ViewFieldMap* fields = values.size() == 1 ? values.find(documentId) : nullptr;
        // Both branches yield a ViewFieldMap by value, and the range-for keeps that temporary
        // alive for the whole loop.
        for (const auto& [name, field] : fields ? *fields : ViewFieldMap()) {
            for (const std::string& value : field.values) {
                texts.push_back(name + "=" + value);
            }
        }
        return texts;
    };
    const std::vector<std::string> expected = {"betrag=12", "farben=rot", "farben=blau"};

    // A locked ID opens the file read-only. This must come before the writing opens below, which
    // would replace the narrow index.
    auto reader = OpenKb(path, Locked(owner));
    EXPECT_EQ(valuesRead(*reader), expected);
    reader.reset();
    {
        RawDb raw(path);
        EXPECT_EQ(FieldValuesIndexes(raw), narrowIndexes);
    }

    // The first opening exchanges the index; the second finds it in place and must change nothing.
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE("Öffnung " + std::to_string(open + 1));
        auto kb = OpenKb(path, owner);
        EXPECT_EQ(valuesRead(*kb), expected);
        kb.reset();
        RawDb raw(path);
        EXPECT_EQ(FieldValuesIndexes(raw), currentIndexes);
        EXPECT_EQ(raw.rows(kRows), rows);
        EXPECT_EQ(raw.integer("PRAGMA user_version"), 10000);
    }
}

TEST_F(Migration, StepFailingPartWayLeavesAFileThatResumes)
{
    const std::string path = folder.path("v1.kb");
    BuildOldFile(path, 1, owner);
    // A table in the way of the folder script makes the second step fail.
    RawDb(path).exec("CREATE TABLE folders (x TEXT)");
    std::string error;
    EXPECT_FALSE(KnowledgeBase::open(path, owner, error));
    EXPECT_EQ(error, "SQLite: table folders already exists");
    {
        RawDb raw(path);
        // The first step, from 1 to 2, was kept with its version number, while the failing second
        // step left the number alone. The next opening therefore resumes at 2.
        EXPECT_EQ(raw.integer("PRAGMA user_version"), 2);
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'document_categories'"), 0);
        // Nothing of the folder script may remain, or running it again would meet its own tables.
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'folder_revisions'"), 0);
        raw.exec("DROP TABLE folders");
    }
    // Succeeds only if the steps start from version 2: the first one has already replaced the
    // categories table and cannot find it again.
    ASSERT_TRUE(KnowledgeBase::open(path, owner, error)) << error;
    EXPECT_EQ(RawDb(path).integer("PRAGMA user_version"), 10000);
}

TEST_F(Migration, FailedMarkConversionKeepsTheOldMarks)
{
    const std::string path = folder.path("v4.kb");
    BuildOldFile(path, 4, owner);
    // The upgrade of version 4 rebuilds the document rows, so the trigger stops it in the middle
    // of its work without touching the marks themselves.
    RawDb(path).exec("CREATE TRIGGER stop BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'kaputt'); END;");
    std::string error;
    EXPECT_FALSE(KnowledgeBase::open(path, owner, error));
    EXPECT_NE(error.find("kaputt"), std::string::npos) << error;
    {
        RawDb raw(path);
        // Version number, missing log and both old mark tables together show that the step was
        // undone as a whole. Had the old marks been cleared before the failure and not restored,
        // the favourite and read state would be lost.
        EXPECT_EQ(raw.integer("PRAGMA user_version"), 4);
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'log'"), 0);
        EXPECT_EQ(raw.rows("SELECT document_uuid FROM local_state WHERE favorite = 1"),
                  std::vector<std::string>{kDoc1});
        EXPECT_EQ(raw.rows("SELECT document_uuid FROM read_marks"), std::vector<std::string>{kDoc2});
        raw.exec("DROP TRIGGER stop");
    }
    ASSERT_TRUE(KnowledgeBase::open(path, owner, error)) << error;
    RawDb raw(path);
    // The second attempt gives the same marks as an undisturbed upgrade of version 4: the
    // favourite of the first document and the second one read at kRev3.
    EXPECT_EQ(raw.rows("SELECT document_uuid FROM local_state WHERE favorite = 1"), std::vector<std::string>{kDoc1});
    EXPECT_EQ(raw.rows("SELECT document_uuid, revision_uuid FROM read_marks"),
              std::vector<std::string>{kDoc2 + "|" + kRev3});
}

} // namespace

// The unsigned history of an upgraded file (revisions and folder records from before signatures) must
// replicate: a new replica takes all of it, shows it as unsigned and the same documents and folders.
TEST_F(Migration, UpgradedHistoryReplicatesToANewReplica)
{
    const std::string path = folder.path("alt.kb");
    // Version 4 is the last one without signature columns, and it has both revisions and folder
    // records, so its whole history is unsigned.
    BuildOldFile(path, 4, owner);
    std::string error;
    std::unique_ptr<KnowledgeBase> old = KnowledgeBase::open(path, owner, error);
    ASSERT_TRUE(old) << error;
    // The new file gets the database UUID of the old one, which makes it a replica of the same
    // database, but a different ID opens it.
    std::unique_ptr<KnowledgeBase> replica =
        KnowledgeBase::create(folder.path("replik.kb"), "", MakeIdentity("Bert"), error, kDatabase);
    ASSERT_TRUE(replica) << error;

    const std::vector<KbLogEntry> log = old->logSince(0);
    std::vector<KbRecord> records;
    // Exported in log order and from the very beginning, as a replica that has nothing yet would
    // need them.
    for (const KbLogEntry& entry : log) {
        KbRecord rec;
        ASSERT_TRUE(old->exportRecord(entry.kind, entry.recordUuid, rec, error)) << error;
        records.push_back(rec);
    }
    ReplicationPartner partner;
    partner.replicaId = old->replicaUuid();
    partner.path = path;
    const KbBlobFetch noBlobs;
    KbImportStats stats;
    ASSERT_TRUE(replica->importRecords(partner, records, log.back(), noBlobs, stats, error)) << error;
    // Compared with an empty list rather than by size, so that a failure prints the reasons.
    EXPECT_EQ(stats.rejections, std::vector<std::string>{});
    EXPECT_EQ(stats.received, static_cast<std::int64_t>(log.size()));
    // One revision and one folder record are sampled. They must count as unsigned, which is a
    // state of its own and not a failed check.
    for (const auto& [kind, uuid] : {std::pair{"rev", kRev2}, std::pair{"frev", kFolderRev}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(replica->checkSignature(kind, uuid).status, KbSignatureStatus::Unsigned);
    }
    const std::string documents = "SELECT document_uuid, revision_uuid, title FROM documents ORDER BY document_uuid";
    const std::string folders = "SELECT folder_uuid, document_uuid FROM folder_documents ORDER BY folder_uuid";
    // Both files are closed before the raw connections compare their derived rows, which each side
    // built for itself.
    old.reset();
    replica.reset();
    RawDb original(path);
    RawDb copy(folder.path("replik.kb"));
    EXPECT_EQ(copy.rows(documents), original.rows(documents));
    EXPECT_EQ(copy.rows(folders), original.rows(folders));
    // Two empty lists would also be equal. Exactly one row shows that the first document's entry
    // arrived and that the removal of the second took effect.
    EXPECT_EQ(copy.rows(folders).size(), 1u);
}
