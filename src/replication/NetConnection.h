// One TLS 1.3 connection over TCP with its time-outs, and the byte-stream interface the message channel
// reads and writes through. The socket stays non-blocking and every wait is a bounded poll, so a read
// never outlasts its time-out, an optional overall deadline bounds a slow peer that trickles bytes,
// and shutdown() from another thread ends a blocked read at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <openssl/types.h>

#include "replication/NetSocket.h"

class NetTlsContext;

// An ordered, reliable byte stream to one peer. NetConnection is the real one; tests and fuzzers feed
// the channel from memory.
class NetStream
{
public:
    virtual ~NetStream() = default;
    // Writes every byte or fails with "Verbindung zu <peer> unterbrochen (Senden)".
    virtual bool sendAll(const char* data, std::size_t length, std::string& error) = 0;
    // Reads exactly `length` bytes or fails with "Verbindung zu <peer> unterbrochen oder
    // Zeitüberschreitung". A length of 0 succeeds at once.
    virtual bool receiveExact(void* buffer, std::size_t length, std::string& error) = 0;
    // Names the other end in every message: the client's numeric address, or the host as dialled.
    virtual const std::string& peerAddress() const = 0;
};

class NetConnection : public NetStream
{
public:
    // Dials every address of `host` in turn (each connect bounded by `timeoutMs`) and runs the client
    // handshake; every later wait for the peer is bounded by `timeoutMs` too. With `cancelled` set,
    // each of these waits, the dialling included, ends within kCancelSliceMs of its saying true (see
    // setCancel). Errors: "Rechner nicht gefunden: <host>", "keine Verbindung zu <host>:<port>",
    // "abgebrochen", and those of handshake().
    static std::unique_ptr<NetConnection> connect(NetTlsContext& context, const std::string& host, std::uint32_t port,
                                                  int timeoutMs, std::string& error,
                                                  const std::function<bool()>& cancelled = {});
    // Takes over an accepted socket and runs the server handshake; on failure the socket is closed.
    static std::unique_ptr<NetConnection> accept(NetTlsContext& context, NetSocket socket,
                                                 const std::string& peerAddress, int timeoutMs, std::string& error);
    // Takes over a connected socket without TLS yet, so the owner can make the connection reachable
    // for shutdown() before it waits for the peer's handshake.
    static std::unique_ptr<NetConnection> adopt(NetSocket socket, const std::string& peerAddress, int timeoutMs);

    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;
    // Sends TLS's close notification (without waiting for the answer) and closes the socket.
    ~NetConnection() override;

    // Runs the handshake of the context's side. The peer must present a certificate with an Ed25519
    // key, whose 32 bytes become peerKey() and whose derived UUID peerIdentityId(). Errors: "TLS" or
    // "TLS-Handshake mit <peer> gescheitert" with OpenSSL's text, "Gegenstelle ohne Tovix-ID (kein
    // Ed25519-Zertifikat)".
    bool handshake(NetTlsContext& context, std::string& error);

    bool sendAll(const char* data, std::size_t length, std::string& error) override;
    bool receiveExact(void* buffer, std::size_t length, std::string& error) override;
    const std::string& peerAddress() const override { return address; }

    // Shuts the socket down in both directions without closing it; safe to call from another thread
    // while the owner waits in a read or the handshake, which then fails at once.
    void shutdown();

    // From now on, every wait for the peer ends at most `milliseconds` later in total, however the
    // peer spaces its bytes; a read or handshake that runs into the deadline fails like a time-out.
    void setDeadline(int milliseconds);
    void clearDeadline();

    // From now on, each turn of the conversation (the bytes sent, or received, before the direction
    // changes) must be over within `graceMs` plus one second per `bytesPerSecond` bytes it moved, so a
    // peer that stalls or trickles is cut off; a read or write past that fails with "Verbindung zu
    // <peer> zu langsam". Time spent between two turns on this side does not count.
    void setProgressRule(int graceMs, int bytesPerSecond);

    // From now on, every wait for the peer also ends within kCancelSliceMs of `cancelled` saying true,
    // and the read, write or handshake then fails with "abgebrochen". Called from the owner's thread.
    void setCancel(std::function<bool()> cancelled) { cancel = std::move(cancelled); }
    // Whether a wait ended because of the cancel.
    bool wasCancelled() const { return isCancelled; }

    const std::string& peerKey() const { return key; }
    const std::string& peerIdentityId() const { return identityId; }

private:
    NetConnection(NetSocket connectedSocket, const std::string& peer, int waitMs);
    // Repeats an SSL call while it only waits for the socket; false on a time-out or a fatal error.
    template <typename Call> bool runSsl(Call call);
    bool waitForPeer(bool forWrite);
    // "Verbindung zu <peer> <what>", or why the wait ended early.
    std::string failureText(const char* what) const;

    NetSocket socket;
    SSL* ssl = nullptr;
    std::string key;
    std::string identityId;
    std::string address;
    int timeoutMs = 30000;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::function<bool()> cancel;
    bool isCancelled = false;
    // The progress rule: zero rate while none is set.
    enum class Turn
    {
        None,
        Sending,
        Receiving
    };
    void beginTurn(Turn turn);
    int progressGraceMs = 0;
    int progressBytesPerSecond = 0;
    Turn currentTurn = Turn::None;
    std::chrono::steady_clock::time_point turnStart;
    std::uint64_t turnBytes = 0;
    bool isTooSlow = false;
    // After a fatal TLS error OpenSSL must not be asked to send its close notification.
    bool isTlsUsable = false;
};
