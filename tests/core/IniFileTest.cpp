// The settings store: what a load and save keeps, where set puts new lines, what it refuses, and the
// two path helpers relative to the settings file's folder.
#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/TextHelpers.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

TEST(IniFile, LoadSaveKeepsEveryLine)
{
    ScratchFolder folder;
    const std::string file = folder.write("tovix.ini", "\xEF\xBB\xBF; Kommentar\r\n"
                                                       "[Network]\r\n"
                                                       "  Port = auto\r\n"
                                                       "# noch einer\r\n"
                                                       "\r\n"
                                                       "Unbekannt=x=y\r\n"
                                                       "nur text\r\n"
                                                       "[KnowledgeBase]\n"
                                                       "Folder=.");
    IniFile ini;
    ASSERT_TRUE(ini.load(file));
    EXPECT_EQ(ini.get("Network", "Port", ""), "auto");
    EXPECT_EQ(ini.get("Network", "Unbekannt", ""), "x=y");
    EXPECT_EQ(ini.get("KnowledgeBase", "Folder", ""), ".");
    std::string error;
    ASSERT_TRUE(ini.save(file, error)) << error;
    EXPECT_EQ(folder.read("tovix.ini"), "; Kommentar\n[Network]\n  Port = auto\n# noch einer\n\nUnbekannt=x=y\n"
                                        "nur text\n[KnowledgeBase]\nFolder=.\n");
    EXPECT_FALSE(PathExists(file + ".neu"));
}

TEST(IniFile, LineKinds)
{
    IniFile ini;
    ini.parse("vorher=1\n[ A b ]\n=x\n[offen=1]x\n;k=v\n[leer]\n");
    const auto& e = ini.entries();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].section, "");
    EXPECT_EQ(e[0].key, "vorher");
    EXPECT_TRUE(e[1].isSection);
    EXPECT_EQ(e[1].section, "A b");
    EXPECT_EQ(e[2].key, ""); // "=x" behaves as a comment
    EXPECT_EQ(e[3].key, "[offen");
    EXPECT_EQ(e[3].value, "1]x");
    EXPECT_EQ(e[4].key, "");
    EXPECT_EQ(ini.get("A b", "[offen", ""), "1]x");
    EXPECT_EQ(ini.section("leer").size(), 0u);
}

TEST(IniFile, MissingFileIsEmptyButAFolderIsNot)
{
    ScratchFolder folder;
    IniFile ini;
    ini.parse("a=b\n");
    EXPECT_TRUE(ini.load(folder.path("fehlt.ini")));
    EXPECT_TRUE(ini.entries().empty());
    EXPECT_FALSE(ini.load(folder.path()));
}

TEST(IniFile, SetPlacesLines)
{
    struct Case
    {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        {"rewrites without blanks", "[Network]\nPort = auto\n", "Network", "Port", "[Network]\nPort=7778\n"},
        {"after last non-blank of the section", "[Network]\nPort=auto\n\n[Window]\nA=1\n", "Network", "Listen",
         "[Network]\nPort=auto\nListen=7778\n\n[Window]\nA=1\n"},
        {"after the later of two sections", "[Network]\nPort=1\n\n[X]\n\n[Network]\n; c\n\n", "Network", "Neu",
         "[Network]\nPort=1\n\n[X]\n\n[Network]\n; c\nNeu=7778\n\n"},
        {"new section after comment", "; nur Kommentar", "Neu", "K", "; nur Kommentar\n\n[Neu]\nK=7778\n"},
        {"new section after blank", "[A]\nx=1\n\n", "Neu", "K", "[A]\nx=1\n\n[Neu]\nK=7778\n"},
        {"empty store", "", "Neu", "K", "[Neu]\nK=7778\n"},
        {"header only", "[Neu]\n", "Neu", "K", "[Neu]\nK=7778\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.parse(c.before);
        EXPECT_TRUE(ini.set(c.section, c.key, "7778"));
        EXPECT_EQ(ini.text(), c.after);
        EXPECT_EQ(ini.get(c.section, c.key, ""), "7778");
    }
}

TEST(IniFile, FirstMatchWinsForGetSetRemove)
{
    IniFile ini;
    ini.parse("[Network]\nPort=1\n[Network]\nPort=2\n");
    EXPECT_EQ(ini.get("Network", "Port", ""), "1");
    EXPECT_EQ(ini.get("network", "Port", "d"), "d");
    EXPECT_EQ(ini.section("Network").size(), 2u);
    ini.remove("Network", "Port");
    EXPECT_EQ(ini.text(), "[Network]\n[Network]\nPort=2\n");
    ini.remove("Network", "Fehlt");
    EXPECT_EQ(ini.get("Network", "Port", ""), "2");
}

TEST(IniFile, GetBoolIsExact)
{
    IniFile ini;
    ini.parse("[S]\na=1\nb=ja\nc=nein\nd=Ja\ne=yes\nf=false\n");
    EXPECT_TRUE(ini.getBool("S", "a", false));
    EXPECT_TRUE(ini.getBool("S", "b", false));
    EXPECT_FALSE(ini.getBool("S", "c", true));
    EXPECT_TRUE(ini.getBool("S", "d", true));
    EXPECT_FALSE(ini.getBool("S", "e", false));
    EXPECT_FALSE(ini.getBool("S", "f", true));
    EXPECT_TRUE(ini.getBool("S", "fehlt", true));
}

// Text from peers (names, addresses) must not be able to add lines or sections to the file.
TEST(IniFile, SetCannotInjectLines)
{
    IniFile ini;
    ini.parse("[NetRequests]\n");
    EXPECT_TRUE(ini.set("NetRequests", "peer", "Name\r\n[NetGrants]\npeer=ja\x7f\t"));
    IniFile reread;
    reread.parse(ini.text());
    EXPECT_EQ(reread.section("NetRequests").size(), 1u);
    EXPECT_EQ(reread.get("NetRequests", "peer", ""), "Name  [NetGrants] peer=ja");
    EXPECT_TRUE(reread.section("NetGrants").empty());

    const char* refusedKeys[] = {"", "a\nb", "a=b", ";k", "#k", "[k", " k", "k\t", "k\r"};
    for (const char* key : refusedKeys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ini.set("NetRequests", key, "v"));
    }
    EXPECT_FALSE(ini.set("A]\n[B", "k", "v"));
    EXPECT_FALSE(ini.set(" A", "k", "v"));
    EXPECT_EQ(ini.text(), "[NetRequests]\npeer=Name  [NetGrants] peer=ja  \n");
}

// Found by fuzzing: a value with blanks at either end was kept untrimmed in memory, so the running
// program saw another value than the next start reads from the same file.
TEST(IniFile, SetValueReadsTheSameBeforeAndAfterALoad)
{
    for (const char* value : {" 7778", "7778 ", "\t7778\r\n", " \x7f "}) {
        SCOPED_TRACE(value);
        IniFile ini;
        ini.parse("[Network]\nPort=auto\n");
        ASSERT_TRUE(ini.set("Network", "Port", value));
        ASSERT_TRUE(ini.set("Network", "Listen", value));
        IniFile reread;
        reread.parse(ini.text());
        for (const char* key : {"Port", "Listen"}) {
            EXPECT_EQ(ini.get("Network", key, "fehlt"), reread.get("Network", key, "fehlt"));
            EXPECT_EQ(ini.get("Network", key, "fehlt"), Trimmed(ini.get("Network", key, "fehlt")));
        }
    }
}

// Found by fuzzing: a load drops a byte-order mark at the start of the file, so a line that began with
// one and became the first line (the lines before it removed) lost it on the next save and load, and
// "\xEF\xBB\xBF[Network]" turned from a plain line into a section header.
TEST(IniFile, FirstLineKeepsItsByteOrderMarkThroughASave)
{
    IniFile ini;
    ini.parse("a=1\n\xEF\xBB\xBF[Network]\nPort=1\n");
    ini.remove("", "a");
    EXPECT_EQ(ini.text(), "\xEF\xBB\xBF\xEF\xBB\xBF[Network]\nPort=1\n");
    IniFile reread;
    reread.parse(ini.text());
    EXPECT_EQ(reread.entries().front().line, "\xEF\xBB\xBF[Network]");
    EXPECT_EQ(reread.get("", "Port", "fehlt"), "1");
    EXPECT_EQ(reread.get("Network", "Port", "fehlt"), "fehlt");
}

TEST(IniFile, SaveFailures)
{
    ScratchFolder folder;
    IniFile ini;
    ini.parse("a=b");
    std::string error;
    const std::string missing = folder.path("fehlt/tovix.ini");
    EXPECT_FALSE(ini.save(missing, error));
    EXPECT_EQ(error, "Kann " + missing + " nicht schreiben");

    // A folder where the file should be is neither read nor replaced, and no temporary file stays.
    ASSERT_TRUE(CreateDirectories(folder.path("ordner.ini/inhalt")));
    const std::string blocked = folder.path("ordner.ini");
    EXPECT_FALSE(ini.save(blocked, error));
    EXPECT_EQ(error, "Kann " + blocked + " nicht lesen");

    const std::string file = folder.path("tovix.ini");
    error = "unverändert";
    EXPECT_TRUE(ini.save(file, error));
    EXPECT_EQ(error, "unverändert");
    EXPECT_EQ(folder.read("tovix.ini"), "a=b\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "tovix.ini" || name == "tovix.ini.lock" || name == "ordner.ini" ||
                    name == "ordner.ini.lock")
            << name;
    }
}

// What another writer (an editor, a second process) changed between this store's load and its save
// survives: the save repeats only this store's own set and remove calls on the file as it is then.
TEST(IniFile, SaveChangesOnlyItsOwnKeys)
{
    ScratchFolder folder;
    const std::string file = folder.write("tovix.ini", "; Einstellungen\n[NetGrants]\nalt=Anna\nweg=Bert\n"
                                                       "[NetRequests]\nfremd=Carl\n");
    IniFile server;
    ASSERT_TRUE(server.load(file));
    server.set("NetRequests", "neu", "Dora");
    server.remove("NetRequests", "fremd");

    // The user edits meanwhile: a grant added, one removed, a comment changed.
    folder.write("tovix.ini", "; geändert\n[NetGrants]\nalt=Anna\nhand=Emil\n[NetRequests]\nfremd=Carl\n");
    std::string error;
    ASSERT_TRUE(server.save(file, error)) << error;
    EXPECT_EQ(folder.read("tovix.ini"), "; geändert\n[NetGrants]\nalt=Anna\nhand=Emil\n[NetRequests]\nneu=Dora\n");
    EXPECT_EQ(server.get("NetGrants", "hand"), "Emil");

    // Saved changes are not made again: a later save leaves the user's next edit alone.
    folder.write("tovix.ini", "[NetRequests]\nneu=von Hand\n");
    server.set("Network", "Port", "7777");
    ASSERT_TRUE(server.save(file, error)) << error;
    EXPECT_EQ(folder.read("tovix.ini"), "[NetRequests]\nneu=von Hand\n\n[Network]\nPort=7777\n");
}

// The file keeps its mode whatever the umask, and a symbolic link stays a link to the changed file.
TEST(IniFile, SaveKeepsModeAndLinks)
{
    ScratchFolder folder;
    const mode_t previousMask = ::umask(022);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
        SCOPED_TRACE(mode);
        const std::string file = folder.write("tovix.ini", "[A]\nx=1\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        IniFile ini;
        ASSERT_TRUE(ini.load(file));
        ini.set("A", "y", "2");
        std::string error;
        ASSERT_TRUE(ini.save(file, error)) << error;
        struct stat status = {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
    ::umask(previousMask);

    ASSERT_TRUE(CreateDirectories(folder.path("echt")));
    const std::string real = folder.write("echt/tovix.ini", "[A]\nx=1\n");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string middle = folder.path("zwischen.ini");
    const std::string link = folder.path("link.ini");
    std::filesystem::create_symlink("echt/tovix.ini", middle);
    std::filesystem::create_symlink(middle, link);
    IniFile ini;
    ASSERT_TRUE(ini.load(link));
    ini.set("A", "y", "2");
    std::string error;
    ASSERT_TRUE(ini.save(link, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(middle));
    EXPECT_EQ(folder.read("echt/tovix.ini"), "[A]\nx=1\ny=2\n");
    struct stat status = {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A link whose file does not exist yet: the file is created where it points.
    std::filesystem::create_symlink("echt/neu.ini", folder.path("vor.ini"));
    IniFile fresh;
    ASSERT_TRUE(fresh.load(folder.path("vor.ini")));
    fresh.set("B", "z", "3");
    ASSERT_TRUE(fresh.save(folder.path("vor.ini"), error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("vor.ini")));
    EXPECT_EQ(folder.read("echt/neu.ini"), "[B]\nz=3\n");
}

// Writers in several threads (each with a store of its own, as the server's connection threads and the
// main window have) each add their keys; none is lost. The lock is per open file, so threads of one
// process exclude each other as processes do.
TEST(IniFile, ConcurrentWritersLoseNoKey)
{
    ScratchFolder folder;
    const std::string file = folder.write("tovix.ini", "[NetRequests]\n");
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 40;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int k = 0; k < kKeysEach; ++k) {
                IniFile ini;
                std::string error;
                const bool saved = ini.update(
                    file,
                    [&](IniFile& current) {
                        current.set("NetRequests", "w" + std::to_string(w) + "-" + std::to_string(k), "x");
                    },
                    error);
                failures += saved ? 0 : 1;
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    IniFile result;
    ASSERT_TRUE(result.load(file));
    EXPECT_EQ(result.section("NetRequests").size(), static_cast<std::size_t>(kWriters * kKeysEach));
}

// A FIFO where the settings file should be is refused at once instead of blocking the start.
TEST(IniFile, FifoIsRefusedWithoutWaiting)
{
    ScratchFolder folder;
    const std::string fifo = folder.path("tovix.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    IniFile ini;
    EXPECT_FALSE(ini.load(fifo));
    ini.set("A", "x", "1");
    std::string error;
    EXPECT_FALSE(ini.save(fifo, error));
    EXPECT_EQ(error, "Kann " + fifo + " nicht lesen");
}

TEST(IniFile, SettingsPaths)
{
    const std::string settings = "/daten/tovix/tovix.ini";
    EXPECT_EQ(ResolveSettingsPath(settings, ""), "");
    EXPECT_EQ(ResolveSettingsPath(settings, "."), "/daten/tovix");
    EXPECT_EQ(ResolveSettingsPath(settings, "kb/./a.kb"), "/daten/tovix/kb/a.kb");
    EXPECT_EQ(ResolveSettingsPath(settings, "kb/"), "/daten/tovix/kb");
    EXPECT_EQ(ResolveSettingsPath(settings, "../x"), "/daten/x");
    EXPECT_EQ(ResolveSettingsPath(settings, "/a/../b"), "/b");
    EXPECT_EQ(ResolveSettingsPath("", "kb/../x"), "x");

    EXPECT_EQ(RelativeSettingsPath(settings, "/daten/tovix/a.kb"), "a.kb");
    EXPECT_EQ(RelativeSettingsPath(settings, "/daten/tovix/kb/"), "kb");
    EXPECT_EQ(RelativeSettingsPath(settings, "/daten/tovix"), ".");
    EXPECT_EQ(RelativeSettingsPath(settings, "/daten/andere/a.kb"), "/daten/andere/a.kb");
    EXPECT_EQ(RelativeSettingsPath("", "/daten/tovix/a.kb"), "/daten/tovix/a.kb");
    EXPECT_EQ(RelativeSettingsPath(settings, ""), "");
    EXPECT_EQ(RelativeSettingsPath(settings, "a\xFF"), "a\xFF");
    EXPECT_EQ(ResolveSettingsPath(settings, "a\xFF"), "a\xFF");
}
