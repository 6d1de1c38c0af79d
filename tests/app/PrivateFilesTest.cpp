// What a run of the windowed program leaves on disk is its user's alone, whatever the umask it was
// started with: settings, ID, log, a new base and the files beside it. A base whose rows were crafted
// to overflow the stack opens all the same, and the window with it.
#include "HeadlessModeFixture.h"
#include "TovixRun.h"

#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs the windowed program on SDL's offscreen driver under a known umask. Environment and umask
// belong to the whole process and are inherited by the program it starts, so TearDown has to put
// them back for later tests.
class PrivateFiles : public LoggedRunFixture
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("WINEUSERNAME", "tovix-test", 1);
        // With 022 a plainly created file would get 0644 and a folder 0755. The modes 0600 and
        // 0700 expected below can thus only come from the program's own doing.
        previousMask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(previousMask);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WINEUSERNAME");
    }

    // umask() hands out the old mask only while setting a new one, so it is kept here from SetUp
    // to TearDown.
    mode_t previousMask = 0;
};

TEST_F(PrivateFiles, EveryFileAndFolderOfAFirstRunIsTheUsersAlone)
{
    // The screenplay makes a new base through the dialog. The typed name decides both the later
    // window title and the file name Hafenrunde.kb looked for at the end.
    const std::string play = folder.write("neu.demo", "window \"Tovix – Quelmora\"\n"
                                                      "move_to database\n"
                                                      "click\n"
                                                      "move_to database_new 0.05\n"
                                                      "click\n"
                                                      "wait_window \"Neue Datenbank\" 60\n"
                                                      "window \"Neue Datenbank\"\n"
                                                      "set input \"\"\n"
                                                      "move_to input\n"
                                                      "click\n"
                                                      "type \"Hafenrunde\"\n"
                                                      "move_to ok\n"
                                                      "click\n"
                                                      "wait_window_closed \"Neue Datenbank\" 60\n"
                                                      "window \"Hafenrunde – Tovix\"\n"
                                                      "finish\n");
    ASSERT_EQ(runLogged({"--demo", play, "--settings", folder.path("tovix.ini")}), 0) << describe();
    // These come from the test and its harness, so their modes say nothing about the program.
    const std::set<std::string> madeByTheTest = {"neu.demo", "stdout.txt", "stderr.txt"};
    std::set<std::string> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (madeByTheTest.count(name) != 0) {
            continue;
        }
        seen.insert(name);
        const unsigned mode = unsigned(entry.status().permissions()) & 0777;
        EXPECT_EQ(mode, entry.is_directory() ? 0700u : 0600u) << name;
    }
    // Guards the loop above, which would also pass if the walk had met no files at all.
    for (const char* expected : {"tovix.ini", "default.id", "log.txt", "Hafenrunde.kb"}) {
        EXPECT_EQ(seen.count(expected), 1u) << expected;
    }
}

TEST_F(PrivateFiles, ABaseWithATagPathNestedAMillionDeepOpensWithTheWindow)
{
    Identity owner;
    std::string error;
    ASSERT_TRUE(Identity::create("Erika", owner, error)) << error;
    // The program finds this ID beside its settings file and so opens the base as the same owner
    // who created it.
    ASSERT_TRUE(owner.writeFile(folder.path("default.id"), error)) << error;
    std::string uuid;
    {
        // The inner block closes the knowledge base before the file is opened again through plain
        // SQLite.
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(folder.path("notizen.kb"), "Notizen", owner, error);
        ASSERT_TRUE(kb) << error;
        KbdDocument document;
        document.title = "Akte";
        document.tags = {{"Arbeit"}};
        ASSERT_TRUE(kb->createDocument(document, uuid, error)) << error;
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(folder.path("notizen.kb").c_str(), &raw), SQLITE_OK);
    // SQLite's printf repeats the character as often as the precision says: a million "[" and a
    // million "]" give a balanced array of 2,000,000 characters. A parser that recurses once per
    // level would run out of stack on it.
    const std::string sql = "INSERT INTO document_tags VALUES ('" + uuid +
                            "', printf('%.*c', 1000000, '[') || printf('%.*c', 1000000, ']'))";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    const std::string play = folder.write("offen.demo", "window \"Notizen – Tovix\"\nfinish\n");
    ASSERT_EQ(runLogged({"notizen.kb", "--demo", play, "--settings", folder.path("tovix.ini")}), 0) << describe();
    // Exit code 0 shows that the program survived; this line shows that it met the crafted row and
    // skipped it.
    EXPECT_FALSE(linesStartingWith("Beschädigte Tag-Zeile übergangen: [[[[").empty()) << describe();
}

} // namespace
