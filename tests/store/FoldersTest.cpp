// Folders: the signed folder records the user operations write, the name and move rules, and the
// deterministic rebuild of the tree from records that met from several replicas.

#include "DerivedFixture.h"

namespace {

class FoldersTest : public DerivedFixture
{
protected:
    std::string create(const std::string& name, const std::string& parent = {})
    {
        std::string uuid;
        std::string error;
        EXPECT_TRUE(kb->createFolder(name, parent, uuid, error)) << error;
        return uuid;
    }

    // A folder revision as it may arrive from another replica, and the tree rebuilt.
    void arrive(const std::string& folder, const std::string& parent, const std::string& name, bool deleted,
                const std::string& createdAt, std::string revision = {})
    {
        KbRecord rec;
        rec.kind = "frev";
        rec.uuid = revision.empty() ? Uuid::random().toString() : revision;
        rec.fields = {{"folder_uuid", folder},   {"name", name},
                      {"author", "Fremd"},       {"replica_uuid", Uuid::random().toString()},
                      {"created_at", createdAt}, {"deleted", deleted ? "1" : "0"}};
        if (!parent.empty()) {
            rec.fields["parent_folder"] = parent;
        }
        KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
            KnowledgeBaseTestAccess::storeRecord(*kb, rec);
            KnowledgeBaseTestAccess::rebuildFolders(*kb);
        });
    }

    // "name<parent name" per live folder, in list order.
    std::vector<std::string> tree()
    {
        std::map<std::string, std::string> names;
        const std::vector<KbFolder> all = kb->folders();
        for (const KbFolder& folder : all) {
            names[folder.folder_uuid] = folder.name;
        }
        std::vector<std::string> shown;
        for (const KbFolder& folder : all) {
            shown.push_back(folder.name + (folder.parent.empty() ? "" : "<" + names[folder.parent]));
        }
        return shown;
    }

    std::int64_t records(const char* table) { return count(std::string("SELECT COUNT(*) FROM ") + table); }

    std::string error;
};

TEST_F(FoldersTest, CreateRenameMoveAndDelete)
{
    const std::string work = create(" Arbeit\t");
    const std::string archive = create("archiv");
    const std::string offers = create("Angebote", work);
    EXPECT_EQ(tree(), (std::vector<std::string>{"Angebote<Arbeit", "Arbeit", "archiv"}));

    ASSERT_TRUE(kb->renameFolder(offers, "Offerten", error)) << error;
    ASSERT_TRUE(kb->moveFolder(offers, archive, error)) << error;
    EXPECT_EQ(tree(), (std::vector<std::string>{"Arbeit", "archiv", "Offerten<archiv"}));
    // Every change is one signed, logged folder revision.
    EXPECT_EQ(records("folder_revisions"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM log WHERE kind = 'frev'"), 5);
    EXPECT_EQ(kb->checkSignature("frev", rows("SELECT revision_uuid FROM folder_revisions LIMIT 1")[0]).status,
              KbSignatureStatus::Valid);

    ASSERT_TRUE(kb->moveFolder(offers, "", error)) << error;
    EXPECT_EQ(tree(), (std::vector<std::string>{"Arbeit", "archiv", "Offerten"}));
}

TEST_F(FoldersTest, NameRules)
{
    const std::string files = create("Akten");
    struct Case
    {
        std::string name;
        std::string message;
    };
    for (const Case& c :
         {Case{"", "Der Ordner braucht einen Namen"}, Case{" \t\r\n", "Der Ordner braucht einen Namen"},
          Case{"a/b", "Ein Ordnername darf kein \"/\" enthalten"}, Case{std::string(201, 'x'), "Ordnername zu lang"},
          Case{" akten ", "Einen Ordner \"akten\" gibt es hier schon"}}) {
        SCOPED_TRACE(c.name);
        std::string uuid;
        EXPECT_FALSE(kb->createFolder(c.name, "", uuid, error));
        EXPECT_EQ(error, c.message);
    }
    std::string uuid;
    EXPECT_FALSE(kb->createFolder("Neu", Uuid::random().toString(), uuid, error));
    EXPECT_EQ(error, "Übergeordneter Ordner fehlt");
    EXPECT_EQ(records("folder_revisions"), 1);

    // 200 bytes pass, the same name may stand under another parent, and a folder may change its case.
    create(std::string(200, 'x'));
    create("Akten", files);
    ASSERT_TRUE(kb->renameFolder(files, "akten", error)) << error;
    ASSERT_TRUE(kb->renameFolder(files, "akten", error)) << error;
    EXPECT_EQ(records("folder_revisions"), 4);
    EXPECT_FALSE(kb->renameFolder(Uuid::random().toString(), "x", error));
    EXPECT_EQ(error, "Ordner nicht gefunden");
}

TEST_F(FoldersTest, MoveRules)
{
    const std::string top = create("Oben");
    const std::string child = create("Mitte", top);
    const std::string grandchild = create("Unten", child);
    create("Mitte");
    const std::int64_t before = records("folder_revisions");

    EXPECT_FALSE(kb->moveFolder(top, grandchild, error));
    EXPECT_EQ(error, "Ein Ordner kann nicht in sich selbst oder einen seiner Unterordner");
    EXPECT_FALSE(kb->moveFolder(top, top, error));
    EXPECT_EQ(error, "Ein Ordner kann nicht in sich selbst oder einen seiner Unterordner");
    EXPECT_FALSE(kb->moveFolder(top, Uuid::random().toString(), error));
    EXPECT_EQ(error, "Zielordner nicht gefunden");
    EXPECT_FALSE(kb->moveFolder(Uuid::random().toString(), "", error));
    EXPECT_EQ(error, "Ordner nicht gefunden");
    EXPECT_FALSE(kb->moveFolder(child, "", error));
    EXPECT_EQ(error, "Einen Ordner \"Mitte\" gibt es hier schon");
    // To the parent it has already: nothing is written.
    EXPECT_TRUE(kb->moveFolder(child, top, error)) << error;
    EXPECT_EQ(records("folder_revisions"), before);
}

TEST_F(FoldersTest, DeleteTakesSubfoldersBreadthFirst)
{
    const std::string top = create("Oben");
    const std::string child = create("Mitte", top);
    const std::string grandchild = create("Unten", child);
    const std::string document = put(MakeDoc("Abgelegt"));
    ASSERT_TRUE(kb->addToFolder(grandchild, document, error)) << error;

    ASSERT_TRUE(kb->deleteFolder(top, error)) << error;
    EXPECT_EQ(rows("SELECT folder_uuid FROM folder_revisions WHERE deleted = 1 ORDER BY rowid"),
              (std::vector<std::string>{top, child, grandchild}));
    EXPECT_TRUE(kb->folders().empty());
    EXPECT_TRUE(kb->foldersOf(document).empty());
    // The filing record stays; it only stops counting.
    EXPECT_EQ(records("folder_entries"), 1);
    EXPECT_FALSE(kb->deleteFolder(top, error));
    EXPECT_EQ(error, "Ordner nicht gefunden");
}

TEST_F(FoldersTest, FilingAndUnfiling)
{
    const std::string a = create("A");
    const std::string b = create("b");
    const std::string document = put(MakeDoc("Brief"));
    ASSERT_TRUE(kb->addToFolder(b, document, error)) << error;
    ASSERT_TRUE(kb->addToFolder(a, document, error)) << error;
    ASSERT_TRUE(kb->addToFolder(a, document, error)) << error;
    EXPECT_EQ(records("folder_entries"), 2);
    EXPECT_EQ(kb->foldersOf(document), (std::vector<std::string>{a, b}));

    const std::string unknown = Uuid::random().toString();
    EXPECT_FALSE(kb->addToFolder(a, unknown, error));
    EXPECT_EQ(error, "Dokument nicht gefunden: " + unknown);
    EXPECT_FALSE(kb->addToFolder(unknown, document, error));
    EXPECT_EQ(error, "Ordner nicht gefunden");

    // Filed a second time by another replica: unfiling removes both entries.
    RawDb(path).exec("INSERT INTO folder_entries (entry_uuid, folder_uuid, document_uuid, author, replica_uuid, "
                     "created_at) VALUES ('" +
                     Uuid::random().toString() + "', '" + a + "', '" + document +
                     "', 'Fremd', 'r', '2024-01-01T00:00:00.000Z')");
    ASSERT_TRUE(kb->removeFromFolder(a, document, error)) << error;
    EXPECT_EQ(records("folder_entry_removals"), 2);
    EXPECT_EQ(kb->foldersOf(document), std::vector<std::string>{b});
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::rebuildFolders(*kb); });
    EXPECT_EQ(kb->foldersOf(document), std::vector<std::string>{b});
}

TEST_F(FoldersTest, ChangesWrittenTogetherAreOneCommit)
{
    const std::string document = Uuid::random().toString();
    const std::string written = "SELECT COUNT(*) FROM log WHERE kind IN ('rev', 'frev', 'fent')";
    const std::int64_t logBefore = count("SELECT COUNT(*) FROM log");
    const std::int64_t writtenBefore = count(written);
    std::string folder;
    ASSERT_TRUE(kb->writeTogether(
        [&] {
            std::string stepError;
            EXPECT_TRUE(kb->createDocumentWithId(document, MakeDoc("Brief"), "2024-03-01T10:00:00.000Z", stepError))
                << stepError;
            folder = create("Post");
            // A step that fails undoes itself alone; the group goes on.
            std::string ignored;
            EXPECT_FALSE(kb->createFolder("post", "", ignored, stepError));
            EXPECT_EQ(stepError, "Einen Ordner \"post\" gibt es hier schon");
            EXPECT_TRUE(kb->addToFolder(folder, document, stepError)) << stepError;
            // Another connection sees nothing before the group commits.
            EXPECT_EQ(count("SELECT COUNT(*) FROM log"), logBefore);
        },
        error))
        << error;
    EXPECT_EQ(tree(), std::vector<std::string>{"Post"});
    EXPECT_EQ(kb->foldersOf(document), std::vector<std::string>{folder});
    EXPECT_EQ(count(written) - writtenBefore, 3);

    // An exception out of the group undoes all of it.
    EXPECT_FALSE(kb->writeTogether(
        [&] {
            create("Weg");
            throw std::runtime_error("abgebrochen");
        },
        error));
    EXPECT_EQ(error, "abgebrochen");
    EXPECT_EQ(tree(), std::vector<std::string>{"Post"});
}

// Without a savepoint per step, a failed step may have written part of itself: the whole group goes,
// with that step's reason, even when the group goes on and ends as if nothing had happened.
TEST_F(FoldersTest, AFailedStepUndoesAllOrNothing)
{
    const std::string logBefore = std::to_string(count("SELECT COUNT(*) FROM log"));
    const std::string document = Uuid::random().toString();
    EXPECT_FALSE(kb->writeAllOrNothing(
        [&] {
            std::string stepError;
            EXPECT_TRUE(kb->createDocumentWithId(document, MakeDoc("Brief"), "2024-03-01T10:00:00.000Z", stepError))
                << stepError;
            create("Post");
            std::string ignored;
            EXPECT_FALSE(kb->createFolder("post", "", ignored, stepError));
            create("Danach");
        },
        error));
    EXPECT_EQ(error, "Einen Ordner \"post\" gibt es hier schon");
    EXPECT_EQ(std::to_string(count("SELECT COUNT(*) FROM log")), logBefore);
    EXPECT_TRUE(tree().empty());

    // The steps of a group that fails nowhere are one commit, and the next group starts clean.
    ASSERT_TRUE(kb->writeAllOrNothing(
        [&] {
            std::string stepError;
            EXPECT_TRUE(kb->createDocumentWithId(document, MakeDoc("Brief"), "2024-03-01T10:00:00.000Z", stepError))
                << stepError;
            create("Post");
        },
        error))
        << error;
    EXPECT_EQ(tree(), std::vector<std::string>{"Post"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 1);
}

TEST_F(FoldersTest, LockedIdWritesNothing)
{
    const std::string folderUuid = create("Da");
    kb.reset();
    kb = OpenKb(path, Locked(owner));
    std::string uuid;
    EXPECT_FALSE(kb->createFolder("Neu", "", uuid, error));
    EXPECT_EQ(error, "Nur lesbar: die ID ist gesperrt");
    EXPECT_FALSE(kb->renameFolder(folderUuid, "Anders", error));
    EXPECT_EQ(error, "Nur lesbar: die ID ist gesperrt");
    EXPECT_EQ(records("folder_revisions"), 1);
    EXPECT_EQ(tree(), std::vector<std::string>{"Da"});
}

// Renames from two replicas: the later revision names the folder, with equal times the greater
// revision UUID.
TEST_F(FoldersTest, LatestRevisionWinsTiesByUuid)
{
    const std::string folderUuid = Uuid::random().toString();
    arrive(folderUuid, "", "Erst", false, "2024-01-01T00:00:00.000Z");
    arrive(folderUuid, "", "Später", false, "2024-01-02T00:00:00.000Z");
    arrive(folderUuid, "", "Früher", false, "2024-01-01T12:00:00.000Z");
    EXPECT_EQ(tree(), std::vector<std::string>{"Später"});

    const std::string low = "00000000-0000-4000-8000-000000000000";
    const std::string high = "ffffffff-ffff-4fff-bfff-ffffffffffff";
    arrive(folderUuid, "", "Hoch", false, "2024-01-03T00:00:00.000Z", high);
    arrive(folderUuid, "", "Tief", false, "2024-01-03T00:00:00.000Z", low);
    EXPECT_EQ(tree(), std::vector<std::string>{"Hoch"});

    // A later deletion removes it; a still later revision brings it back.
    arrive(folderUuid, "", "Hoch", true, "2024-01-04T00:00:00.000Z");
    EXPECT_TRUE(tree().empty());
    arrive(folderUuid, "", "Zurück", false, "2024-01-05T00:00:00.000Z");
    EXPECT_EQ(tree(), std::vector<std::string>{"Zurück"});
    // A new local revision comes after every arrived one, even one from a clock running ahead, and
    // after one written in the same millisecond.
    arrive(folderUuid, "", "Zukunft", false, "2999-01-01T00:00:00.000Z");
    ASSERT_TRUE(kb->renameFolder(folderUuid, "Lokal", error)) << error;
    ASSERT_TRUE(kb->renameFolder(folderUuid, "Lokal 2", error)) << error;
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::rebuildFolders(*kb); });
    EXPECT_EQ(tree(), std::vector<std::string>{"Lokal 2"});
    EXPECT_EQ(rows("SELECT created_at FROM folder_revisions WHERE name LIKE 'Lokal%' ORDER BY created_at"),
              (std::vector<std::string>{"2999-01-01T00:00:00.001Z", "2999-01-01T00:00:00.002Z"}));
}

TEST_F(FoldersTest, OrphansGoToTheTop)
{
    const std::string parent = Uuid::random().toString();
    const std::string child = Uuid::random().toString();
    arrive(parent, "", "Eltern", false, "2024-01-01T00:00:00.000Z");
    arrive(child, parent, "Kind", false, "2024-01-01T00:00:00.000Z");
    arrive(parent, "", "Eltern", true, "2024-01-02T00:00:00.000Z");
    EXPECT_EQ(tree(), std::vector<std::string>{"Kind"});
    arrive(Uuid::random().toString(), Uuid::random().toString(), "Ohne Eltern", false, "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(tree(), (std::vector<std::string>{"Kind", "Ohne Eltern"}));
}

// Replica A moves X under Y while replica B moves Y under X: the member of the cycle changed last
// goes to the top level, the other stays under it, on every replica alike.
TEST_F(FoldersTest, CyclesAreCutAtTheNewestMember)
{
    const std::string x = Uuid::random().toString();
    const std::string y = Uuid::random().toString();
    arrive(x, y, "X", false, "2024-01-01T00:00:00.000Z");
    arrive(y, x, "Y", false, "2024-01-02T00:00:00.000Z");
    EXPECT_EQ(tree(), (std::vector<std::string>{"X<Y", "Y"}));

    // A ring of three with a tail hanging off it.
    const std::string a = Uuid::random().toString();
    const std::string b = Uuid::random().toString();
    const std::string c = Uuid::random().toString();
    arrive(a, c, "A", false, "2024-02-03T00:00:00.000Z");
    arrive(b, a, "B", false, "2024-02-01T00:00:00.000Z");
    arrive(c, b, "C", false, "2024-02-02T00:00:00.000Z");
    arrive(Uuid::random().toString(), b, "Ast", false, "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(tree(), (std::vector<std::string>{"A", "Ast<B", "B<A", "C<B", "X<Y", "Y"}));
    const std::vector<std::string> first = rows("SELECT * FROM folders ORDER BY folder_uuid");
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::rebuildFolders(*kb); });
    EXPECT_EQ(rows("SELECT * FROM folders ORDER BY folder_uuid"), first);
}

} // namespace
