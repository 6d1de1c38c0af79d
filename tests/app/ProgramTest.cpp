// The start-up seen from outside: the real program is started in a scratch folder and judged by its
// exit code, what it prints, its log file and the files it leaves behind.
#include "HeadlessModeFixture.h"
#include "TovixRun.h"

#include "app/StartUp.h"

#include "core/IdFile.h"
#include "core/Identity.h"
#include "core/ScratchFolder.h"

#include <ctime>
#include <filesystem>
#include <regex>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const char* const kExpectedDefaultSettings =
    "; Tovix-Einstellungen, beim ersten Start hier angelegt.\n"
    "; Folder: Tovix-Verzeichnis (Replikation übers Netz), . = dieser Ordner.\n"
    "[KnowledgeBase]\n"
    "Folder=.\n"
    "; Port: auto = 7777, belegt 7778, dann 7779; oder eine feste Nummer.\n"
    "[Network]\n"
    "Port=auto\n";

// Without a display the start goes as far as the window and ends there with 2 and this line (followed
// by SDL's reason). The program's runs here have no display unless a test gives them SDL's offscreen
// one, so a start without a screenplay can never hang on an open window.
const char* const kNoWindow = "Kein Fenster: ";

bool IsNoWindowLine(const std::string& message)
{
    return message.rfind(kNoWindow, 0) == 0 && message.find("(ist eine grafische Anzeige da?)") != std::string::npos;
}

class Program : public LoggedRunFixture
{
protected:
    void SetUp() override
    {
        LoggedRunFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "tovix-ohne-anzeige", 1);
        setenv("WINEUSERNAME", "tovix-test", 1);
    }
    void TearDown() override
    {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WINEUSERNAME");
        LoggedRunFixture::TearDown();
    }
    // The following runs get a display of SDL's own that needs no X server.
    static void withOffscreenDisplay() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};

} // namespace

TEST_F(Program, HelpPrintsTheUsageAndTouchesNothing)
{
    // The program speaks German, its usage too.
    EXPECT_EQ(std::string(kUsageText).rfind("Aufruf: tovix ", 0), 0u);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--help", "--log", "out.txt"}, {"--help", "--testmode", "--x"}}) {
        SCOPED_TRACE(arguments.size());
        const TovixRun run = RunTovixIn(folder.path(), arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, kUsageText);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("out.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("tovix.ini")));

    // "--help x" is an option with a value, not the usage request.
    const TovixRun run = RunTovixIn(folder.path(), {"--help", "x"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
}

// A mistyped option ends the call with 2, the option named and the usage beside it, before a window,
// a mode or a log file is started; with a mode the same.
TEST_F(Program, UnknownOptionsEndWithTheUsage)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string named;
    };
    for (const Case& c :
         {Case{{"--bogus"}, "--bogus"}, Case{{"da.kb", "--Log", "x.txt"}, "--Log"},
          Case{{"--replicate", "a.kb", "--verbose"}, "--verbose"}, Case{{"--log", "log.txt", "--", "x"}, "--"}}) {
        SCOPED_TRACE(c.named);
        const TovixRun run = RunTovixIn(folder.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Unbekannte Option \"" + c.named + "\"\n" + kUsageText);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("log.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("x.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("tovix.ini")));
}

// Where no display is reachable SDL would settle for a screen in memory and the window would run on
// unseen until killed; the start ends instead.
TEST_F(Program, WithoutADisplayTheWindowStartEnds)
{
    unsetenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::vector<std::string> arguments = {"--log", folder.path("log.txt")};
    const TovixRun run = RunTovixIn(folder.path(), arguments, TOVIX_BINARY, 0, 60);
    if (display) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    messages = LogMessages(folder.path("log.txt"));
    EXPECT_EQ(run.exitCode, 2) << describe();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(IsNoWindowLine(messages.back())) << describe();
}

TEST_F(Program, LogFileLinesAndVersionLines)
{
    folder.write("log.txt", "alter Inhalt, der verschwinden muss\n");
    EXPECT_EQ(runLogged({}), 2);
    ASSERT_GE(messages.size(), 3u) << describe();
    for (const std::string& message : messages) {
        EXPECT_NE(message.rfind("?", 0), 0u) << "not in the log format: " << message;
    }
    // The stamp is the time of this build: made just before the program was linked.
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(messages[0], stamp, std::regex("Tovix 0\\.0\\.1, Build (\\d{14})"))) << messages[0];
    std::tm built{};
    ASSERT_NE(strptime(stamp[1].str().c_str(), "%Y%m%d%H%M%S", &built), nullptr);
    struct stat program
    {
    };
    ASSERT_EQ(stat(TOVIX_BINARY, &program), 0);
    const std::time_t stampTime = timegm(&built);
    EXPECT_LE(stampTime, program.st_mtime + 1) << stamp[1];
    EXPECT_GE(stampTime, program.st_mtime - 3600) << stamp[1];
    EXPECT_TRUE(
        std::regex_match(messages[1], std::regex("SQLite 3\\.\\d+\\.\\d+ \\(SQLite3 Multiple Ciphers [0-9.]+\\), "
                                                 "JSON \\d+\\.\\d+\\.\\d+, OpenSSL 3\\..*")))
        << messages[1];
    EXPECT_TRUE(IsNoWindowLine(messages.back())) << describe();
}

TEST_F(Program, ExitCodesOfTheStart)
{
    folder.write("da.kb", "");
    const std::string demo = folder.write("spiel.demo", "");
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string lastMessage;
    };
    const std::vector<Case> cases = {
        {{}, 2, kNoWindow},
        {{"da.kb"}, 2, kNoWindow},
        {{"da.kb", "b.kb"}, 2, "Unbekanntes Argument \"b.kb\""},
        {{"fehlt.kb"}, 2, "Datenbank nicht gefunden: \"fehlt.kb\""},
        {{"--window-size", "800x600"}, 2, kNoWindow},
        {{"--window-size", "fullscreen"}, 2, kNoWindow},
        {{"--window-size", "800X600"}, 2, "--window-size braucht BREITExHOEHE (1 bis 8192) oder fullscreen"},
        {{"--window-size", "0x600"}, 2, "--window-size braucht BREITExHOEHE (1 bis 8192) oder fullscreen"},
        {{"--window-size", "8193x10"}, 2, "--window-size braucht BREITExHOEHE (1 bis 8192) oder fullscreen"},
        {{"--window-size", "800x600x"}, 2, "--window-size braucht BREITExHOEHE (1 bis 8192) oder fullscreen"},
        {{"--window-size", "8x8", "--window-size", "9x9"}, 2, "--window-size darf nur einmal angegeben werden"},
        {{"--demo", "fehlt.demo"}, 2, "Drehbuch nicht lesbar: " + folder.path("fehlt.demo")},
        {{"--demo", demo, "--demo-speed", "0"}, 2, "--demo-speed braucht einen positiven Faktor"},
        {{"--demo", demo, "--demo-speed", "-1"}, 2, "--demo-speed braucht einen positiven Faktor"},
        {{"--demo", demo, "--demo-speed", "abc"}, 2, "--demo-speed braucht einen positiven Faktor"},
        {{"--demo", demo, "--demo-speed", "1.5x"}, 2, kNoWindow},
        {{"--demo-speed", "0"}, 2, kNoWindow}, // read only with a screenplay
        {{"--replicate"}, 2, "Aufruf: tovix --replicate DATEI.kb [ANDERE.kb]"},
        {{"--replicate", "a.kb", "--serve"}, 2, "Datenbank nicht gefunden: \"" + folder.path("a.kb") + "\""},
        {{"--discover", "--import", "m.json", "new.kb"},
         2,
         "Manifest nicht gefunden: \"" + folder.path("m.json") + "\""},
        {{"--serve", "--port", "70000"}, 2, "--port: ungültiger Port"},
    };
    for (const Case& c : cases) {
        std::string call;
        for (const std::string& argument : c.arguments) {
            call += argument + " ";
        }
        SCOPED_TRACE(call);
        EXPECT_EQ(runLogged(c.arguments), c.exitCode);
        ASSERT_FALSE(messages.empty());
        if (c.lastMessage == kNoWindow) {
            EXPECT_TRUE(IsNoWindowLine(messages.back())) << describe();
        } else {
            EXPECT_EQ(messages.back(), c.lastMessage) << describe();
        }
    }
}

// --discover broadcasts, so it runs only inside a network namespace of its own: with loopback alone
// nothing can be sent, with a veth pair the search goes out and nobody answers. Either way the search
// wins over --serve and touches neither settings nor ID.
TEST_F(Program, DiscoverInsideAPrivateNetwork)
{
    const std::string unshare = "/usr/bin/unshare";
    const std::string loopbackOnly = "ip link set lo up || exit 99; exec \"$@\"";
    const std::string withVeth = "ip link set lo up && ip link add tvx0 type veth peer name tvx1 && "
                                 "ip addr add 10.77.0.1/24 dev tvx0 && ip link set tvx1 up && ip link set tvx0 up "
                                 "|| exit 99; i=0; while ! ip link show tvx0 | grep -q 'state UP'; do "
                                 "i=$((i+1)); [ $i -gt 50 ] && exit 99; sleep 0.1; done; exec \"$@\"";
    if (access(unshare.c_str(), X_OK) != 0 ||
        RunTovixIn(folder.path(), {"-rn", "sh", "-c", withVeth, "sh", "true"}, unshare).exitCode != 0) {
        GTEST_SKIP() << "no private network namespace here (unshare -rn with a veth pair); --discover is not tried "
                        "on the real network";
    }
    struct Case
    {
        const char* name;
        std::string script;
        int exitCode;
        std::string lastMessage;
    };
    const Case cases[] = {
        {"loopback only", loopbackOnly, 1, "Suche im LAN: Keine Anfrage gesendet (keine Netzwerkverbindung?)"},
        {"veth pair, nobody answers", withVeth, 0, "Suche im LAN: 0 Tovix-Instanzen gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = folder.path("log.txt");
        const TovixRun run = RunTovixIn(
            folder.path(), {"-rn", "sh", "-c", c.script, "sh", TOVIX_BINARY, "--serve", "--discover", "--log", log},
            unshare);
        messages = LogMessages(log);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.lastMessage) << describe();
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(folder.path("tovix.ini")));
    }
}

TEST_F(Program, TestModeFindsItsScreenplayBesideTheProgram)
{
    const std::filesystem::path programFolder = std::filesystem::path(folder.path()) / "a" / "b";
    std::filesystem::create_directories(programFolder);
    const std::string program = (programFolder / "tovix").string();
    std::filesystem::copy_file(TOVIX_BINARY, program);

    const std::string log = folder.path("log.txt");
    TovixRun run = RunTovixIn(folder.path(), {"--testmode", "--log", log}, program);
    EXPECT_EQ(run.exitCode, 2);
    messages = LogMessages(log);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "--testmode: demo/rundgang.demo nicht gefunden (neben " + programFolder.string() + ")");

    // Two folders up; a screenplay run makes no settings file and keeps its ID in memory. An empty
    // screenplay has played to its end at once.
    std::filesystem::create_directories(folder.path("demo"));
    folder.write("demo/rundgang.demo", "");
    withOffscreenDisplay();
    run = RunTovixIn(folder.path(), {"--testmode", "--log", log}, program);
    EXPECT_EQ(run.exitCode, 0);
    messages = LogMessages(log);
    EXPECT_EQ(messages.back(), "Testmodus: bestanden") << describe();
    EXPECT_TRUE(HasMessage(messages, "Testmodus: Drehbuch " + folder.path("demo/rundgang.demo"))) << describe();
    EXPECT_TRUE(HasMessage(messages, "ID nur im Speicher (Drehbuch)")) << describe();
    EXPECT_FALSE(std::filesystem::exists(folder.path("tovix.ini")));
    EXPECT_FALSE(std::filesystem::exists(programFolder / "tovix.ini"));
}

TEST_F(Program, FirstStartWritesDefaultSettingsAndId)
{
    withOffscreenDisplay();
    const std::string finish = folder.write("ende.demo", "finish\n");
    const std::vector<std::string> start = {"--demo", finish, "--settings", folder.path("tovix.ini")};
    EXPECT_EQ(runLogged(start), 0) << describe();
    const std::string settings = folder.path("tovix.ini");
    EXPECT_EQ(folder.read("tovix.ini"), kExpectedDefaultSettings);
    EXPECT_EQ(folder.read("tovix.ini").size(), 244u);
    EXPECT_TRUE(HasMessage(messages, "Einstellungen angelegt: " + settings)) << describe();

    Identity identity;
    std::string error;
    ASSERT_TRUE(Identity::readFile(folder.path("default.id"), identity, error)) << error;
    EXPECT_EQ(identity.name, "Testperson");
    EXPECT_TRUE(HasMessage(messages, "ID angelegt: " + folder.path("default.id"))) << describe();
    EXPECT_TRUE(HasMessage(messages, "ID: Testperson (" + identity.id + ", " + Fingerprint(identity.publicKey) +
                                         "), ohne Passwort"))
        << describe();
    struct stat status = {};
    ASSERT_EQ(stat(folder.path("default.id").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const nlohmann::ordered_json file = nlohmann::ordered_json::parse(folder.read("default.id"));
    std::vector<std::string> keys;
    for (const auto& member : file.items()) {
        keys.push_back(member.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "format", "identity", "name", "private_key", "public_key",
                                              "version"}));
    EXPECT_EQ(file["format"], "Tovix-ID");
    EXPECT_EQ(file["version"], 1);
    EXPECT_EQ(file["private_key"]["protection"], "none");
    const std::string text = folder.read("default.id");
    EXPECT_EQ(text.substr(0, 18), "{\n  \"created_at\": ");
    EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");

    // A second start finds both and changes neither.
    folder.write("tovix.ini", "[Network]\nPort=7790\n");
    const std::string idText = folder.read("default.id");
    EXPECT_EQ(runLogged(start), 0);
    EXPECT_EQ(folder.read("tovix.ini"), "[Network]\nPort=7790\n");
    EXPECT_EQ(folder.read("default.id"), idText);
    EXPECT_TRUE(HasMessage(messages, "ID geladen: " + folder.path("default.id"))) << describe();
}

TEST_F(Program, SettingsAndIdWhereTheSettingsSay)
{
    std::filesystem::create_directories(folder.path("konf"));
    folder.write("konf/x.ini", "[Identity]\nFile=ids/ich.id\n");
    withOffscreenDisplay();
    const std::string finish = folder.write("ende.demo", "finish\n");
    EXPECT_EQ(runLogged({"--demo", finish, "--settings", folder.path("konf/x.ini")}), 0) << describe();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path("konf/ids/ich.id"))) << describe();
    EXPECT_FALSE(std::filesystem::exists(folder.path("tovix.ini")));

    // A settings folder that cannot be written to: the start goes on without a settings file.
    EXPECT_EQ(runLogged({"--demo", finish, "--settings", folder.path("fehlt/x.ini")}), 0);
    EXPECT_TRUE(HasMessage(messages, "Verzeichnis nicht beschreibbar, Einstellungen werden nicht gespeichert: " +
                                         folder.path("fehlt")))
        << describe();
}

// The window changes into the program's folder before it opens; relative --settings and --id still
// start in the folder the program was started in, as they do for the headless modes, so no second
// settings file or ID appears beside the program and nothing is signed with one.
TEST_F(Program, RelativeSettingsAndIdStartInTheLaunchFolder)
{
    const std::filesystem::path programFolder = std::filesystem::path(folder.path()) / "programm";
    std::filesystem::create_directories(programFolder);
    const std::string program = (programFolder / "tovix").string();
    std::filesystem::copy_file(TOVIX_BINARY, program);
    std::filesystem::create_directories(folder.path("konf"));
    folder.write("ende.demo", "finish\n");
    withOffscreenDisplay();

    const std::string log = folder.path("log.txt");
    const std::vector<std::string> start = {"--demo", "ende.demo", "--settings", "konf/x.ini",
                                            "--id",   "ich.id",    "--log",      log};
    TovixRun run = RunTovixIn(folder.path(), start, program);
    messages = LogMessages(log);
    EXPECT_EQ(run.exitCode, 0) << describe();
    EXPECT_EQ(folder.read("konf/x.ini"), kExpectedDefaultSettings);
    EXPECT_TRUE(HasMessage(messages, "Einstellungen angelegt: " + folder.path("konf/x.ini"))) << describe();
    EXPECT_TRUE(HasMessage(messages, "ID angelegt: " + folder.path("ich.id"))) << describe();
    const std::string idText = folder.read("ich.id");
    EXPECT_FALSE(idText.empty());
    for (const char* stray : {"konf", "ich.id", "tovix.ini", "default.id"}) {
        EXPECT_FALSE(std::filesystem::exists(programFolder / stray)) << stray;
    }

    // A second start finds both again and makes no new ID.
    run = RunTovixIn(folder.path(), start, program);
    messages = LogMessages(log);
    EXPECT_EQ(run.exitCode, 0) << describe();
    EXPECT_TRUE(HasMessage(messages, "ID geladen: " + folder.path("ich.id"))) << describe();
    EXPECT_EQ(folder.read("ich.id"), idText);
}

TEST_F(Program, HeadlessModesLoadTheIdFromTheLaunchFolder)
{
    folder.write("m.json", R"({"format":"Tovix-Import","version":1,"documents":[]})");
    EXPECT_EQ(runLogged({"--import", "m.json", "neu.kb", "--id", "sub/ich.id"}), 0);
    Identity identity;
    std::string error;
    ASSERT_TRUE(Identity::readFile(folder.path("sub/ich.id"), identity, error)) << error;
    EXPECT_TRUE(HasMessage(messages, "ID angelegt: Testperson (" + Fingerprint(identity.publicKey) + ")"))
        << describe();
    EXPECT_EQ(folder.read("tovix.ini"), kExpectedDefaultSettings);
    EXPECT_EQ(messages.back(),
              "Importiert: 0 Dokumente, 0 Bilder und Anhänge (0 Byte), 0 Ordner -> " + folder.path("neu.kb"));
}

TEST_F(Program, HeadlessModesRefuseAProtectedOrDamagedId)
{
    Identity identity;
    std::string error;
    ASSERT_TRUE(Identity::create("Geschützt", identity, error)) << error;
    ASSERT_TRUE(identity.setPassword("geheim", error, Argon2Params{64, 1, 1})) << error;
    ASSERT_TRUE(identity.writeFile(folder.path("geschuetzt.id"), error)) << error;
    const std::string damaged = folder.write("kaputt.id", "{}");

    folder.write("m.json", "{}");
    folder.write("a.kb", "");
    const std::vector<std::vector<std::string>> calls = {
        {"--import", "m.json", "neu.kb"}, {"--serve"}, {"--replicate", "a.kb"}};
    for (const std::vector<std::string>& call : calls) {
        SCOPED_TRACE(call.front());
        std::vector<std::string> withId = call;
        withId.insert(withId.end(), {"--id", "geschuetzt.id"});
        EXPECT_EQ(runLogged(withId), 1);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2], "ID geladen: Geschützt (" + Fingerprint(identity.publicKey) + ")");
        EXPECT_EQ(messages.back(), "Die ID ist mit einem Passwort geschützt; ohne Fenster keine Abfrage");

        withId.back() = "kaputt.id";
        EXPECT_EQ(runLogged(withId), 1);
        EXPECT_EQ(messages.back(), "ID nicht geladen: ID-Datei " + damaged + ": keine ID-Datei von Tovix");
    }
}
