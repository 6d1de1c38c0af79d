// Replication with a host end to end over loopback: a stranger is refused and recorded as a request,
// after the grant both sides get each other's documents, a host whose ID changed is refused before it
// is asked anything, and the client's helpers for addresses and new replicas.
#include "replication/HostReplication.h"

#include "NetTestSupport.h"
#include "ReplicationFixture.h"
#include "core/IniFile.h"
#include "replication/LanDiscovery.h"
#include "replication/ServeCallbacks.h"
#include "store/KbDirectory.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Runs a server on loopback over one folder and lets client calls replicate a second folder,
// holding a replica of the same database, against it. The server gets its folder and its grants
// through callbacks on a settings file, so a test admits the client by editing that file while the
// server runs. Each test then compares the client's result with the settings file or the database
// files.
class HostServer : public NetServer
{
public:
    // Stopping here ends the serving while the derived object is still whole, before the base part
    // is destroyed.
    ~HostServer() override { stop(); }
};

bool HasTitle(KnowledgeBase& kb, const std::string& title)
{
    const std::vector<std::string> titles = Titles(kb);
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

class HostReplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(hostFolder);
        std::filesystem::create_directories(clientFolder);
        settingsFile = scratch.write("tovix.ini", "[KnowledgeBase]\nFolder=host\n");
        // The host's file is made first because the client's file needs its database UUID to count
        // as a replica of it. Both handles close when SetUp returns, before a test starts a
        // client.
        std::unique_ptr<KnowledgeBase> hostKb = NewKb(hostFolder + "/notizen.kb", hostId);
        databaseId = hostKb->databaseUuid();
        std::string error;
        ASSERT_TRUE(hostKb->setNetReplication(true, error)) << error;
        AddDocument(*hostKb, TextDocument("Vom Host"));
        std::unique_ptr<KnowledgeBase> clientKb = NewKb(clientFolder + "/notizen.kb", clientId, databaseId);
        ASSERT_TRUE(clientKb->setNetReplication(true, error)) << error;
        AddDocument(*clientKb, TextDocument("Vom Klienten"));

        NetServerOptions serverOptions;
        serverOptions.listenAddress = "127.0.0.1";
        // Port 0 lets the system choose a free one, so the address can be built only after start,
        // from the port the server reports.
        serverOptions.ports = {0};
        serverOptions.timeoutMs = 5000;
        serverOptions.answerLanSearch = false;
        serverOptions.folder = ServeFolderCallback(settingsFile);
        serverOptions.isGranted = ServeGrantCallback(settingsFile, nullptr);
        serverOptions.log = log.callback();
        ASSERT_TRUE(server.start(hostId, serverOptions, error)) << error;
        address = "127.0.0.1:" + std::to_string(server.port());
        options.timeoutMs = 5000;
    }

    // Loads the file before changing it, so that requests the server has written there survive the
    // save. A fatal assertion here leaves only this method; the calling test goes on.
    void Grant()
    {
        IniFile settings;
        ASSERT_TRUE(settings.load(settingsFile));
        settings.set("NetGrants", clientId.id, "Klient");
        std::string error;
        ASSERT_TRUE(settings.save(settingsFile, error)) << error;
    }

    // The order matters on destruction: server is declared after log, so it stops before the lines
    // its callback writes to are gone, and scratch goes last.
    ScratchFolder scratch;
    std::string hostFolder = scratch.path("host");
    std::string clientFolder = scratch.path("client");
    std::string settingsFile;
    std::string databaseId;
    Identity hostId = NetTestIdentity("Host");
    Identity clientId = NetTestIdentity("Klient");
    LogLines log;
    HostServer server;
    std::string address;
    NetClientOptions options;
};

} // namespace

TEST_F(HostReplicationTest, StrangerIsRecordedThenReplicatesBothWaysAfterTheGrant)
{
    // The same call is made again after the grant, so the grant is all that separates the refusal
    // from the success.
    NetHostResult refused = ReplicateWithHost(clientId, clientFolder, address, options);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.notGranted);
    EXPECT_EQ(refused.error, "Nicht freigegeben: ID Klient (" + Fingerprint(clientId.publicKey) +
                                 "); beim anbietenden Rechner freigeben");
    IniFile settings;
    ASSERT_TRUE(settings.load(settingsFile));
    // The request is stored under the client's ID, and the first item of its list is the name.
    EXPECT_EQ(SplitSettingsList(settings.get("NetRequests", clientId.id)).front(), "Klient");

    Grant();
    NetHostResult result = ReplicateWithHost(clientId, clientFolder, address, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.peer.identityId, hostId.id);
    // The result's address carries the scheme although the one passed in had none.
    EXPECT_EQ(result.hostAddress, "tovix://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_GT(result.results[0].received, 0);
    EXPECT_GT(result.results[0].sent, 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix; the
    // counts after it are left open.
    EXPECT_EQ(DescribeHostResult(result).rfind(address + " (Host): ", 0), 0u) << DescribeHostResult(result);

    std::unique_ptr<KnowledgeBase> clientKb = OpenExisting(clientFolder + "/notizen.kb", clientId);
    EXPECT_TRUE(HasTitle(*clientKb, "Vom Host"));
    EXPECT_EQ(clientKb->partners().size(), 1u);
    // The host's file is opened only after the server has stopped, so no session is still working
    // on it.
    server.stop();
    std::unique_ptr<KnowledgeBase> hostKb = OpenExisting(hostFolder + "/notizen.kb", hostId);
    EXPECT_TRUE(HasTitle(*hostKb, "Vom Klienten"));
}

// A copy of the client's file put on the host is told apart once. A host that names the client's replica
// UUID after it has pulled from the client holds no copy: the client keeps its replica UUID, run after
// run, and refuses the run instead.
TEST_F(HostReplicationTest, OnlyARealCopyRenewsTheReplicaId)
{
    Grant();
    const std::string clientFile = clientFolder + "/notizen.kb";
    const std::string hostFile = hostFolder + "/notizen.kb";
    // Replaces the host's database by the client's, replica UUID included. This is a real copy, as
    // the host's file holds nothing yet about having pulled from that replica.
    std::filesystem::copy_file(clientFile, hostFile, std::filesystem::copy_options::overwrite_existing);
    NetHostResult copied = ReplicateWithHost(clientId, clientFolder, address, options);
    ASSERT_TRUE(copied.ok) << copied.error;
    ASSERT_EQ(copied.results.size(), 1u);
    EXPECT_TRUE(copied.results[0].copyDetected);
    // Read after the run, so this is the client's new UUID; the temporary closes the file again at
    // once.
    const std::string renewed = OpenExisting(clientFile, clientId)->replicaUuid();

    for (int run = 0; run < 2; ++run) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(hostFile.c_str(), &raw), SQLITE_OK);
        // The host may still be closing its side of the last run when the client's returns.
        sqlite3_busy_timeout(raw, 10000);
        // Writes the client's current UUID into the host's file directly in SQL. The file looks
        // like a copy again, but it still records the earlier exchange with that UUID, and this
        // tells the two cases apart.
        const std::string echo = "UPDATE metadata SET value = '" + renewed + "' WHERE key = 'replica_uuid'";
        EXPECT_EQ(sqlite3_exec(raw, echo.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        NetHostResult echoed = ReplicateWithHost(clientId, clientFolder, address, options);
        // The refusal concerns one database, so it comes as an entry in results and not as an
        // empty list.
        ASSERT_EQ(echoed.results.size(), 1u);
        EXPECT_FALSE(echoed.results[0].ok);
        EXPECT_FALSE(echoed.results[0].copyDetected);
        EXPECT_EQ(
            echoed.results[0].error,
            "Gegenstelle nennt die Replik-Id dieser Datei, die sie von hier kennt; keine Kopie, keine neue Replik-Id");
        EXPECT_EQ(OpenExisting(clientFile, clientId)->replicaUuid(), renewed);
    }
}

TEST_F(HostReplicationTest, WaitingClientRetriesUntilTheGrantIsWrittenAndCanBeCancelled)
{
    // The client tries again every 400 ms for up to 30 s, long enough for the granting thread
    // below to see the request and answer it.
    options.grantWaitMs = 30000;
    options.grantRetryMs = 400;
    std::mutex mutex;
    std::vector<std::string> waits;
    // Keeps only the waiting notices. The mutex also guards the cancelled callback below and is
    // not recursive, so neither callback may call the other.
    options.replication.progress = [&](const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (text.rfind("Warte", 0) == 0) {
            waits.push_back(text);
        }
    };

    // Cancelled while waiting: the run ends without the grant.
    const Identity other = NetTestIdentity("Zweiter");
    NetClientOptions cancelling = options;
    // Turns true with the first waiting notice, so the client has been refused once before it is
    // cancelled. It is set on a copy of the options; the later run must not inherit it.
    cancelling.replication.cancelled = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return !waits.empty();
    };
    const NetHostResult cancelled = ReplicateWithHost(other, clientFolder, address, cancelling);
    EXPECT_FALSE(cancelled.ok);
    // Cancelling does not hide why the client was waiting: the missing grant is still reported.
    EXPECT_TRUE(cancelled.notGranted);
    EXPECT_EQ(cancelled.error, "abgebrochen (keine Freigabe)");

    // The host records the request (its refusal line is counted with the one before from this
    // address); the grant then lands while the client pauses, and the next attempt gets in within the
    // same run. The settings file has two writers, and the last save wins: the grant is written again
    // should the host's save of a request have lost it.
    waits.clear();
    std::atomic<bool> done = false;
    std::thread granter([&] {
        // Gives up after 10 s, well within the client's 30 s. Without a request no grant is
        // written, and the run then ends as a failure instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A load that fails, for instance while the server is saving, counts as no request yet and
        // is tried again after 50 ms.
        for (IniFile requests; !requests.load(settingsFile) || requests.get("NetRequests", clientId.id).empty();) {
            if (done || std::chrono::steady_clock::now() > until) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Runs until the client has returned and writes only while the grant is absent, so
        // normally it saves once.
        while (!done) {
            IniFile settings;
            if (settings.load(settingsFile) && settings.get("NetGrants", clientId.id).empty()) {
                settings.set("NetGrants", clientId.id, "Klient");
                std::string error;
                EXPECT_TRUE(settings.save(settingsFile, error)) << error;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const NetHostResult result = ReplicateWithHost(clientId, clientFolder, address, options);
    // The thread is told to stop and joined before the first fatal assertion: leaving the test
    // with a joinable thread would terminate the whole program.
    done = true;
    granter.join();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.notGranted);
    // Exactly one notice, however many attempts the wait took. The entry from the cancelled run
    // was cleared above and would otherwise count here.
    EXPECT_EQ(waits, std::vector<std::string>{"Warte auf Freigabe auf " + address + " ..."});
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_GT(result.results[0].received, 0);
    EXPECT_TRUE(log.waitFor("Verbunden: Klient (", 0));
    EXPECT_TRUE(HasTitle(*OpenExisting(clientFolder + "/notizen.kb", clientId), "Vom Host"));
    IniFile settings;
    ASSERT_TRUE(settings.load(settingsFile));
    EXPECT_EQ(settings.get("NetGrants", clientId.id), "Klient");
}

TEST_F(HostReplicationTest, HostWithAnotherIdIsRefusedBeforeItIsAnsweredAnything)
{
    Grant();
    // The grant is in place, so the expected ID, which differs from the server's, is the only
    // reason left for a refusal.
    options.expectedIdentity = NetTestIdentity("Früher").id;
    const NetHostResult result = ReplicateWithHost(clientId, clientFolder, address, options);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.otherIdentity);
    EXPECT_EQ(result.error, "Unter " + address + " meldet sich eine andere ID: Host (" + Fingerprint(hostId.publicKey) +
                                "); abgebrochen");
    // The run ends before any database is handled, and the host's file below shows that nothing
    // was sent.
    EXPECT_TRUE(result.results.empty());
    server.stop();
    std::unique_ptr<KnowledgeBase> hostKb = OpenExisting(hostFolder + "/notizen.kb", hostId);
    EXPECT_FALSE(HasTitle(*hostKb, "Vom Klienten"));
}

TEST_F(HostReplicationTest, CatalogMarksLocalFilesAndAnEmptyReplicaCanBeMade)
{
    Grant();
    // This folder holds no replica of the offered database, so the entry comes without a local
    // path.
    const NetHostCatalog catalog = FetchHostCatalog(clientId, scratch.path("leer"), address, options);
    ASSERT_TRUE(catalog.ok) << catalog.error;
    ASSERT_EQ(catalog.entries.size(), 1u);
    EXPECT_TRUE(catalog.entries[0].localPath.empty());
    std::string path;
    std::string error;
    ASSERT_TRUE(CreateEmptyReplica(clientId, scratch.path("leer"), catalog.entries[0], path, error)) << error;
    // The second call for the same entry finds the file just made and refuses, naming its path;
    // the file stays and is filled by the run below.
    EXPECT_FALSE(CreateEmptyReplica(clientId, scratch.path("leer"), catalog.entries[0], path, error));
    EXPECT_EQ(error, "Gibt es hier schon: " + path);
    const NetHostResult filled = ReplicateWithHost(clientId, scratch.path("leer"), address, options);
    ASSERT_TRUE(filled.ok) << filled.error;
    EXPECT_TRUE(HasTitle(*OpenExisting(path, clientId), "Vom Host"));
}

TEST_F(HostReplicationTest, UnreachableAndMalformedAddresses)
{
    NetClientOptions quick = options;
    // With no ports to try, an address that names none cannot reach anything, the running server
    // included. The last message therefore shows an empty port list.
    quick.ports = {};
    std::string scheme;
    EXPECT_FALSE(StripUrlScheme("tovix://", scheme));
    EXPECT_FALSE(StripUrlScheme("TOVIX://host", scheme));
    EXPECT_TRUE(StripUrlScheme("tovix://host:7778", scheme));
    EXPECT_EQ(scheme, "host:7778");
    LanHost lanHost;
    lanHost.address = "10.0.0.2";
    lanHost.port = 7777;
    // Port 7777 is left out of the address, while any difference such as 7778 is written out.
    EXPECT_EQ(LanHostAddress(lanHost), "10.0.0.2");
    lanHost.port = 7778;
    EXPECT_EQ(LanHostAddress(lanHost), "10.0.0.2:7778");

    // The opening bracket is never closed, so the address is rejected as malformed rather than
    // reported as unreachable.
    EXPECT_EQ(ReplicateWithHost(clientId, clientFolder, "[::1", quick).error, "Ungültige Adresse: [::1");
    EXPECT_EQ(ReplicateWithHost(clientId, clientFolder, "127.0.0.1", quick).error,
              "Keine Tovix-Gegenstelle auf 127.0.0.1 (Port )");
}
