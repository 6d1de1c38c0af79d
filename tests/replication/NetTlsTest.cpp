// TLS between two IDs on loopback: both ends learn the other's ID from the key the handshake proved,
// anything but TLS 1.3 with an Ed25519 certificate is refused on either side, a silent peer runs into
// the time-out, and shutdown() from another thread ends a waiting read.
#include "replication/NetTls.h"
#include "replication/NetConnection.h"

#include "NetTestSupport.h"
#include "core/BlockedThread.h"
#include "core/OpenSslHandles.h"

#include <sys/socket.h>

#include <atomic>
#include <future>
#include <thread>

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// Pits the program's TLS ends against each other and against peers built straight from OpenSSL.
// TlsPair joins two of the program's own connections; ForeignContext and RunForeignPeer supply the
// other end with a chosen key and TLS version. A handshake needs both sides to move at once, so
// one side runs on a second thread. That thread borrows the listener and the contexts, so it has
// to be finished before they are destroyed, and the time-outs keep that wait short.
struct SslCtxFree
{
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

enum class PeerKey
{
    None,
    Ed25519,
    EcP256
};

// PeerKey::None would yield an Ed25519 key here, but ForeignContext returns before asking for one.
EvpPkey MakeKey(PeerKey kind)
{
    if (kind == PeerKey::EcP256) {
        return EvpPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    }
    return EvpPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

// A context as another program might build it: any key, any highest TLS version, no checks at all.
SslCtxPtr ForeignContext(PeerKey kind, int maxVersion, std::string& rawPublicKey)
{
    // TLS_method() fits both roles, so the same context can serve as client or as server.
    SslCtxPtr context(SSL_CTX_new(TLS_method()));
    SSL_CTX_set_max_proto_version(context.get(), maxVersion);
    // The foreign side accepts whatever it is shown, so a refusal for the certificate has to come
    // from the side under test.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    if (kind == PeerKey::None) {
        return context;
    }
    const EvpPkey key = MakeKey(kind);
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("fremd"), -1, -1, 0);
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    // Ed25519 hashes within the scheme itself and OpenSSL wants a null digest for it; ECDSA needs
    // one named.
    X509_sign(certificate, key.get(), kind == PeerKey::Ed25519 ? nullptr : EVP_sha256());
    // The context takes its own references to certificate and key, so both can be released here
    // while the context lives on.
    SSL_CTX_use_certificate(context.get(), certificate);
    SSL_CTX_use_PrivateKey(context.get(), key.get());
    X509_free(certificate);
    // Filled for Ed25519 only; for the other kinds `rawPublicKey` stays as the caller passed it.
    if (kind == PeerKey::Ed25519) {
        unsigned char raw[32];
        std::size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &length);
        rawPublicKey.assign(reinterpret_cast<const char*>(raw), length);
    }
    return context;
}

// Runs the foreign side of one handshake on a blocking socket and then waits for the other side to
// close; the socket's time-outs bound every step.
void RunForeignPeer(SSL_CTX* context, NetSocket socket, bool server)
{
    // The receive and send time-outs set below bound blocking calls only, and in blocking mode one
    // SSL call carries the whole handshake.
    SetNonBlocking(socket.get(), false);
    const timeval limit{3, 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, socket.get());
    if ((server ? SSL_accept(ssl) : SSL_connect(ssl)) == 1) {
        char byte = 0;
        // Keeps the socket open after the handshake. A TLS 1.3 client may be done first, and
        // leaving at once could break the connection while the server is still checking the
        // certificate.
        SSL_read(ssl, &byte, 1);
    }
    SSL_free(ssl);
}

// A connected pair on loopback: `server` accepted through the dual-stack listener.
struct TlsPair
{
    TlsPair(const Identity& serverId, const Identity& clientId, int serverTimeoutMs = 5000)
    {
        std::string error;
        NetListener listener;
        EXPECT_TRUE(listener.listen("", {0}, error)) << error;
        // The TlsClient constructor returns only after its handshake, which needs the accept
        // below, so it cannot run on this thread. Listening has already begun, so a connection
        // that comes before the accept simply queues.
        auto client = std::async(std::launch::async, [&] { return TlsClient(clientId, listener.port()); });
        serverContext = NetTlsContext::create(serverId, true, error);
        std::string address;
        NetSocket socket = listener.accept(5000, address);
        server = NetConnection::accept(*serverContext, std::move(socket), address, serverTimeoutMs, error);
        EXPECT_TRUE(server) << error;
        // Waits for the client thread, which uses `listener` by reference. The local `client`
        // hides the member of that name, hence `this->client` below.
        TlsClient connected = client.get();
        // Moving the pointer leaves the context object where it is, so the connection made from it
        // is not disturbed.
        clientContext = std::move(connected.context);
        this->client = std::move(connected.connection);
    }

    // Members are destroyed in reverse order, so both connections go before the contexts they were
    // made from.
    std::unique_ptr<NetTlsContext> serverContext;
    std::unique_ptr<NetTlsContext> clientContext;
    std::unique_ptr<NetConnection> server;
    std::unique_ptr<NetConnection> client;
};

} // namespace

TEST(NetTls, HandshakeGivesEachSideTheOthersId)
{
    const Identity serverId = NetTestIdentity("Server");
    const Identity clientId = NetTestIdentity("Client");
    TlsPair pair(serverId, clientId);
    // TlsPair only reports a failed handshake, so the pointers have to be checked before use.
    ASSERT_TRUE(pair.server && pair.client);

    EXPECT_EQ(pair.server->peerIdentityId(), clientId.id);
    EXPECT_EQ(pair.server->peerKey(), clientId.publicKey);
    EXPECT_EQ(pair.client->peerIdentityId(), serverId.id);
    EXPECT_EQ(pair.client->peerKey(), serverId.publicKey);
    // An IPv4 client seen through the dual-stack socket.
    EXPECT_EQ(pair.server->peerAddress(), "127.0.0.1");
    EXPECT_EQ(pair.client->peerAddress(), "127.0.0.1");

    std::string error;
    ASSERT_TRUE(pair.client->sendAll("hallo", 5, error)) << error;
    char received[5] = {};
    ASSERT_TRUE(pair.server->receiveExact(received, sizeof received, error)) << error;
    EXPECT_EQ(std::string(received, 5), "hallo");
    // All five bytes have been read, so this shows that a read of length zero succeeds without
    // waiting for more data.
    EXPECT_TRUE(pair.server->receiveExact(received, 0, error));
}

TEST(NetTls, LockedIdHasNoContext)
{
    Identity locked = NetTestIdentity("Gesperrt");
    // Only the private key goes; the id and public key stay, and the ID still counts as locked.
    locked.privateKey.clear();
    std::string error;
    EXPECT_FALSE(NetTlsContext::create(locked, true, error));
    EXPECT_EQ(error, "ID ist gesperrt");
}

TEST(NetTls, RefusesPeersWithoutEd25519OrTls13)
{
    const Identity own = NetTestIdentity("Eigen");
    struct Case
    {
        const char* name;
        bool ownSideIsServer;
        PeerKey key;
        int maxVersion;
        std::string errorStart; // empty: accepted
    };
    const std::string handshakeFailed = "TLS-Handshake mit 127.0.0.1 gescheitert";
    const std::string noId = "Gegenstelle ohne Tovix-ID (kein Ed25519-Zertifikat)";
    // The two messages tell the stages apart. An ECDSA peer completes the TLS handshake and is
    // refused afterwards for its key, while a missing client certificate or TLS 1.2 already breaks
    // the handshake.
    const Case cases[] = {
        {"client with Ed25519", true, PeerKey::Ed25519, TLS1_3_VERSION, ""},
        {"client with ECDSA", true, PeerKey::EcP256, TLS1_3_VERSION, noId},
        {"client without certificate", true, PeerKey::None, TLS1_3_VERSION, handshakeFailed},
        {"client with TLS 1.2", true, PeerKey::Ed25519, TLS1_2_VERSION, handshakeFailed},
        {"server with Ed25519", false, PeerKey::Ed25519, TLS1_3_VERSION, ""},
        {"server with ECDSA", false, PeerKey::EcP256, TLS1_3_VERSION, noId},
        {"server with TLS 1.2", false, PeerKey::Ed25519, TLS1_2_VERSION, handshakeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string foreignKey;
        const SslCtxPtr foreign = ForeignContext(c.key, c.maxVersion, foreignKey);
        std::string error;
        NetListener listener;
        ASSERT_TRUE(listener.listen("127.0.0.1", {0}, error)) << error;
        const std::unique_ptr<NetTlsContext> context = NetTlsContext::create(own, c.ownSideIsServer, error);
        ASSERT_TRUE(context) << error;

        std::unique_ptr<NetConnection> connection;
        // Destroying a joinable thread ends the process, so nothing between its start and the join
        // may return early. That is why only EXPECT is used there.
        std::thread peer;
        if (c.ownSideIsServer) {
            peer = std::thread([&] { RunForeignPeer(foreign.get(), ConnectPlain(listener.port()), false); });
            std::string address;
            connection = NetConnection::accept(*context, listener.accept(3000, address), address, 3000, error);
        } else {
            peer = std::thread([&] {
                std::string address;
                RunForeignPeer(foreign.get(), listener.accept(3000, address), true);
            });
            connection = NetConnection::connect(*context, "127.0.0.1", listener.port(), 3000, error);
        }
        const bool accepted = connection != nullptr;
        if (accepted) {
            // The expected ID is computed from the key that ForeignContext read out of OpenSSL,
            // independently of what the connection reports.
            EXPECT_EQ(connection->peerIdentityId(), IdentityUuidFromKey(foreignKey));
        }
        connection.reset(); // lets the foreign peer's last read end
        // Joining before the reset would make each accepted case wait out the 3 s read time-out of
        // the peer.
        peer.join();
        EXPECT_EQ(accepted, c.errorStart.empty()) << error;
        if (!c.errorStart.empty()) {
            // rfind with position 0 tests for a prefix, so the error may go on with details that
            // are not compared.
            EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        }
    }
}

TEST(NetTls, SilentPeerTimesOutAndShutdownWakesAWaitingRead)
{
    // The 150 ms apply to the server end only; the client keeps the 5 s default of TlsClient.
    TlsPair pair(NetTestIdentity("Server"), NetTestIdentity("Client"), 150);
    ASSERT_TRUE(pair.server && pair.client);
    std::string error;
    char byte = 0;
    EXPECT_FALSE(pair.server->receiveExact(&byte, 1, error));
    EXPECT_EQ(error, "Verbindung zu 127.0.0.1 unterbrochen oder Zeitüberschreitung");

    // The client waits up to 5 s; shutdown from here ends the wait at once.
    std::atomic<pid_t> reader = 0;
    auto waiting = std::async(std::launch::async, [&] {
        std::string readError;
        // Published just before the read so that the test thread knows which thread to watch; 0
        // means that it has not got there yet.
        reader = CurrentThreadId();
        const auto started = std::chrono::steady_clock::now();
        const bool got = pair.client->receiveExact(&byte, 1, readError);
        return std::make_pair(got, std::chrono::steady_clock::now() - started);
    });
    // Without this the shutdown could come before the read, and the test would pass without ever
    // waking a waiting one.
    EXPECT_TRUE(AwaitBlockedIn(reader, kSocketWaits)) << "the read never waited";
    pair.client->shutdown();
    const auto [got, waited] = waiting.get();
    EXPECT_FALSE(got);
    // Lies well under the client's 5 s, so a read that merely timed out would fail here.
    EXPECT_LT(waited, std::chrono::seconds(2));
}
