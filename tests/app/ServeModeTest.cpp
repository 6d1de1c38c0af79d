// The server mode and host replication of the real program over loopback: a client without a grant is
// turned away and shows up under [NetRequests]; once granted, both computers' documents meet and the
// host's ID is remembered; Ctrl+C ends the server promptly.
#include "HeadlessModeFixture.h"

#include "core/CoreFiles.h"

#include "core/IniFile.h"
#include "replication/HostReplication.h"
#include "replication/NetClient.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class ServeMode : public HeadlessModeFixture
{
protected:
    void SetUp() override
    {
        HeadlessModeFixture::SetUp();
        std::string error;
        ASSERT_TRUE(Identity::create("Klaus", clientId, error)) << error;
        std::filesystem::create_directories(clientFolder);
        ASSERT_TRUE(clientId.writeFile(clientFolder + "/default.id", error)) << error;
        std::unique_ptr<KnowledgeBase> hostKb =
            KnowledgeBase::create(folder.path("notizen.kb"), "Notizen", owner, error);
        ASSERT_TRUE(hostKb) << error;
        ASSERT_TRUE(hostKb->setNetReplication(true, error)) << error;
        std::string uuid;
        KbdDocument document;
        document.title = "Vom Server";
        ASSERT_TRUE(hostKb->createDocument(document, uuid, error)) << error;
        std::unique_ptr<KnowledgeBase> clientKb =
            KnowledgeBase::create(clientFolder + "/notizen.kb", "Notizen", clientId, error, hostKb->databaseUuid());
        ASSERT_TRUE(clientKb) << error;
        ASSERT_TRUE(clientKb->setNetReplication(true, error)) << error;
    }

    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
    }

    // Starts "tovix --serve" on a free loopback port and waits for its offer line; 0 when it did not come.
    int startServer()
    {
        const std::string logFile = folder.path("serve-log.txt");
        server = fork();
        if (server == 0) {
            if (chdir(folder.path().c_str()) != 0) {
                _exit(127);
            }
            execl(TOVIX_BINARY, TOVIX_BINARY, "--serve", "--port", "0", "--listen", "127.0.0.1", "--log",
                  logFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            for (const std::string& line : LogMessages(logFile)) {
                int port = 0;
                if (std::sscanf(line.c_str(), "Im Netz angeboten auf Port %d:", &port) == 1) {
                    return port;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    std::vector<std::string> clientRun(const std::string& host)
    {
        const TovixRun run = RunTovixIn(clientFolder, {"--replicate", host, "--log", clientFolder + "/log.txt"});
        clientExit = run.exitCode;
        return LogMessages(clientFolder + "/log.txt");
    }

    IniFile settingsOf(const std::string& folderPath)
    {
        IniFile settings;
        EXPECT_TRUE(settings.load(folderPath + "/tovix.ini"));
        return settings;
    }

    Identity clientId;
    std::string clientFolder = folder.path("klient");
    pid_t server = 0;
    int clientExit = -1;
};

} // namespace

TEST_F(ServeMode, StrangerIsRecordedThenReplicatesAndIsStoppedByCtrlC)
{
    const int port = startServer();
    ASSERT_NE(port, 0) << ReadFileText(folder.path("serve-log.txt"));
    const std::string host = "tovix://127.0.0.1:" + std::to_string(port);

    clientRun(host);
    EXPECT_EQ(clientExit, 1);
    IniFile hostSettings = settingsOf(folder.path());
    EXPECT_EQ(SplitSettingsList(hostSettings.get("NetRequests", clientId.id)).front(), "Klaus");
    EXPECT_TRUE(settingsOf(clientFolder).get("NetPartners", "127.0.0.1:" + std::to_string(port)).empty());

    hostSettings.set("NetGrants", clientId.id, "Klaus");
    std::string error;
    ASSERT_TRUE(hostSettings.save(folder.path("tovix.ini"), error)) << error;
    const std::vector<std::string> lines = clientRun(host);
    EXPECT_EQ(clientExit, 0);
    bool done = false;
    for (const std::string& line : lines) {
        done = done || line.rfind("Replikation fertig: 127.0.0.1:", 0) == 0;
    }
    EXPECT_TRUE(done) << ReadFileText(clientFolder + "/log.txt");
    // The host's ID is pinned for its address.
    EXPECT_EQ(
        SplitSettingsList(settingsOf(clientFolder).get("NetPartners", "127.0.0.1:" + std::to_string(port))).front(),
        owner.id);
    std::unique_ptr<KnowledgeBase> clientKb = KnowledgeBase::open(clientFolder + "/notizen.kb", clientId, error);
    ASSERT_TRUE(clientKb) << error;
    bool hasServerDocument = false;
    for (const KbDocumentInfo& info : clientKb->listDocuments(kKbListAll)) {
        hasServerDocument = hasServerDocument || info.title == "Vom Server";
    }
    EXPECT_TRUE(hasServerDocument);

    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(kill(server, SIGINT), 0);
    int status = -1;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    server = 0;
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1500));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(HasMessage(LogMessages(folder.path("serve-log.txt")), "Nicht mehr im Netz angeboten"));
}

// The user edits the grants by hand, round after round, while strangers keep knocking and the real
// server records each of them in the same file: no grant the user added comes back missing, none the
// user removed comes back, and the server's requests are there too.
TEST_F(ServeMode, HandEditsWhileServingAreNeverUndone)
{
    constexpr int kRounds = 100;
    const std::string ini = folder.path("tovix.ini");
    {
        IniFile seeded;
        ASSERT_TRUE(seeded.load(ini));
        for (int round = 0; round < kRounds; ++round) {
            seeded.set("NetGrants", "alt-" + std::to_string(round), "Alt");
        }
        std::string error;
        ASSERT_TRUE(seeded.save(ini, error)) << error;
    }
    const int port = startServer();
    ASSERT_NE(port, 0) << ReadFileText(folder.path("serve-log.txt"));
    const std::string host = "127.0.0.1:" + std::to_string(port);

    std::atomic<bool> stop{false};
    std::atomic<int> knocks{0};
    std::thread strangers([&] {
        NetClientOptions options;
        options.timeoutMs = 5000;
        while (!stop) {
            Identity stranger;
            std::string error;
            if (!Identity::create("Fremd " + std::to_string(knocks.load()), stranger, error)) {
                return;
            }
            ReplicateWithHost(stranger, clientFolder, host, options);
            ++knocks;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        // As an editor saves: read the file, change it, write a new file and rename it over the old one.
        IniFile edit;
        edit.parse(ReadFileText(ini));
        edit.set("NetGrants", "hand-" + std::to_string(round), "Hand");
        edit.remove("NetGrants", "alt-" + std::to_string(round));
        const std::string temp = folder.write("tovix.ini~", edit.text());
        ASSERT_EQ(std::rename(temp.c_str(), ini.c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Until at least a few strangers came after the last edit.
    const int seen = knocks.load();
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    while (knocks.load() < seen + 3 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    strangers.join();

    IniFile settings;
    ASSERT_TRUE(settings.load(ini));
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(settings.get("NetGrants", "hand-" + std::to_string(round)), "Hand") << round;
        EXPECT_TRUE(settings.get("NetGrants", "alt-" + std::to_string(round)).empty()) << round;
    }
    EXPECT_FALSE(settings.section("NetRequests").empty());
}

// A crash of the program, whose memory holds keys and decrypted documents, leaves no core file, even
// where the user allows core files.
TEST_F(ServeMode, ACrashLeavesNoCoreFile)
{
    ScratchFolder control;
    if (!CrashesWriteCoreFilesHere(control.path())) {
        GTEST_SKIP() << "this machine writes no core files into the working folder";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
    ASSERT_TRUE(AllowSmallCoreFiles());
    const int port = startServer();
    setrlimit(RLIMIT_CORE, &saved);
    ASSERT_NE(port, 0);
    ASSERT_EQ(kill(server, SIGSEGV), 0);
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    server = 0;
    // The sanitizer build's own handler reports the fault and exits instead of dying by the signal.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
                (WIFEXITED(status) && WEXITSTATUS(status) != 0));
    EXPECT_FALSE(HasCoreFile(folder.path()));
}

TEST_F(ServeMode, InvalidPortIsAnInvalidCall)
{
    EXPECT_EQ(runLogged({"--serve", "--port", "70000"}), 2);
    EXPECT_TRUE(HasMessage(messages, "--port: ungültiger Port")) << describe();
}
