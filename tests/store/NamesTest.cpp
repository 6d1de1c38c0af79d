// The database name: its rule, signed name records shared by all replicas with the newest winning,
// and renames that write nothing when the name is already recorded.

#include "StoreTestSupport.h"
#include "core/Uuid.h"

namespace {

// The return value and the message must agree: a name passes exactly when the error stays empty.
// Blanks alone count as missing, while blanks around a real name are accepted.
TEST(DatabaseName, Rule)
{
    struct Case
    {
        std::string name;
        const char* error;
    };
    for (const Case& c : {Case{"", "Name fehlt"}, Case{" \t", "Name fehlt"}, Case{"a\nb", "Name mit Zeilenumbruch"},
                          Case{"a\r", "Name mit Zeilenumbruch"}, Case{std::string(201, 'x'), "Name zu lang"},
                          Case{[] {
                                   // The limit counts bytes, not characters: 101 umlauts of two
                                   // UTF-8 bytes each make 202 and fail, while 200 plain letters
                                   // still pass.
                                   std::string umlauts;
                                   for (int i = 0; i < 101; ++i) {
                                       umlauts += "ä";
                                   }
                                   return umlauts;
                               }(),
                               "Name zu lang"},
                          Case{std::string(200, 'x'), ""}, Case{" Akten ", ""}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(KnowledgeBase::checkName(c.name, error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
    }
}

class Names : public ::testing::Test
{
protected:
    // Reads through a connection of its own, so it counts what is in the file, not what `kb` holds
    // in memory.
    std::int64_t nameRecords() { return RawDb(folder.path("n.kb")).integer("SELECT COUNT(*) FROM kb_names"); }

    // Declared before `kb`, which needs the folder and `owner` to be created and is destroyed
    // before them.
    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(folder.path("n.kb"), owner, "Akten");
};

TEST_F(Names, RenameWritesARecordOnlyForANewName)
{
    std::string error;
    // Creating the database already recorded "Akten", so the count stays at 1.
    EXPECT_TRUE(kb->rename("Akten", error)) << error;
    EXPECT_EQ(nameRecords(), 1);
    EXPECT_TRUE(kb->rename("Archiv", error)) << error;
    EXPECT_EQ(nameRecords(), 2);
    EXPECT_EQ(kb->name(), "Archiv");
    EXPECT_EQ(RawDb(folder.path("n.kb")).text("SELECT value FROM metadata WHERE key = 'name'"), "Archiv");
    EXPECT_FALSE(kb->rename("a\nb", error));
    EXPECT_EQ(error, "Name mit Zeilenumbruch");
    EXPECT_EQ(nameRecords(), 2);

    // A name that so far lives only in the metadata gets its record.
    RawDb(folder.path("n.kb")).exec("DELETE FROM kb_names");
    // The name is unchanged, yet the count goes from 0 to 1: a missing record is enough to write
    // one.
    EXPECT_TRUE(kb->rename("Archiv", error)) << error;
    EXPECT_EQ(nameRecords(), 1);
}

TEST_F(Names, NewestRecordWinsAndAnOlderOneChangesNothing)
{
    RawDb raw(folder.path("n.kb"));
    raw.exec("INSERT INTO kb_names VALUES ('" + Uuid::random().toString() +
             "', 'Uralt', 'i', 'r', '2000-01-01T00:00:00.000Z', x'00')");
    // The row went in behind the open object's back; reopening makes the name be read from the
    // file again.
    kb = OpenKb(folder.path("n.kb"), owner);
    EXPECT_EQ(kb->name(), "Akten");
    raw.exec("INSERT INTO kb_names VALUES ('" + Uuid::random().toString() +
             "', 'Neuer', 'i', 'r', '2999-01-01T00:00:00.000Z', x'00')");
    kb = OpenKb(folder.path("n.kb"), owner);
    EXPECT_EQ(kb->name(), "Neuer");
}

TEST_F(Names, RenameWithoutUnlockedIdWritesNothing)
{
    kb = OpenKb(folder.path("n.kb"), Locked(owner));
    std::string error;
    // "Neu" keeps the name rule, so only the locked ID can refuse it.
    EXPECT_FALSE(kb->rename("Neu", error));
    EXPECT_EQ(error, "Nur lesbar: die ID ist gesperrt");
    EXPECT_EQ(kb->name(), "Akten");
    EXPECT_EQ(nameRecords(), 1);
}

} // namespace
