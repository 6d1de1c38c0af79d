// The server's life and its defence against peers: start and stop, the port setting, one session per
// connection with the peer's ID from the handshake, hostile frames that end only their own connection,
// a stop that does not wait for a peer stuck in its handshake, and one deadline for handshake and hello.
#include "replication/NetServer.h"

#include "NetTestSupport.h"
#include "core/BlockedThread.h"
#include "core/Uuid.h"
#include "replication/NetChannel.h"
#include "replication/NetWireLists.h"

#include <sys/socket.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Sends one frame on a fresh client and expects the echo.
void ExpectEcho(const Identity& identity, std::uint32_t port)
{
    // Every call opens its own TLS connection, which closes when the helper returns. The ASSERT
    // lines leave only this helper, so the calling test carries on after a failure recorded here.
    TlsClient client(identity, port);
    ASSERT_TRUE(client.connection);
    NetChannel channel(client.connection.get());
    json answer;
    std::string binary;
    std::string error;
    ASSERT_TRUE(channel.request(json{{"op", "hello"}}, "", answer, binary, error)) << error;
    EXPECT_EQ(answer["was"], "hello");
}

bool IsUuidTextForm(const std::string& text)
{
    // Rendering the parsed value again and comparing demands exactly the spelling toString()
    // gives; a text that merely parses is not enough.
    Uuid parsed;
    return Uuid::parse(text, parsed) && parsed.toString() == text;
}

} // namespace

TEST(NetPorts, SettingValues)
{
    EXPECT_EQ(DefaultNetPorts(), (std::vector<std::uint32_t>{7777, 7778, 7779}));
    struct Case
    {
        const char* value;
        bool ok;
        std::vector<std::uint32_t> ports;
    };
    const std::vector<std::uint32_t> defaults = DefaultNetPorts();
    // Blanks inside the number are dropped too, so " 80 80 " gives 8080, and "auto" is accepted in
    // mixed case. An empty value means the defaults and is no error. 65536 is one more than a port
    // number can hold, and 0 is refused as a setting.
    const Case cases[] = {
        {"auto", true, defaults},  {" AuTo\t", true, defaults}, {"", true, defaults},       {"8080", true, {8080}},
        {" 80 80 ", true, {8080}}, {"0", false, defaults},      {"65536", false, defaults}, {"123456", false, defaults},
        {"80a", false, defaults},  {"-1", false, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The list starts with a port that no case expects: a refused value has to overwrite it
        // with the defaults, and a list left untouched would show up as {1}.
        std::vector<std::uint32_t> ports = {1};
        std::string error;
        EXPECT_EQ(ParsePortSetting(c.value, ports, error), c.ok);
        EXPECT_EQ(ports, c.ports);
        if (!c.ok) {
            EXPECT_EQ(error, std::string("Port=") + c.value + " ungültig, auto (7777-7779)");
        }
    }
}

TEST(NetServer, StartNeedsAnUnlockedIdAndDrawsANewInstance)
{
    const Identity id = NetTestIdentity("Server");
    EchoServer server;
    server.stop(); // idle: nothing happens
    server.startOnLoopback(id);
    ASSERT_TRUE(server.isRunning());
    const std::string firstInstance = server.instance();
    EXPECT_TRUE(IsUuidTextForm(firstInstance));
    // Started again without a stop in between. The second run must draw an instance of its own,
    // which is why the first one was kept as a copy.
    server.startOnLoopback(id);
    EXPECT_NE(server.instance(), firstInstance);

    // Only a copy is locked, and the options are those of the run before, so the locked ID is what
    // this start has to fail on.
    Identity locked = id;
    locked.lock();
    std::string error;
    EXPECT_FALSE(server.start(locked, server.options(), error));
    EXPECT_EQ(error, "Ohne entsperrte ID kann Tovix nichts im Netz anbieten");
    EXPECT_FALSE(server.isRunning()) << "a failed start leaves the earlier run stopped";
    EXPECT_EQ(server.port(), 0u);
}

TEST(NetServer, SessionSeesThePeerItsHandshakeProved)
{
    const Identity serverId = NetTestIdentity("Server");
    const Identity clientId = NetTestIdentity("Client");
    EchoServer server;
    server.startOnLoopback(serverId);
    // One after the other, so the peers are recorded in this order: first the client, then a peer
    // using the server's own ID, which is served as well.
    ExpectEcho(clientId, server.port());
    ExpectEcho(serverId, server.port());
    server.stop();
    const std::vector<NetPeer> peers = server.peers();
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].identityId, clientId.id);
    EXPECT_EQ(peers[0].publicKey, clientId.publicKey);
    EXPECT_EQ(peers[0].fingerprint, Fingerprint(clientId.publicKey));
    EXPECT_EQ(peers[0].address, "127.0.0.1");
    // The hello from ExpectEcho carries no name, so this field stays empty although the handshake
    // has filled the others.
    EXPECT_EQ(peers[0].name, "");
    EXPECT_EQ(peers[1].identityId, serverId.id);
}

TEST(NetServer, HostileFramesEndOnlyTheirOwnConnection)
{
    const Identity serverId = NetTestIdentity("Server");
    const Identity clientId = NetTestIdentity("Client");
    EchoServer server;
    server.startOnLoopback(serverId);
    // A frame is the JSON length, the JSON, the payload length and the payload. {"op":"hello"} has
    // 14 bytes, and U32(0) says that no payload follows.
    const std::string hello = U32(14) + "{\"op\":\"hello\"}" + U32(0);
    // The brackets are balanced, so this is well-formed JSON and only its depth can get it
    // refused.
    std::string deep = "{\"op\":\"x\",\"a\":" + std::string(600, '[') + std::string(600, ']') + "}";
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string sessionError;
    };
    // Lengths are judged by the announced number: the first and third case send nothing of what
    // they announce. Before the hello a single payload byte is too many; after it the limit is 96
    // * 1024 * 1024 = 100663296, so one more gives the 100663297 in the message.
    const Case cases[] = {
        {"huge JSON length", U32(0xFFFFFFF0u), "Nachricht zu groß (4294967280 Bytes) von 127.0.0.1"},
        {"payload before the hello", U32(14) + "{\"op\":\"hello\"}" + U32(1) + "x",
         "Nachricht zu groß (1 Bytes) von 127.0.0.1"},
        {"payload above 96 MiB after the hello", hello + U32(10) + "{\"op\":\"x\"}" + U32(kMaxMessageBinary + 1),
         "Nachricht zu groß (100663297 Bytes) von 127.0.0.1"},
        {"not JSON", U32(5) + "hallo" + U32(0), "ungültige Nachricht von 127.0.0.1"},
        {"wrong protocol", U32(4) + "GET " + U32(0), "ungültige Nachricht von 127.0.0.1"},
        {"nested 600 deep", U32(static_cast<std::uint32_t>(deep.size())) + deep + U32(0),
         "ungültige Nachricht von 127.0.0.1"},
    };
    // Sessions run one after the other: the hostile one of case i, then the echo that follows it.
    std::size_t session = 0;
    // Polls for about 1000 * 5 ms = 5 s at most and then looks once more, so a session that never
    // ends fails the test instead of hanging it.
    const auto sessionsEnded = [&](std::size_t count) {
        for (int wait = 0; wait < 1000 && server.sessionErrors().size() < count; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return server.sessionErrors().size() >= count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TlsClient client(clientId, server.port());
            ASSERT_TRUE(client.connection);
            std::string error;
            ASSERT_TRUE(client.connection->sendAll(c.bytes.data(), c.bytes.size(), error)) << error;
            // Whatever was echoed first, the server then closes the connection.
            NetChannel channel(client.connection.get());
            json answer;
            std::string binary;
            while (channel.receive(answer, binary, error)) {
            }
            EXPECT_NE(error.find("unterbrochen"), std::string::npos) << error;
        }
        // Each session's end is recorded by its own server thread; the next session starts only once
        // it is, so the errors stay in session order however the threads are scheduled.
        ASSERT_TRUE(sessionsEnded(session + 1));
        ExpectEcho(clientId, server.port());
        ASSERT_TRUE(sessionsEnded(session + 2));
        // Hostile sessions take the even places, because the echo's session leaves an entry too
        // once its client disconnects. The third case starts with session at 4: it waits for 5
        // entries, then for 6, and reads entry 4.
        EXPECT_EQ(server.sessionErrors()[session], c.sessionError);
        session += 2;
    }

    // A peer that does not speak TLS at all is turned away in the handshake.
    NetSocket plain = ConnectPlain(server.port());
    ASSERT_TRUE(plain.isOpen());
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    // MSG_NOSIGNAL makes writing to a connection the server has already closed a failed send;
    // otherwise SIGPIPE could end the whole test program.
    ASSERT_EQ(send(plain.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    EXPECT_TRUE(PeerClosesWithin(plain.get(), 5000));
    EXPECT_TRUE(
        server.log.waitFor("Verbindung von 127.0.0.1 abgelehnt: TLS-Handshake mit 127.0.0.1 gescheitert", 2000));
    ExpectEcho(clientId, server.port());
}

TEST(NetServer, StopDoesNotWaitForAStuckPeer)
{
    const Identity serverId = NetTestIdentity("Server");
    enum class Peer
    {
        Silent,
        HalfClientHello,
        WaitingSession,
        QueuedBehindASession
    };
    const std::string handshakeFailed = "Verbindung von 127.0.0.1 abgelehnt: TLS-Handshake mit 127.0.0.1 gescheitert";
    for (const Peer kind : {Peer::Silent, Peer::HalfClientHello, Peer::WaitingSession, Peer::QueuedBehindASession}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EchoServer server;
        // The timeout of 30 s is far above the 1.5 s allowed for stop() below, so a stop that
        // merely sat out the timeout would fail.
        server.startOnLoopback(serverId, 30000);
        // Taken after the server's start and before a peer connects, so that the threads counted
        // as new below are those that serve the peers.
        const std::set<pid_t> before = ThreadIds();
        NetSocket plain;
        std::unique_ptr<TlsClient> client;
        if (kind == Peer::Silent || kind == Peer::HalfClientHello || kind == Peer::QueuedBehindASession) {
            if (kind == Peer::QueuedBehindASession) {
                ExpectEcho(serverId, server.port()); // warm-up: the server answers at all
                client = std::make_unique<TlsClient>(serverId, server.port());
            }
            plain = ConnectPlain(server.port());
            ASSERT_TRUE(plain.isOpen());
            if (kind == Peer::HalfClientHello) {
                // A TLS record header announcing 0x0200 = 512 bytes, followed by only the first
                // two bytes of a ClientHello. The explicit length 7 is needed because the text
                // contains zero bytes; without it the string would end after four.
                const std::string start("\x16\x03\x01\x02\x00\x01\x00", 7);
                ASSERT_EQ(send(plain.get(), start.data(), start.size(), MSG_NOSIGNAL), 7);
            }
        } else {
            // The handshake is completed but no hello follows, so the server's session is left
            // waiting for its first message.
            client = std::make_unique<TlsClient>(serverId, server.port());
        }
        // Stopped only once each peer's thread waits for it: the one before the session in the queue.
        const std::size_t peers = kind == Peer::QueuedBehindASession ? 2 : 1;
        ASSERT_TRUE(AwaitNewThreadsBlockedIn(before, peers, kSocketOrLockWaits));
        const Clock::time_point started = Clock::now();
        server.stop();
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
        EXPECT_FALSE(server.isRunning());
        if (plain.isOpen()) {
            EXPECT_TRUE(PeerClosesWithin(plain.get(), 1000));
        }
        // The queued peer is left out here, and the waiting session is past its handshake. A wait
        // of 0 demands that the line is already in the log when stop() returns.
        if (kind == Peer::Silent || kind == Peer::HalfClientHello) {
            EXPECT_TRUE(server.log.waitFor(handshakeFailed, 0));
        }
    }
}

TEST(NetServer, HandshakeAndHelloShareOneDeadline)
{
    const Identity serverId = NetTestIdentity("Server");
    EchoServer server;
    server.startOnLoopback(serverId, 600); // deadline min(600, kHelloTimeoutMs)
    for (const bool afterHandshake : {false, true}) {
        SCOPED_TRACE(afterHandshake ? "trickled hello" : "trickled handshake");
        std::unique_ptr<TlsClient> client;
        NetSocket plain;
        if (afterHandshake) {
            client = std::make_unique<TlsClient>(serverId, server.port());
            ASSERT_TRUE(client->connection);
        } else {
            plain = ConnectPlain(server.port());
            ASSERT_TRUE(plain.isOpen());
            ASSERT_EQ(send(plain.get(), "\x16\x03\x01\x10\x00", 5, MSG_NOSIGNAL), 5);
        }
        // One byte every 100 ms keeps every single wait short; only the deadline ends it.
        const Clock::time_point started = Clock::now();
        bool closed = false;
        std::string error;
        // Announces 100 bytes of JSON and is continued with blanks. At most 40 bytes are sent in
        // all, length included, so the frame is never complete and cannot end the wait by being
        // parsed.
        const std::string frameStart = U32(100) + "{";
        // 40 rounds of 100 ms last about 4 s, longer than the 3 s allowed below, so a server
        // without an overall deadline fails the test.
        for (int i = 0; i < 40 && !closed; ++i) {
            if (afterHandshake) {
                const char byte = i < static_cast<int>(frameStart.size()) ? frameStart[i] : ' ';
                closed = !client->connection->sendAll(&byte, 1, error);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } else {
                // An empty literal still holds its terminating zero, which is the one byte sent.
                // Waiting up to 100 ms for the close also sets the pace.
                closed = send(plain.get(), "", 1, MSG_NOSIGNAL) != 1 || PeerClosesWithin(plain.get(), 100);
            }
        }
        // Sending can succeed for a while after the other side has closed, so a last read settles
        // whether the connection is gone.
        if (afterHandshake && !closed) {
            char byte = 0;
            closed = !client->connection->receiveExact(&byte, 1, error);
        }
        EXPECT_TRUE(closed);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3000));
    }
    server.stop();
    const std::vector<std::string> errors = server.sessionErrors();
    // Only the trickled hello reached a session. The trickled handshake failed before one began
    // and therefore appears in the log alone.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Verbindung zu 127.0.0.1 unterbrochen oder Zeitüberschreitung");
    EXPECT_TRUE(server.log.waitFor("Verbindung von 127.0.0.1 abgelehnt: TLS-Handshake", 0));
}
