// The database directory: which files a scan lists and offers, the messages for unreadable files and
// duplicates, the folder from the settings, whether a file lies in the folder, the list form of the
// grant and partner settings and the file name of a new database.

#include <filesystem>

#include "StoreTestSupport.h"
#include "core/DatabaseKeyCache.h"
#include "core/IniFile.h"
#include "store/KbDirectory.h"

namespace fs = std::filesystem;

namespace {

// Keeps the last path component of each entry and the order of the input, so the expectations hold
// wherever the scratch folder lies and still check the order the scan returns.
std::vector<std::string> FileNames(const std::vector<KbFileInfo>& files)
{
    std::vector<std::string> names;
    for (const KbFileInfo& info : files) {
        names.push_back(fs::path(info.path).filename().string());
    }
    return names;
}

// The fixture names the folder without creating it: a test calls fs::create_directories(dir)
// before it puts a file there with makeDatabase or copy.
class DirectoryTest : public ::testing::Test
{
protected:
    // A new database in the folder, closed again; with `offered` it is offered to other computers.
    void makeDatabase(const std::string& file, bool offered)
    {
        // The database closes when kb goes out of scope at the end of this method, so copy and
        // RawDb afterwards work on a closed file.
        std::unique_ptr<KnowledgeBase> kb = CreateKb(path(file), owner);
        std::string error;
        // A failed ASSERT in a helper leaves just the helper; the test itself runs on and then
        // fails at its own expectations.
        ASSERT_TRUE(kb->setNetReplication(offered, error)) << error;
    }
    // A byte copy of a closed database: the same database and replica.
    void copy(const std::string& from, const std::string& to) { fs::copy_file(path(from), path(to)); }
    // Writes the setting with SQL into one file, without opening a KnowledgeBase on it. After
    // copy("a.kb", "b.kb") this makes b.kb differ from a.kb in being offered while both keep the
    // same database UUID.
    void setOffered(const std::string& file)
    {
        RawDb(path(file)).exec("INSERT OR REPLACE INTO local_settings (key, value) VALUES ('net_replication', '1')");
    }
    std::string path(const std::string& file) const { return (fs::path(dir) / file).string(); }

    // Must stay declared before dir: members are initialised in declaration order, and dir is
    // built from scratch.path().
    ScratchFolder scratch;
    // The folder name is not ASCII, as a user's folder often is not.
    std::string dir = scratch.path("Datenbänke – Übersicht");
    Identity owner = MakeIdentity("Erika");
};

TEST_F(DirectoryTest, ScanListsOffersAndReports)
{
    ASSERT_TRUE(fs::create_directories(dir));
    makeDatabase("a.kb", false);
    copy("a.kb", "b.kb"); // same database, offered only in b
    setOffered("b.kb");
    makeDatabase("c.kb", true);
    copy("c.kb", "d.kb"); // same database, both offered: d is the duplicate
    makeDatabase("archive.old.kb", false);
    // Neither name counts as a database file: one has its extension in capitals, the other is
    // nothing but the extension. Both are whole databases, yet they appear in neither the lists
    // nor the messages below.
    copy("c.kb", "Akten.KB");
    copy("c.kb", ".kb");
    // A folder whose name ends in .kb is passed over without a message.
    fs::create_directory(path("x.kb"));
    scratch.write("Datenbänke – Übersicht/notiz.txt", "keine Datenbank");
    scratch.write("Datenbänke – Übersicht/kaputt.kb", "kaputt");
    // A working SQLite file with a foreign table, beside kaputt.kb, which is plain text. Both end
    // in the same message.
    RawDb(path("fremd.kb")).exec("CREATE TABLE t (x)");
    // A link into another folder is followed; one whose target is gone is no file and stops nothing.
    CreateKb(scratch.path("woanders.kb"), owner);
    // The scan lists this entry under the name of the link, link.kb, not under that of its target.
    fs::create_symlink(scratch.path("woanders.kb"), path("link.kb"));
    fs::create_symlink(scratch.path("weg.kb"), path("tot.kb"));

    const KbDirectory found = KbDirectory::scan(dir);

    // Being a duplicate does not remove a file from this list: d.kb stands here and is missing
    // from the offered ones alone.
    EXPECT_EQ(FileNames(found.files),
              (std::vector<std::string>{"a.kb", "archive.old.kb", "b.kb", "c.kb", "d.kb", "link.kb"}));
    // Files that are not offered do not count when duplicates are looked for. So b.kb is offered
    // although a.kb holds the same database and comes first, while d.kb gives way to c.kb.
    EXPECT_EQ(FileNames(found.offered), (std::vector<std::string>{"b.kb", "c.kb"}));
    // The duplicate is named by its file name alone, the unreadable files by their whole path.
    EXPECT_EQ(found.messages, (std::vector<std::string>{
                                  "Datenbank doppelt im Verzeichnis, nur die erste wird angeboten: d.kb",
                                  "keine Tovix-Knowledge-Base: " + path("fremd.kb"),
                                  "keine Tovix-Knowledge-Base: " + path("kaputt.kb"),
                              }));
    EXPECT_EQ(found.files.front().path, path("a.kb"));
    // Index 2 is b.kb, the byte copy of a.kb; the shared UUID is what marks two files as the same
    // database.
    EXPECT_EQ(found.files.front().databaseUuid, found.files[2].databaseUuid);
}

TEST_F(DirectoryTest, EncryptedFileNeedsACachedKey)
{
    ASSERT_TRUE(fs::create_directories(dir));
    const Identity protectedId = MakeIdentity("Bert", true);
    std::string error;
    ASSERT_TRUE(KnowledgeBase::create(path("geheim.kb"), "Geheim", protectedId, error, {}, true)) << error;

    KbDirectory found = KbDirectory::scan(dir);
    // ASSERT instead of EXPECT, because front() on an empty vector is undefined.
    ASSERT_EQ(found.files.size(), 1u);
    EXPECT_TRUE(found.files.front().encrypted);

    // Nothing but the key cache changes between the two scans; the file stays as it is. The
    // different result therefore comes from the missing key.
    DatabaseKeyCache::wipe();
    found = KbDirectory::scan(dir);
    EXPECT_TRUE(found.files.empty());
    EXPECT_EQ(found.messages, (std::vector<std::string>{"Verschlüsselte Datenbank: zum Öffnen die ID entsperren: " +
                                                        path("geheim.kb")}));
}

TEST_F(DirectoryTest, FoldersWithoutDatabasesGiveEmptyResults)
{
    ASSERT_TRUE(fs::create_directories(dir));
    // An empty folder, a missing one, an empty name and a name with a byte that cannot occur in
    // UTF-8. None of them may throw or leave a message.
    for (const std::string& folder : {dir, scratch.path("fehlt"), std::string(), std::string("ordner\xff")}) {
        SCOPED_TRACE(folder);
        const KbDirectory found = KbDirectory::scan(folder);
        EXPECT_TRUE(found.files.empty());
        EXPECT_TRUE(found.offered.empty());
        EXPECT_TRUE(found.messages.empty());
    }
}

TEST(DirectoryFolder, ResolvedFromTheSettingsFile)
{
    struct Case
    {
        const char* setting;
        const char* folder;
    };
    // A relative setting counts from the folder of the settings file, not from the working
    // directory, and the result is normalised: "../kb/" beside /daten/tovix/tovix.ini gives
    // /daten/kb, without the closing slash. An absolute setting stands as it is.
    for (const Case& c : {Case{"", "/daten/tovix"}, Case{".", "/daten/tovix"}, Case{"kb", "/daten/tovix/kb"},
                          Case{"../kb/", "/daten/kb"}, Case{"/srv/kb", "/srv/kb"}}) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(KbDirectory::resolveFolder("/daten/tovix/tovix.ini", c.setting), c.folder);
    }
}

TEST(DirectoryFolder, ContainsOnlyFilesDirectlyInside)
{
    ScratchFolder scratch;
    const std::string dir = scratch.path("Ordner ä");
    fs::create_directories(fs::path(dir) / "unter");
    struct Case
    {
        std::string folder;
        std::string file;
        bool inside;
    };
    // Paths are compared in normalised form, so a closing slash, "." and ".." make no difference,
    // and the folder need not exist. A file one level deeper is not inside. An empty folder, an
    // empty file or an invalid byte gives false instead of an exception.
    for (const Case& c : {
             Case{dir, dir + "/x.kb", true},
             Case{dir + "/", dir + "/x.kb", true},
             Case{dir, dir + "/../Ordner ä/x.kb", true},
             Case{dir, dir + "/unter/x.kb", false},
             Case{dir, scratch.path("x.kb"), false},
             Case{"/nicht/da", "/nicht/da/./x.kb", true},
             Case{"", dir + "/x.kb", false},
             Case{dir, "", false},
             Case{dir, "\xff/x.kb", false},
         }) {
        SCOPED_TRACE(c.folder + " | " + c.file);
        EXPECT_EQ(KbDirectory::contains(c.folder, c.file), c.inside);
    }
}

TEST(SettingsList, SplitAndJoin)
{
    struct Case
    {
        const char* value;
        std::vector<std::string> items;
        const char* joined;
    };
    // Items are found by position, so empty ones are kept: "id;alt;;z" has four items, and a
    // closing semicolon adds an empty last one. An empty value is one empty item, not none.
    // Joining puts "; " between items whatever spacing was read.
    for (const Case& c : {
             Case{"", {""}, ""},
             Case{"a;b", {"a", "b"}, "a; b"},
             Case{" a ;\tb\t; ", {"a", "b", ""}, "a; b; "},
             Case{"id;alt;;z", {"id", "alt", "", "z"}, "id; alt; ; z"},
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SplitSettingsList(c.value), c.items);
        EXPECT_EQ(JoinSettingsList(c.items), c.joined);
    }
}

TEST(SettingsList, PeerRenamedInGrantsAndPartners)
{
    IniFile settings;
    // In the grants the key is the peer and the first item its name; in the partners the peer is
    // the first item and its name the second.
    settings.parse("[NetGrants]\n"
                   "peer=alt; x\n"
                   "leer= \t\n"
                   "[NetPartners]\n"
                   "p1=peer;alt;;z\n"
                   "p2=peer;neu\n"
                   "p3=peer\n"
                   "p4=anderer;alt\n");
    std::string oldName;
    EXPECT_TRUE(RenamePeerInSettings(settings, "peer", "neu", oldName));
    EXPECT_EQ(oldName, "alt");
    EXPECT_EQ(settings.get("NetGrants", "peer"), "neu; x");
    // A changed entry is split and joined again, which gives it the "; " spacing and keeps its
    // empty third item. Entries that need no change, such as p2, keep their text character by
    // character.
    EXPECT_EQ(settings.get("NetPartners", "p1"), "peer; neu; ; z");
    EXPECT_EQ(settings.get("NetPartners", "p2"), "peer;neu");
    EXPECT_EQ(settings.get("NetPartners", "p3"), "peer");
    EXPECT_EQ(settings.get("NetPartners", "p4"), "anderer;alt");

    // Repeating the call finds nothing to change: it returns false and also clears oldName, which
    // still held "alt".
    EXPECT_FALSE(RenamePeerInSettings(settings, "peer", "neu", oldName));
    EXPECT_EQ(oldName, "");
    // A blank grant is no grant; a partner entry alone still gets the new name.
    EXPECT_FALSE(RenamePeerInSettings(settings, "leer", "neu", oldName));
    EXPECT_EQ(settings.get("NetGrants", "leer"), "");
    EXPECT_TRUE(RenamePeerInSettings(settings, "anderer", "Neu", oldName));
    EXPECT_EQ(oldName, "alt");
    EXPECT_FALSE(RenamePeerInSettings(settings, "", "neu", oldName));
    EXPECT_FALSE(RenamePeerInSettings(settings, "peer", "", oldName));
}

TEST(NewDatabaseFile, NameMadeSafeAndFree)
{
    ScratchFolder scratch;
    const std::string dir = scratch.path();
    scratch.write("Projekt_ A_B.kb", "");
    // A link without a target still occupies its name. A check that follows links would take
    // Weg.kb as free.
    fs::create_symlink(scratch.path("nirgends"), scratch.path("Weg.kb"));
    struct Case
    {
        const char* name;
        const char* file;
    };
    // Each forbidden character becomes one underscore, so the eight after "Akten" give eight.
    // Blanks in front and blanks and dots at the end are dropped, and a name with nothing left
    // becomes "Datenbank". The number is added when the cleaned name is taken: "Projekt: A/B. "
    // turns into "Projekt_ A_B", which exists, hence " 2".
    for (const Case& c : {
             Case{"Projekt: A/B. ", "Projekt_ A_B 2.kb"},
             Case{"  . .", "Datenbank.kb"},
             Case{"", "Datenbank.kb"},
             Case{"  Akten\t*?\"<>|\\", "Akten________.kb"},
             Case{"Ärger – groß", "Ärger – groß.kb"},
             Case{"Weg", "Weg 2.kb"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewDatabasePath(dir, c.name), dir + "/" + c.file);
    }
    // With the second name taken as well, the count goes on to 3.
    scratch.write("Projekt_ A_B 2.kb", "");
    EXPECT_EQ(NewDatabasePath(dir, "Projekt: A/B."), dir + "/Projekt_ A_B 3.kb");
}

} // namespace
