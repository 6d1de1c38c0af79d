// Shared ground of the network tests: streams fed from memory, a server whose session echoes frames,
// plain TCP clients that misbehave on purpose, log collection across threads, and a way to run one test
// again inside a private network namespace. Every socket here talks to loopback only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Identity.h"
#include "replication/NetConnection.h"
#include "replication/NetServer.h"
#include "replication/NetTls.h"

// A new unlocked ID.
Identity NetTestIdentity(const std::string& name);

// A frame's four-byte big-endian length prefix, for writing frames by hand.
std::string U32(std::uint32_t value);

// A stream that delivers `input`, then `fillerBytes` zero bytes, then fails like a broken connection;
// what is sent is collected in `output`.
class MemoryStream : public NetStream
{
public:
    explicit MemoryStream(std::string bytes = std::string(), std::size_t filler = 0)
        : input(std::move(bytes)), fillerBytes(filler)
    {
    }

    bool sendAll(const char* data, std::size_t length, std::string& error) override;
    bool receiveExact(void* buffer, std::size_t length, std::string& error) override;
    const std::string& peerAddress() const override { return address; }

    std::string input;
    std::size_t fillerBytes = 0;
    std::string output;
    std::string address = "gegenstelle";

private:
    std::size_t pos = 0;
};

// Log lines gathered from any thread.
class LogLines
{
public:
    std::function<void(const std::string&)> callback();
    std::vector<std::string> lines() const;
    // Waits at most `timeoutMs` until `atLeast` lines contain `part`.
    bool waitFor(const std::string& part, int timeoutMs, std::size_t atLeast = 1) const;
    // The lines that contain `part`.
    std::size_t count(const std::string& part) const;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> collected;
};

// A server whose session answers every frame with {"op":"echo","was":<op>} and the same payload. Like
// a real session it reads the first frame under the hello deadline and without payload, then clears
// both. It remembers the peers it served and the error that ended each session.
class EchoServer : public NetServer
{
public:
    ~EchoServer() override { stop(); }

    // Starts on a system-chosen port of 127.0.0.1, failing the test when it does not start.
    void startOnLoopback(const Identity& identity, int timeoutMs = 30000, bool answerLanSearch = false);

    std::vector<NetPeer> peers() const;
    std::vector<std::string> sessionErrors() const;

    LogLines log;

protected:
    void serveSession(NetConnection& connection, NetPeer& peer) override;

private:
    mutable std::mutex mutex;
    std::vector<NetPeer> servedPeers;
    std::vector<std::string> endings;
};

// A TLS client of `identity` connected to 127.0.0.1:port, failing the test when it cannot connect.
struct TlsClient
{
    TlsClient(const Identity& identity, std::uint32_t port, int timeoutMs = 5000);

    std::unique_ptr<NetTlsContext> context;
    std::unique_ptr<NetConnection> connection;
};

// The key of a certificate that no Tovix ID makes.
enum class ForeignKey
{
    Rsa,
    EcP256
};

// A TLS 1.3 client as another program might build it: a self-signed certificate with `key`, no check
// of the server. It connects to 127.0.0.1:port, sends `bytes` once the handshake is done and reads
// until the server answers or closes.
struct ForeignTlsOutcome
{
    bool handshakeDone = false;
    // Bytes the server sent after the handshake; empty when it only closed.
    std::string answer;
};
ForeignTlsOutcome RunForeignTlsClient(ForeignKey key, std::uint32_t port, const std::string& bytes);

// A plain TCP socket connected to 127.0.0.1:port (blocking), from the loopback address `from` when it
// is given (any of 127.0.0.0/8), or an empty one.
NetSocket ConnectPlain(std::uint32_t port, const std::string& from = {});
// Whether the peer closed the plain connection within `timeoutMs` (reads and drops what arrives).
bool PeerClosesWithin(int socket, int timeoutMs);

// Runs the current test again inside a new network namespace that holds loopback and a veth pair with
// 10.77.0.1/24 on "tvx0"; nothing it sends can leave that namespace. Returns false (with the reason)
// when namespaces are not available here; otherwise the inner run's exit status and output.
bool RunInPrivateNetwork(int& exitStatus, std::string& output, std::string& why);
// True inside the run that RunInPrivateNetwork started.
bool InPrivateNetwork();
