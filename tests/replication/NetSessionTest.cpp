// The server's session over loopback TLS: who is admitted and how the others are refused, the catalog
// and the opening of offered databases, replication in both directions over one connection, and peers
// that misbehave without stopping the server.
#include "NetTestSupport.h"
#include "ReplicationFixture.h"
#include "core/BlockedIdentities.h"
#include "replication/NetChannel.h"
#include "replication/NetRequests.h"
#include "replication/NetSource.h"
#include "replication/NetWireLists.h"
#include "replication/Replicator.h"

#include <sys/socket.h>

#include <atomic>
#include <set>

namespace {

// A real server on 127.0.0.1 offering one folder, with a grant list the test controls.
class SessionServer : public NetServer
{
public:
    // The callbacks given to the server use this class's mutex, sets and log, which are destroyed
    // before the base class's destructor runs. Stopping here ends the server while they still
    // exist.
    ~SessionServer() override { stop(); }

    void start(const Identity& identity, const std::string& folder)
    {
        NetServerOptions options;
        options.listenAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, which the tests then read from port(). That way
        // they do not depend on the default ports being unused.
        options.ports = {0};
        options.timeoutMs = 5000;
        options.program = "Tovix-Test";
        options.answerLanSearch = false;
        options.folder = [folder] { return folder; };
        // Counts each time the server asks, whatever the answer, so a test can prove that a peer
        // was decided on without consulting the grants.
        options.isGranted = [this](const NetPeer& peer) {
            ++grantAsked;
            const std::lock_guard<std::mutex> lock(mutex);
            return granted.count(peer.identityId) > 0;
        };
        options.isRefused = [this](const NetPeer& peer) {
            const std::lock_guard<std::mutex> lock(mutex);
            return refused.count(peer.identityId) > 0;
        };
        options.log = log.callback();
        options.databaseChanged = [this](const std::string& path) {
            const std::lock_guard<std::mutex> lock(mutex);
            changed.push_back(path);
        };
        std::string error;
        // The qualified name is needed because this class's own start() hides the one it inherits.
        ASSERT_TRUE(NetServer::start(identity, options, error)) << error;
    }

    // The callbacks hold this lock while they use granted, refused and changed. The tests fill the
    // two sets before their first client connects; grantAsked is atomic and is counted outside the
    // lock.
    std::mutex mutex;
    std::set<std::string> granted;
    std::set<std::string> refused;
    std::vector<std::string> changed;
    std::atomic<int> grantAsked = 0;
    LogLines log;
};

// The channel works on the connection owned by tls, so tls has to stay declared before it: it is
// built first and destroyed last.
struct Client
{
    Client(const Identity& identity, std::uint32_t port) : tls(identity, port), channel(tls.connection.get()) {}

    json hello(json message)
    {
        json answer;
        std::string binary;
        error.clear();
        // A refusal also makes request() return false, but the channel stays intact and the
        // server's answer is returned for its code and message. Only a broken connection gives a
        // null json.
        if (!channel.request(message, "", answer, binary, error) && channel.isBroken()) {
            return json();
        }
        return answer;
    }
    json ask(const json& message)
    {
        json answer;
        std::string binary;
        error.clear();
        // The result is not checked here: on an error answer the caller finds the server's text in
        // the error member and can go on using the same channel.
        channel.request(message, "", answer, binary, error);
        return answer;
    }

    TlsClient tls;
    NetChannel channel;
    std::string error;
};

json Hello(const std::string& name = "Klient", const std::string& instance = "")
{
    return json{{"op", "hello"}, {"protocol", 1}, {"name", name}, {"program", "Test"}, {"instance", instance}};
}

// Members are built in this order and destroyed in reverse: the folder path needs scratch, and the
// server, declared last, goes before the knowledge base and the folder it offers. SetUp grants
// nobody, so each test admits its own clients.
class NetSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(serverFolder);
        serverKb = NewKb(serverFolder + "/a.kb", serverId);
        std::string error;
        ASSERT_TRUE(serverKb->setNetReplication(true, error)) << error;
        server.start(serverId, serverFolder);
    }

    ScratchFolder scratch;
    std::string serverFolder = scratch.path("server");
    Identity serverId = NetTestIdentity("Server");
    Identity clientId = NetTestIdentity("Klient");
    std::unique_ptr<KnowledgeBase> serverKb;
    SessionServer server;
};

} // namespace

TEST_F(NetSessionTest, AdmissionRefusesWithTheRightAnswer)
{
    const Identity blocked = NetTestIdentity("Gesperrt");
    const Identity refused = NetTestIdentity("Abgelehnt");
    BlockedIdentities::install({blocked.id});
    // The blocked ID is granted as well, so its case shows that a block outweighs a grant.
    server.granted = {clientId.id, blocked.id};
    server.refused = {refused.id};
    struct Case
    {
        const char* what;
        const Identity* id;
        json hello;
        std::string op;
        std::string code;
        std::string messageStart;
    };
    // The refusals name "Klient" because that is the name in the hello, not the one the test
    // identity was made with. A missing protocol counts as 0. The own instance is refused even for
    // a granted ID, while the server's own ID gets in without being granted.
    const Case cases[] = {
        {"protocol 2", &clientId,
         [] {
             json h = Hello();
             h["protocol"] = 2;
             return h;
         }(),
         "error", "", "Protokoll 2 statt 1: bitte Tovix"},
        {"no protocol", &clientId,
         [] {
             json h = Hello();
             h.erase("protocol");
             return h;
         }(),
         "error", "", "Protokoll 0 statt 1"},
        {"own instance", &clientId, Hello("Klient", server.instance()), "error", "own_instance", "eigene Instanz"},
        {"blocked", &blocked, Hello(), "error", "denied", "Abgelehnt: ID Klient ("},
        {"refused", &refused, Hello(), "error", "denied", "Abgelehnt: ID Klient ("},
        {"own id", &serverId, Hello(), "hello", "", ""},
        {"granted", &clientId, Hello(), "hello", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(*c.id, server.port());
        // Read before the hello, so the comparison below covers this one admission only.
        const int asked = server.grantAsked;
        const json answer = client.hello(c.hello);
        EXPECT_EQ(answer.value("op", ""), c.op);
        EXPECT_EQ(answer.value("code", ""), c.code);
        // rfind with position 0 tests for a prefix. The admitted cases expect an empty start,
        // which matches any text, so only their op and code are really compared.
        EXPECT_EQ(answer.value("message", "").rfind(c.messageStart, 0), 0u) << answer.dump();
        // A blocked peer and the server's own ID are settled before the grants come into play, so
        // the callback must not have been asked.
        if (c.id == &blocked || c.id == &serverId) {
            EXPECT_EQ(server.grantAsked, asked);
        }
    }
    // The list is installed through a static call and not held by the fixture, so it is emptied
    // again for the tests that follow.
    BlockedIdentities::install({});
}

// A stranger's name is cleaned in the answer and in the log line of its refusal, the first from its
// address in this minute.
TEST_F(NetSessionTest, AStrangersNameIsCleanedInTheAnswerAndTheLog)
{
    const Identity stranger = NetTestIdentity("Fremd");
    Client client(stranger, server.port());
    const json answer = client.hello(Hello("Böse\n[NetGrants]; x"));
    EXPECT_EQ(answer.value("code", ""), "not_granted");
    EXPECT_EQ(answer.value("message", "").find('\n'), std::string::npos);
    // Line break and semicolon are gone while the brackets stay: "Böse\n[NetGrants]; x" becomes
    // "Böse[NetGrants] x", which can neither start a line of its own nor separate entries.
    EXPECT_TRUE(server.log.waitFor("Nicht freigegeben: Böse[NetGrants] x (", 2000));
}

TEST_F(NetSessionTest, CatalogOpenAndReplicationInBothDirections)
{
    server.granted = {clientId.id};
    AddDocument(*serverKb, TextDocument("Vom Server"));
    // Created with the server's database UUID, so both files are replicas of one database. Each
    // gets a document the other lacks, which gives either direction something to carry.
    std::unique_ptr<KnowledgeBase> clientKb =
        NewKb(scratch.path("client.kb"), clientId, serverKb->databaseUuid(), "Notizen");
    AddDocument(*clientKb, TextDocument("Vom Klienten"));

    Client client(clientId, server.port());
    ASSERT_EQ(client.hello(Hello()).value("op", ""), "hello");
    const json catalog = client.ask(json{{"op", "catalog"}});
    ASSERT_EQ(catalog["kbs"].size(), 1u);
    EXPECT_EQ(catalog["kbs"][0]["database"], serverKb->databaseUuid());

    // The wrong requests from here on are answered with an error and leave the session open: the
    // same connection goes on to open the database and replicate.
    EXPECT_EQ(client.ask(json{{"op", "log_at"}, {"seq", 1}}).value("op", ""), "error");
    EXPECT_EQ(client.error, "keine Datenbank geöffnet");
    client.ask(json{{"op", "open"}, {"database", "nicht-da"}});
    EXPECT_EQ(client.error, "Datenbank wird hier nicht angeboten");
    const json opened = client.ask(json{{"op", "open"}, {"database", serverKb->databaseUuid()}});
    ASSERT_EQ(opened.value("op", ""), "ok") << client.error;
    EXPECT_EQ(opened["replica"], serverKb->replicaUuid());
    client.ask(json{{"op", "frobnicate"}});
    EXPECT_EQ(client.error, "unbekannte Anfrage: frobnicate");

    // The client pulls from the server.
    NetSource source(&client.channel, serverKb->databaseUuid(), opened["replica"], "tovix://127.0.0.1", "Server");
    KbImportStats stats;
    bool fullPass = false;
    std::string error;
    ASSERT_TRUE(Replicator::pull(*clientKb, source, ReplicationOptions(), stats, fullPass, error)) << error;
    EXPECT_GT(stats.received, 0);

    // The server pulls from the client, which answers its requests until "pulled".
    ASSERT_TRUE(client.channel.send(json{{"op", "pull_me"}, {"replica", clientKb->replicaUuid()}, {"name", "Notizen"}},
                                    "", error));
    json pulled;
    // The bound keeps a server that goes on asking and never reports "pulled" from holding the
    // test for ever.
    for (int i = 0; i < 10000; ++i) {
        json message;
        std::string payload;
        ASSERT_TRUE(client.channel.receive(message, payload, error)) << error;
        if (message["op"] == "pulled") {
            pulled = message;
            break;
        }
        ASSERT_TRUE(AnswerReplicationRequest(client.channel, clientKb.get(), message, payload, error)) << error;
    }
    // The default is false, so a report without the field fails as well.
    EXPECT_TRUE(pulled.value("ok", false)) << pulled.dump();
    EXPECT_GT(pulled.value("received", 0), 0);
    ASSERT_TRUE(client.channel.send(json{{"op", "bye"}}, "", error));
    // This line is awaited before the file is opened again below, so that the check does not run
    // ahead of the session's end.
    EXPECT_TRUE(server.log.waitFor("Notizen mit Klient (", 3000));

    // Opened anew instead of asking serverKb, so the title has to come from what the session
    // stored in the file.
    std::unique_ptr<KnowledgeBase> reread = OpenExisting(serverFolder + "/a.kb", serverId);
    const std::vector<std::string> titles = Titles(*reread);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Vom Klienten"), titles.end());
    ReplicationPartner row;
    EXPECT_TRUE(reread->findPartner(clientKb->replicaUuid(), row));
    const std::lock_guard<std::mutex> lock(server.mutex);
    // One entry although data went both ways: the client's pull only read from the server's
    // database, and the server's own pull is reported once.
    EXPECT_EQ(server.changed.size(), 1u);
}

TEST_F(NetSessionTest, PullFromTheSameReplicaIsRefused)
{
    server.granted = {clientId.id};
    Client client(clientId, server.port());
    ASSERT_EQ(client.hello(Hello()).value("op", ""), "hello");
    client.ask(json{{"op", "open"}, {"database", serverKb->databaseUuid()}});
    // The client passes off the server's own replica as its own. The refusal arrives as a regular
    // "pulled" report with ok false, not as an error answer.
    const json pulled = client.ask(json{{"op", "pull_me"}, {"replica", serverKb->replicaUuid()}, {"name", "x"}});
    EXPECT_EQ(pulled.value("op", ""), "pulled");
    // The default is true here, so a report that lacks the field does not pass for a refusal.
    EXPECT_FALSE(pulled.value("ok", true));
    EXPECT_EQ(pulled.value("error", ""), "gleiche Replik-Id");
}

TEST_F(NetSessionTest, HostilePeersEndOnlyTheirOwnConnection)
{
    server.granted = {clientId.id};
    {
        // A first message that is no hello gets no answer.
        Client client(clientId, server.port());
        // The ID is granted, so it is the wrong first message alone that ends the connection. The
        // null json stands for a broken channel without an answer.
        EXPECT_TRUE(client.hello(json{{"op", "catalog"}}).is_null());
        EXPECT_TRUE(server.log.waitFor("kein hello", 2000));
    }
    {
        // A stranger may not send a payload before admission, however small.
        Client client(clientId, server.port());
        std::string error;
        // Sending still succeeds, since the bytes leave before the server has judged them; the
        // refusal shows only in the answer that never comes.
        ASSERT_TRUE(client.channel.send(Hello(), "x", error));
        json answer;
        std::string binary;
        EXPECT_FALSE(client.channel.receive(answer, binary, error));
    }
    {
        // A huge announced length on TLS, and plain bytes without TLS.
        Client client(clientId, server.port());
        std::string error;
        std::string frame;
        // Only these four bytes are sent, so the server has to give up on the announced length
        // without waiting for a body.
        AppendU32BigEndian(frame, 0xFFFFFFFFu);
        ASSERT_TRUE(client.tls.connection->sendAll(frame.data(), frame.size(), error));
        json answer;
        std::string binary;
        EXPECT_FALSE(client.channel.receive(answer, binary, error));
        NetSocket plain = ConnectPlain(server.port());
        ASSERT_EQ(::send(plain.get(), "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL), 18);
        EXPECT_TRUE(PeerClosesWithin(plain.get(), 3000));
    }
    // A new connection after all of these must still be admitted.
    Client client(clientId, server.port());
    EXPECT_EQ(client.hello(Hello()).value("op", ""), "hello");
}

TEST_F(NetSessionTest, PeerWithoutAnIdKeyIsRefusedBeforeItsHelloAndTheServerServesOn)
{
    // Everybody would be admitted: only the missing ID key can keep these peers out.
    server.granted = {clientId.id};
    // Built by hand because the foreign TLS client takes raw bytes: JSON length, a valid hello,
    // and a payload length of 0. With a correct hello on the wire, the refusal cannot be blamed on
    // the message.
    std::string frame;
    const std::string hello = CompactJson(Hello());
    AppendU32BigEndian(frame, static_cast<std::uint32_t>(hello.size()));
    frame += hello;
    AppendU32BigEndian(frame, 0);
    for (const ForeignKey key : {ForeignKey::Rsa, ForeignKey::EcP256}) {
        SCOPED_TRACE(key == ForeignKey::Rsa ? "RSA" : "P-256");
        const int asked = server.grantAsked;
        const ForeignTlsOutcome outcome = RunForeignTlsClient(key, server.port(), frame);
        EXPECT_TRUE(outcome.handshakeDone) << "TLS itself accepts any certificate";
        EXPECT_EQ(outcome.answer, "") << "no hello answer, no error text";
        EXPECT_TRUE(server.log.waitFor(
            "Verbindung von 127.0.0.1 abgelehnt: Gegenstelle ohne Tovix-ID (kein Ed25519-Zertifikat)", 3000));
        // Unchanged, so the peer was turned away before the question of a grant came up.
        EXPECT_EQ(server.grantAsked, asked);

        Client client(clientId, server.port());
        EXPECT_EQ(client.hello(Hello()).value("op", ""), "hello");
        EXPECT_EQ(client.ask(json{{"op", "catalog"}})["kbs"].size(), 1u);
    }
    // Only the two well-behaved sessions were ever admitted.
    const std::vector<std::string> lines = server.log.lines();
    // Each of the two rounds admits one proper client, which makes two lines starting with
    // "Verbunden: ". A third would mean that a peer without an ID key had got in.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Verbunden: ", 0) == 0; }),
              2);
}
