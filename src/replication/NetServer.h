// The network server: offers the databases of one folder to other computers over TLS. One thread
// accepts and serves one peer at a time, a second answers LAN searches. Everything that belongs to the
// application (which folder, who is granted, where log lines go) reaches the server only through the
// callbacks of its options; the server keeps no grant list of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Identity.h"
#include "replication/NetPeer.h"
#include "replication/NetSocket.h"

class NetConnection;
class NetTlsContext;

// 7777, 7778, 7779: the ports tried in this order when the settings say "auto".
std::vector<std::uint32_t> DefaultNetPorts();

// Reads [Network] Port: "auto" in any case, blanks and tabs anywhere, or nothing gives the default
// list; digits for 1..65535 give that one port. Anything else leaves the default list and fails with
// "Port=<value as written> ungültig, auto (7777-7779)".
bool ParsePortSetting(const std::string& value, std::vector<std::uint32_t>& ports, std::string& error);

// A peer that has not completed its handshake and hello within this time is dropped, however it spaces
// its bytes, so a silent or trickling stranger cannot hold the one session a server runs.
constexpr int kHelloTimeoutMs = 10000;

struct NetServerOptions
{
    // Address to bind; empty: every address, IPv4 and IPv6.
    std::string listenAddress;
    // Tried in order; the first free one is used. 0 lets the system choose.
    std::vector<std::uint32_t> ports = DefaultNetPorts();
    // Bounds every single wait for a peer; the handshake and hello together are bounded by
    // min(timeoutMs, kHelloTimeoutMs).
    int timeoutMs = 30000;
    // The program text announced in hello answers and LAN answers.
    std::string program;
    // All five callbacks run on the accept thread and must be safe there.
    // The folder whose databases are offered; asked at the start of every session. Unset: none.
    std::function<std::string()> folder;
    // Whether the peer's ID may replicate; unset: nobody but the server's own ID.
    std::function<bool(const NetPeer&)> isGranted;
    // Whether the peer's ID has been refused; decides between the two refusal codes.
    std::function<bool(const NetPeer&)> isRefused;
    // Every log line of the server: German text without a time stamp.
    std::function<void(const std::string&)> log;
    // The path of a database that took records from a peer.
    std::function<void(const std::string&)> databaseChanged;
    bool answerLanSearch = true;
};

class NetServer
{
public:
    NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;
    // Stops the server. A derived class must call stop() in its own destructor, since the accept thread
    // may be inside its serveSession.
    virtual ~NetServer();

    // Stops a previous run, then listens on the first free port and starts the accept thread and,
    // when asked, the LAN responder on the same port number (a responder that cannot start is logged,
    // "Suche im LAN nicht möglich: <reason>", and the server runs without it). Every start draws a new
    // instance id. Errors: "Ohne entsperrte ID kann Tovix nichts im Netz anbieten", the TLS context's
    // and the listener's texts, "Thread nicht gestartet"; then nothing runs.
    bool start(const Identity& identity, const NetServerOptions& options, std::string& error);
    // Ends both threads and closes both sockets within about 200 ms, also while a peer is in the middle
    // of its handshake or a session waits for it. Does nothing on an idle server.
    void stop();

    bool isRunning() const { return acceptThread.joinable(); }
    // The port the listener bound; 0 while idle.
    std::uint32_t port() const { return listener.port(); }
    // What the last start was given and drew; read by the session and the LAN responder, which run
    // only while these do not change.
    const Identity& identity() const { return serverIdentity; }
    const std::string& instance() const { return instanceText; }
    const NetServerOptions& options() const { return serverOptions; }
    // Set by stop(); sessions look at it before every wait for the next request.
    bool isStopping() const { return stopFlag.load(); }

protected:
    // One admitted TLS connection, on the accept thread: the session protocol of the server. The
    // connection arrives with the hello deadline still running (min(timeoutMs, kHelloTimeoutMs) from
    // the accept on): the session reads the peer's hello under it and clears it once the peer is
    // admitted; until then its channel should accept no payload (NetChannel::setBinaryLimit(0)). `peer`
    // carries the ID, key, fingerprint and address from the handshake; the name the hello announces
    // goes through SanitizePeerText before it is used. The connection is closed after the return.
    virtual void serveSession(NetConnection& connection, NetPeer& peer);

    // Hands the text to the log callback, when there is one.
    void log(const std::string& text) const;

private:
    void acceptLoop();
    // Registers the connection before its handshake, so that stop() can end a peer stuck in it.
    void serveConnection(NetSocket socket, const std::string& address);

    friend void AnswerLanSearch(NetServer& server);

    Identity serverIdentity;
    std::string instanceText;
    NetServerOptions serverOptions;
    std::unique_ptr<NetTlsContext> tlsContext;
    NetListener listener;
    std::thread acceptThread;
    NetUdpSocket udpSocket;
    std::thread udpThread;
    std::atomic<bool> stopFlag = false;
    // Guards currentConnection only.
    std::mutex sessionLock;
    NetConnection* currentConnection = nullptr;
};
