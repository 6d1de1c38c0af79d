// The network server: offers the databases of one folder to other computers over TLS. One thread
// accepts; every connection gets a thread of its own for its handshake and hello, so that strangers who
// open sockets and fall silent hold up nobody, and admitted peers are then served one at a time. A
// second thread answers LAN searches. Everything that belongs to the application (which folder, who is
// granted, where log lines go) reaches the server only through the callbacks of its options; the server
// keeps no grant list of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Identity.h"
#include "core/ThreadAnnotations.h"
#include "replication/NetPeer.h"
#include "replication/NetRefusalLog.h"
#include "replication/NetSocket.h"

class NetChannel;
class NetConnection;
class NetTlsContext;

// The refusal with kNetCodeBusy and its German message, as a newcomer hears it when every place is taken.
void SendBusyRefusal(NetChannel& channel);

// 7777, 7778, 7779: the ports tried in this order when the settings say "auto".
std::vector<std::uint32_t> DefaultNetPorts();

// Reads [Network] Port: "auto" in any case, blanks and tabs anywhere, or nothing gives the default
// list; digits for 1..65535 give that one port. Anything else leaves the default list and fails with
// "Port=<value as written> ungültig, auto (7777-7779)".
bool ParsePortSetting(const std::string& value, std::vector<std::uint32_t>& ports, std::string& error);

// A peer that has not completed its handshake and hello within this time is dropped, however it spaces
// its bytes, so a silent or trickling stranger cannot hold a place for long.
constexpr int kHelloTimeoutMs = 10000;
// Connections still in their handshake or hello, in all and from one address. A newcomer beyond either
// is let in all the same: the oldest of these from its own address, or else from the address holding
// the most, is dropped to make room, so strangers who hold sockets open only push out each other and a
// peer that completes its hello gets in beside any number of them.
constexpr std::size_t kMaxPendingConnections = 16;
constexpr std::size_t kMaxPendingPerAddress = 4;
// Connections of any state together, each with its thread. When they are all admitted sessions, a
// newcomer hears that the server is busy (kNetCodeBusy) from one of at most kMaxBusyAnswers threads
// that answer nothing else, or is closed when those are taken too.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kMaxBusyAnswers = 4;
// An admitted session holds the server's one turn only while it makes progress: each of its turns of
// the conversation must end within the grace plus one second per so many bytes moved.
constexpr int kSessionGraceMs = 15000;
constexpr int kSessionMinBytesPerSecond = 4096;
// An admitted peer waits this long at most for the turn another session holds, then hears that the
// server is busy (kNetCodeBusy) and may try again; well below the peers' wait for an answer.
constexpr int kTurnWaitMs = 10000;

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
    // The five callbacks run on the server's connection threads, never two at the same time.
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
    // The progress rule's grace for each turn of an admitted session, and how long an admitted peer
    // waits for the turn before it hears "busy".
    int sessionGraceMs = kSessionGraceMs;
    int turnWaitMs = kTurnWaitMs;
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
    // Ends every thread and closes every socket within about 200 ms, also while peers are in the middle
    // of their handshakes or a session waits for its peer. Does nothing on an idle server.
    void stop() EXCLUDES(connectionsLock);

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
    // One TLS connection after its handshake, on its own thread: the session protocol of the server.
    // The connection arrives with the hello deadline still running (min(timeoutMs, kHelloTimeoutMs)
    // from the accept on): the session reads the peer's hello under it and, once the peer is admitted,
    // calls beginAdmittedSession; until then its channel should accept no payload
    // (NetChannel::setBinaryLimit(0)). `peer` carries the ID, key, fingerprint and address from the
    // handshake; the name the hello announces goes through SanitizePeerText before it is used. The
    // connection is closed after the return.
    virtual void serveSession(NetConnection& connection, NetPeer& peer);

    // For an admitted peer: clears the hello deadline, gives the connection's place among the pending
    // ones free and waits for the session's turn, since admitted sessions are served one at a time.
    // The returned lock holds the turn; it holds nothing when the server stops meanwhile, when the
    // connection was evicted before it was admitted (answerBusyWhenEvicted then tells the peer), or
    // when the turn did not come within the options' turnWaitMs (answerBusyWhenEvicted then says false).
    std::unique_lock<std::timed_mutex> beginAdmittedSession(NetConnection& connection) EXCLUDES(connectionsLock);
    // For a connection evicted while it was pending: tells the peer that the server is busy (when the
    // eviction left it open for that) and returns true; false for any other connection.
    bool answerBusyWhenEvicted(NetConnection& connection, NetChannel& channel) EXCLUDES(connectionsLock);

    // Hands the text to the log callback, when there is one.
    void log(const std::string& text) const;
    // Logs the refusal of a connection from `address`, at most once per address and minute (NetRefusalLog).
    void logRefusal(const std::string& address, const std::string& text);

private:
    // One accepted connection and the thread that serves it. Its fields are read and written under
    // connectionsLock like the list that holds it; only its address is set before its thread starts and
    // never changes. The slot's own thread reaches it by reference, where the lock analysis cannot tell
    // it from the list's.
    struct ConnectionSlot
    {
        std::string address;
        std::thread thread;
        // Set while the handshake runs and the session serves it, so that stop() can end it.
        NetConnection* connection = nullptr;
        // Not admitted yet: counts against the pending caps.
        bool isPending = true;
        // Dropped to make room for a newcomer; its thread is ending, after a busy answer when it has one.
        bool isEvicted = false;
        // Only tells the peer that the server is busy; set at the accept or by the eviction.
        bool isBusyAnswer = false;
        bool isDone = false;
    };

    void acceptLoop();
    // Makes room for another connection from `address` by evicting a pending one where the caps ask
    // for it (its address goes into `evicted`); false when every place is held by an admitted session.
    // With `mayAnswerBusy` the evicted connection becomes a busy answer instead of being shut down.
    bool makeRoomFor(const std::string& address, bool mayAnswerBusy, std::string& evicted) REQUIRES(connectionsLock);
    // Starts the thread of a new connection slot; false (slot removed) when no thread starts.
    bool startConnection(NetSocket socket, const std::string& address, bool isBusyAnswer) EXCLUDES(connectionsLock);
    // The thread of a busy answer: handshake, the peer's hello, the refusal with kNetCodeBusy.
    void answerBusy(NetConnection& connection);
    // Joins the threads of finished connections; with `all`, of every connection.
    void joinConnections(bool all) EXCLUDES(connectionsLock);
    // Registers the connection before its handshake, so that stop() can end a peer stuck in it.
    void serveConnection(NetSocket socket, ConnectionSlot& slot) EXCLUDES(connectionsLock);
    // The options' callbacks wrapped so that they never run at the same time.
    void serializeCallbacks();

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
    // Guards connections only.
    Mutex connectionsLock;
    std::list<ConnectionSlot> connections GUARDED_BY(connectionsLock);
    // Held by the one admitted session being served.
    std::timed_mutex sessionTurn;
    // Held while one of the options' callbacks runs; recursive, in case a callback logs.
    std::recursive_mutex callbackLock;
    NetRefusalLog refusals;
};
