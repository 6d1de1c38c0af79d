// A TLS connection over a non-blocking TCP socket: dialling with a time-out per address, the handshake
// with the extraction of the peer's Ed25519 key, and reads and writes whose every wait is a bounded poll.
#include "replication/NetConnection.h"

#include "core/Identity.h"
#include "replication/NetTls.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

struct X509Free
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// A non-blocking connect to one resolved address, bounded by `timeoutMs` and ended by `cancelled`.
NetSocket ConnectOne(const addrinfo& address, int timeoutMs, const std::function<bool()>& cancelled, bool& wasCancelled)
{
    wasCancelled = false;
    NetSocket candidate(
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol));
    if (!candidate.isOpen()) {
        return NetSocket();
    }
    if (::connect(candidate.get(), address.ai_addr, address.ai_addrlen) == 0) {
        return candidate;
    }
    if (errno != EINPROGRESS || !WaitForSocket(candidate.get(), true, timeoutMs, cancelled, wasCancelled)) {
        return NetSocket();
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (getsockopt(candidate.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
        return NetSocket();
    }
    return candidate;
}

} // namespace

NetConnection::NetConnection(NetSocket connectedSocket, const std::string& peer, int waitMs)
    : socket(std::move(connectedSocket)), address(peer), timeoutMs(waitMs)
{
    // Every message is written whole and then answered: without this, the tail of a message waits for
    // the peer's delayed acknowledgement of its head, and each round trip stalls for tens of
    // milliseconds.
    const int one = 1;
    setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

NetConnection::~NetConnection()
{
    if (ssl != nullptr) {
        if (isTlsUsable) {
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ERR_clear_error();
    }
}

std::unique_ptr<NetConnection> NetConnection::connect(NetTlsContext& context, const std::string& host,
                                                      std::uint32_t port, int timeoutMs, std::string& error,
                                                      const std::function<bool()>& cancelled)
{
    if (!StartNetworking(error)) {
        return nullptr;
    }
    bool wasCancelled = false;
    const AddrInfoList list = ResolveStreamAddresses(host, port, cancelled, wasCancelled);
    if (wasCancelled) {
        error = "abgebrochen";
        return nullptr;
    }
    if (!list) {
        error = "Rechner nicht gefunden: " + host;
        return nullptr;
    }
    error = "keine Verbindung zu " + host + ":" + std::to_string(port);
    for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
        NetSocket connected = ConnectOne(*address, timeoutMs, cancelled, wasCancelled);
        if (wasCancelled) {
            error = "abgebrochen";
            return nullptr;
        }
        if (!connected.isOpen()) {
            continue;
        }
        std::unique_ptr<NetConnection> connection(new NetConnection(std::move(connected), host, timeoutMs));
        connection->setCancel(cancelled);
        if (!connection->handshake(context, error)) {
            return nullptr;
        }
        return connection;
    }
    return nullptr;
}

std::unique_ptr<NetConnection> NetConnection::accept(NetTlsContext& context, NetSocket socket,
                                                     const std::string& peerAddress, int timeoutMs, std::string& error)
{
    std::unique_ptr<NetConnection> connection = adopt(std::move(socket), peerAddress, timeoutMs);
    if (!connection->handshake(context, error)) {
        return nullptr;
    }
    return connection;
}

std::unique_ptr<NetConnection> NetConnection::adopt(NetSocket socket, const std::string& peerAddress, int timeoutMs)
{
    SetNonBlocking(socket.get(), true);
    return std::unique_ptr<NetConnection>(new NetConnection(std::move(socket), peerAddress, timeoutMs));
}

void NetConnection::setProgressRule(int graceMs, int bytesPerSecond)
{
    progressGraceMs = graceMs;
    progressBytesPerSecond = bytesPerSecond;
    currentTurn = Turn::None;
}

void NetConnection::beginTurn(Turn turn)
{
    if (turn != currentTurn) {
        currentTurn = turn;
        turnStart = std::chrono::steady_clock::now();
        turnBytes = 0;
    }
}

bool NetConnection::waitForPeer(bool forWrite)
{
    int wait = timeoutMs;
    bool progressBounds = false;
    if (progressBytesPerSecond > 0) {
        const auto allowed = std::chrono::milliseconds(
            progressGraceMs + static_cast<std::int64_t>(turnBytes * 1000 / std::uint64_t(progressBytesPerSecond)));
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(turnStart + allowed -
                                                                                     std::chrono::steady_clock::now())
                                   .count();
        if (remaining <= 0) {
            isTooSlow = true;
            return false;
        }
        progressBounds = remaining < wait;
        wait = static_cast<int>(std::min<long long>(wait, remaining));
    }
    if (deadline) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
        if (remaining <= 0) {
            return false;
        }
        progressBounds = progressBounds && wait <= remaining;
        wait = static_cast<int>(std::min<long long>(wait, remaining));
    }
    if (WaitForSocket(socket.get(), forWrite, wait, cancel, isCancelled)) {
        return true;
    }
    isTooSlow = progressBounds && !isCancelled;
    return false;
}

template <typename Call> bool NetConnection::runSsl(Call call)
{
    for (;;) {
        ERR_clear_error();
        const int result = call();
        if (result == 1) {
            return true;
        }
        const int reason = SSL_get_error(ssl, result);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
            if (waitForPeer(reason == SSL_ERROR_WANT_WRITE)) {
                continue;
            }
            return false;
        }
        if (reason == SSL_ERROR_SYSCALL || reason == SSL_ERROR_SSL) {
            isTlsUsable = false;
        }
        return false;
    }
}

bool NetConnection::handshake(NetTlsContext& context, std::string& error)
{
    ERR_clear_error();
    if (ssl != nullptr || !socket.isOpen()) {
        error = "TLS";
        return false;
    }
    ssl = SSL_new(context.get());
    if (ssl == nullptr || SSL_set_fd(ssl, socket.get()) != 1) {
        error = AppendTlsError("TLS");
        return false;
    }
    const bool server = context.isServer();
    if (!runSsl([this, server] { return server ? SSL_accept(ssl) : SSL_connect(ssl); })) {
        error = AppendTlsError("TLS-Handshake mit " + address + " gescheitert");
        if (isCancelled) {
            error = "abgebrochen";
        }
        return false;
    }
    isTlsUsable = true;
    // A large write then reports each record that went out, which the progress rule counts.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE);
    const std::unique_ptr<X509, X509Free> certificate(SSL_get1_peer_certificate(ssl));
    EVP_PKEY* publicKey = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
    unsigned char raw[32] = {};
    std::size_t rawLength = sizeof raw;
    if (publicKey == nullptr || EVP_PKEY_get_base_id(publicKey) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_public_key(publicKey, raw, &rawLength) != 1 || rawLength != sizeof raw) {
        ERR_clear_error();
        error = "Gegenstelle ohne Tovix-ID (kein Ed25519-Zertifikat)";
        return false;
    }
    key.assign(reinterpret_cast<const char*>(raw), sizeof raw);
    identityId = IdentityUuidFromKey(key);
    return true;
}

std::string NetConnection::failureText(const char* what) const
{
    if (isCancelled) {
        return "abgebrochen";
    }
    if (isTooSlow) {
        return "Verbindung zu " + address + " zu langsam";
    }
    return "Verbindung zu " + address + " " + what;
}

bool NetConnection::sendAll(const char* data, std::size_t length, std::string& error)
{
    beginTurn(Turn::Sending);
    std::size_t sent = 0;
    while (sent < length) {
        std::size_t written = 0;
        if (ssl == nullptr || key.empty() ||
            !runSsl([&] { return SSL_write_ex(ssl, data + sent, length - sent, &written); }) || written == 0) {
            ERR_clear_error();
            error = failureText("unterbrochen (Senden)");
            return false;
        }
        sent += written;
        turnBytes += written;
    }
    return true;
}

bool NetConnection::receiveExact(void* buffer, std::size_t length, std::string& error)
{
    beginTurn(Turn::Receiving);
    char* target = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < length) {
        std::size_t read = 0;
        if (ssl == nullptr || key.empty() ||
            !runSsl([&] { return SSL_read_ex(ssl, target + got, length - got, &read); }) || read == 0) {
            ERR_clear_error();
            error = failureText("unterbrochen oder Zeitüberschreitung");
            return false;
        }
        got += read;
        turnBytes += read;
    }
    return true;
}

void NetConnection::shutdown()
{
    if (socket.isOpen()) {
        ::shutdown(socket.get(), SHUT_RDWR);
    }
}

void NetConnection::setDeadline(int milliseconds)
{
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

void NetConnection::clearDeadline()
{
    deadline.reset();
}
