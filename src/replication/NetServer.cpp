// Starting and stopping the network server, its accept loop with the caps on pending connections, and
// the port setting. A connection pushed out of its place is told that the server is busy when one of
// the few busy answers is free, and is closed at once otherwise.
#include "replication/NetServer.h"

#include "core/TextHelpers.h"
#include "core/Uuid.h"
#include "replication/LanDiscovery.h"
#include "replication/NetConnection.h"
#include "replication/NetTls.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <system_error>
#include <utility>

namespace {

// The accept loop looks at the stop flag at least this often.
constexpr int kAcceptSliceMs = 200;
// A busy answer waits this long at most for the peer's handshake and hello.
constexpr int kBusyAnswerMs = 2000;

} // namespace

std::vector<std::uint32_t> DefaultNetPorts()
{
    return {7777, 7778, 7779};
}

// The default list is stored before any parsing, so a caller that ignores a failure still holds
// usable ports. Blanks are removed rather than trimmed, so "7 7 7 7" reads as 7777 and " Auto " as
// "auto".
bool ParsePortSetting(const std::string& value, std::vector<std::uint32_t>& ports, std::string& error)
{
    ports = DefaultNetPorts();
    std::string cleaned;
    for (const char c : value) {
        if (c != ' ' && c != '\t') {
            cleaned += c;
        }
    }
    cleaned = AsciiLower(cleaned);
    if (cleaned.empty() || cleaned == "auto") {
        return true;
    }
    // At most five digits reach std::stoul, so it can neither throw nor overflow. The range check
    // is still needed: "65536" and "0" pass the digit test and fail there, while "00080" gives
    // port 80.
    if (cleaned.size() <= 5 &&
        std::all_of(cleaned.begin(), cleaned.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const unsigned long port = std::stoul(cleaned);
        if (port >= 1 && port <= 65535) {
            ports = {static_cast<std::uint32_t>(port)};
            return true;
        }
    }
    error = "Port=" + value + " ungültig, auto (7777-7779)";
    return false;
}

NetServer::NetServer() = default;

NetServer::~NetServer()
{
    stop();
}

bool NetServer::start(const Identity& identity, const NetServerOptions& options, std::string& error)
{
    // The old run has to end before anything below is assigned, because its threads read the
    // identity, the instance id and the options without a lock.
    stop();
    if (!identity.isUnlocked()) {
        error = "Ohne entsperrte ID kann Tovix nichts im Netz anbieten";
        return false;
    }
    serverIdentity = identity;
    try {
        instanceText = Uuid::random().toString();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    serverOptions = options;
    // This works on the fresh copy in serverOptions and comes before any thread starts, so no
    // thread ever calls an unwrapped callback.
    serializeCallbacks();
    tlsContext = NetTlsContext::create(serverIdentity, true, error);
    if (!tlsContext) {
        return false;
    }
    if (!listener.listen(serverOptions.listenAddress, serverOptions.ports, error)) {
        return false;
    }
    // The flag is still set from the last stop(); left that way, the new accept loop would return
    // at once.
    stopFlag.exchange(false);
    try {
        acceptThread = std::thread([this] { acceptLoop(); });
    } catch (const std::system_error&) {
        listener.close();
        error = "Thread nicht gestartet";
        return false;
    }
    if (!serverOptions.answerLanSearch) {
        return true;
    }
    // From here on the accept thread is running, so trouble with the LAN search no longer fails
    // the start. The socket takes listener.port(), not a configured port, because the listener may
    // have skipped busy ones or been given 0.
    std::string udpError;
    // Bound to the listen address as well, so that a server meant for one network answers no other.
    if (!udpSocket.open(serverOptions.listenAddress, listener.port(), false, udpError)) {
        log("Suche im LAN nicht möglich: " + udpError);
        return true;
    }
    try {
        udpThread = std::thread([this] { AnswerLanSearch(*this); });
    } catch (const std::system_error&) {
        udpSocket.close();
    }
    return true;
}

void NetServer::stop()
{
    // A joinable accept thread is what marks a running server, here as in isRunning(). A start
    // that failed before creating the thread, or a second stop(), therefore returns here.
    if (!acceptThread.joinable()) {
        return;
    }
    stopFlag.exchange(true);
    {
        const MutexLock lock(connectionsLock);
        for (ConnectionSlot& slot : connections) {
            if (slot.connection != nullptr) {
                slot.connection->shutdown();
            }
        }
    }
    // The accept loop joins the connection threads before it returns, so after this join no
    // session is left. The sockets are closed only once both threads that use them have ended.
    acceptThread.join();
    if (udpThread.joinable()) {
        udpThread.join();
    }
    udpSocket.close();
    listener.close();
}

void NetServer::serializeCallbacks()
{
    // Each set callback is replaced by a wrapper that owns the original and takes callbackLock
    // around the call. Unset ones stay empty, because other code tests them to choose a default;
    // wrapping an empty one would make that test succeed and the call throw.
    const auto serialized = [this](auto& callback) {
        if (callback) {
            callback = [this, inner = callback](auto&&... arguments) {
                const std::lock_guard<std::recursive_mutex> lock(callbackLock);
                return inner(std::forward<decltype(arguments)>(arguments)...);
            };
        }
    };
    serialized(serverOptions.folder);
    serialized(serverOptions.isGranted);
    serialized(serverOptions.isRefused);
    serialized(serverOptions.log);
    serialized(serverOptions.databaseChanged);
}

void NetServer::log(const std::string& text) const
{
    if (serverOptions.log) {
        serverOptions.log(text);
    }
}

void NetServer::logRefusal(const std::string& address, const std::string& text)
{
    for (const std::string& line : refusals.note(address, text, NetRefusalLog::Clock::now())) {
        log(line);
    }
}

void NetServer::acceptLoop()
{
    while (!stopFlag.load()) {
        // Finished threads are collected here, once per pass. As accept() waits 200 ms at most,
        // ended slots and held-back refusal lines are dealt with even when nobody connects.
        joinConnections(false);
        for (const std::string& line : refusals.flush(NetRefusalLog::Clock::now())) {
            log(line);
        }
        std::string address;
        NetSocket socket = listener.accept(kAcceptSliceMs, address);
        if (!socket.isOpen()) {
            continue;
        }
        std::string evicted;
        bool hasRoom = false;
        bool canAnswerBusy = false;
        {
            const MutexLock lock(connectionsLock);
            std::size_t threads = 0;
            std::size_t busyAnswers = 0;
            for (const ConnectionSlot& slot : connections) {
                // Evicted connections count here although makeRoomFor() leaves them out, since
                // their threads still exist. The limit is 64 + 16 + 4 = 84 threads; at that point
                // a newcomer gets neither a place nor a busy answer.
                threads += slot.isDone ? 0 : 1;
                busyAnswers += slot.isBusyAnswer && !slot.isDone ? 1 : 0;
            }
            // Evicted connections end within moments; this bounds the threads should they pile up.
            if (threads < kMaxConnections + kMaxPendingConnections + kMaxBusyAnswers) {
                // The free busy answer is offered to makeRoomFor() first, for the connection it
                // may evict. Only when no room was made does it remain for the newcomer, so one
                // accept uses up one busy answer at most.
                canAnswerBusy = busyAnswers < kMaxBusyAnswers;
                hasRoom = makeRoomFor(address, canAnswerBusy, evicted);
                canAnswerBusy = canAnswerBusy && !hasRoom;
            }
        }
        if (!evicted.empty()) {
            logRefusal(evicted, "Verbindung von " + evicted + " getrennt: zu viele offene Verbindungen");
        }
        if (hasRoom || canAnswerBusy) {
            if (!startConnection(std::move(socket), address, !hasRoom)) {
                logRefusal(address, "Verbindung von " + address + " abgelehnt: Thread nicht gestartet");
            }
        }
        if (!hasRoom) {
            logRefusal(address, "Verbindung von " + address + " abgelehnt: ausgelastet");
        }
    }
    joinConnections(true);
}

bool NetServer::startConnection(NetSocket socket, const std::string& address, bool isBusyAnswer)
{
    // The lock is held until the thread is stored in its slot. The new thread needs the same lock
    // to register and to sign off, so the slot cannot be marked done and collected while its
    // thread member is still being assigned.
    const MutexLock lock(connectionsLock);
    ConnectionSlot& slot = connections.emplace_back();
    slot.address = address;
    slot.isBusyAnswer = isBusyAnswer;
    slot.isPending = !isBusyAnswer;
    try {
        // The socket can only be moved, and a lambda's captures are const when it runs; the shared
        // pointer lets the thread move the socket out all the same. Capturing the slot by
        // reference is sound because list nodes keep their address.
        slot.thread = std::thread([this, &slot, owned = std::make_shared<NetSocket>(std::move(socket))] {
            serveConnection(std::move(*owned), slot);
        });
    } catch (const std::system_error&) {
        // Nothing can have been appended since emplace_back(), as the lock was held throughout, so
        // the last slot is the one that failed.
        connections.pop_back();
        return false;
    }
    return true;
}

bool NetServer::makeRoomFor(const std::string& address, bool mayAnswerBusy, std::string& evicted)
{
    // Live connections are those that really occupy a place: finished, evicted and busy-answer
    // slots are skipped. An eviction therefore frees its place at once, even while the evicted
    // thread is still running.
    std::size_t live = 0;
    std::map<std::string, std::size_t> pendingPerAddress;
    std::size_t pending = 0;
    for (const ConnectionSlot& slot : connections) {
        if (slot.isDone || slot.isEvicted || slot.isBusyAnswer) {
            continue;
        }
        ++live;
        if (slot.isPending) {
            ++pending;
            ++pendingPerAddress[slot.address];
        }
    }
    std::string victim;
    // The newcomer's own address is checked first. With four connections pending from one address,
    // a fifth pushes out that address's oldest, and no other address loses a place.
    if (pendingPerAddress[address] >= kMaxPendingPerAddress) {
        victim = address;
    } else if (pending >= kMaxPendingConnections || live >= kMaxConnections) {
        std::size_t most = 0;
        // The list is in accept order, so the first slot of an address is its oldest.
        for (const ConnectionSlot& slot : connections) {
            // Only pending connections can be chosen, so an admitted session is never pushed out.
            // The comparison is strict: if two addresses hold three each, the one whose pending
            // connection was accepted first is picked.
            if (!slot.isDone && !slot.isEvicted && slot.isPending && !slot.isBusyAnswer &&
                pendingPerAddress[slot.address] > most) {
                most = pendingPerAddress[slot.address];
                victim = slot.address;
            }
        }
        // No pending connection exists, so the places are all taken by admitted sessions and the
        // newcomer has to be refused.
        if (victim.empty()) {
            return false;
        }
    } else {
        return true;
    }
    for (ConnectionSlot& slot : connections) {
        if (slot.address == victim && !slot.isDone && !slot.isEvicted && slot.isPending && !slot.isBusyAnswer) {
            slot.isEvicted = true;
            // Left open, the connection's thread tells the peer that the server is busy, as it tells a
            // newcomer refused when full; it then counts among the busy answers, which bound how many
            // such threads may linger.
            slot.isBusyAnswer = mayAnswerBusy;
            // The pointer is null while the thread has not registered its connection yet. Then
            // setting isEvicted is enough, because serveConnection() checks it on registering and
            // shuts the connection down itself.
            if (!mayAnswerBusy && slot.connection != nullptr) {
                slot.connection->shutdown();
            }
            evicted = victim;
            return true;
        }
    }
    return true;
}

bool NetServer::answerBusyWhenEvicted(NetConnection& connection, NetChannel& channel)
{
    bool evicted = false;
    {
        const MutexLock lock(connectionsLock);
        for (const ConnectionSlot& slot : connections) {
            if (slot.connection == &connection) {
                evicted = slot.isEvicted;
            }
        }
    }
    if (!evicted) {
        return false;
    }
    // What is left of the hello deadline may be too short or nearly as long as ten seconds, so the
    // refusal gets its own limit of two seconds, or timeoutMs if that is less.
    connection.setDeadline(std::min(serverOptions.timeoutMs, kBusyAnswerMs));
    SendBusyRefusal(channel);
    return true;
}

void NetServer::joinConnections(bool all)
{
    std::list<ConnectionSlot> finished;
    {
        const MutexLock lock(connectionsLock);
        for (auto slot = connections.begin(); slot != connections.end();) {
            // The successor is taken before the splice, which moves the node into the other list.
            // Splicing copies nothing, so the reference a thread holds to its slot stays valid
            // until the thread is joined and `finished` is destroyed.
            const auto next = std::next(slot);
            if (all || slot->isDone) {
                finished.splice(finished.end(), connections, slot);
            }
            slot = next;
        }
    }
    // Outside the lock: a thread that is still ending needs it to sign off.
    for (ConnectionSlot& slot : finished) {
        if (slot.thread.joinable()) {
            slot.thread.join();
        }
    }
}

void NetServer::serveConnection(NetSocket socket, ConnectionSlot& slot)
{
    const std::string address = slot.address;
    std::unique_ptr<NetConnection> connection;
    // Signs off on every path out, before the connection is destroyed, so that stop() never reaches
    // a closed one.
    struct SignOff
    {
        NetServer& server;
        ConnectionSlot& slot;
        ~SignOff()
        {
            const MutexLock lock(server.connectionsLock);
            slot.connection = nullptr;
            slot.isDone = true;
        }
    } signOff{*this, slot};
    try {
        connection = NetConnection::adopt(std::move(socket), address, serverOptions.timeoutMs);
        bool answersBusy = false;
        {
            const MutexLock lock(connectionsLock);
            slot.connection = connection.get();
            answersBusy = slot.isBusyAnswer;
            // stop() sets the flag before it takes the lock, so it either finds the pointer stored
            // above or its flag is seen here. The shutdown makes the handshake fail, and the
            // thread leaves by the ordinary path.
            if (stopFlag.load() || (slot.isEvicted && !answersBusy)) {
                connection->shutdown();
            }
        }
        // With the default timeoutMs of 30000 an ordinary connection gets 10000 ms for handshake
        // and hello together, a busy answer 2000 ms.
        connection->setDeadline(
            std::min({serverOptions.timeoutMs, kHelloTimeoutMs, answersBusy ? kBusyAnswerMs : kHelloTimeoutMs}));
        std::string error;
        if (!connection->handshake(*tlsContext, error)) {
            bool wasEvicted = false;
            {
                const MutexLock lock(connectionsLock);
                wasEvicted = slot.isEvicted;
            }
            // An evicted connection was logged when it was dropped.
            if (!wasEvicted) {
                logRefusal(address, "Verbindung von " + address + " abgelehnt: " + error);
            }
            return;
        }
        bool wasEvicted = false;
        {
            // Evicted during the handshake, the connection has become a busy answer.
            const MutexLock lock(connectionsLock);
            // The state is read again because an accept may have evicted this connection since it
            // registered. Its deadline was then still the longer one, so it is cut to that of a
            // busy answer.
            answersBusy = slot.isBusyAnswer;
            wasEvicted = slot.isEvicted;
        }
        if (answersBusy) {
            if (wasEvicted) {
                connection->setDeadline(std::min(serverOptions.timeoutMs, kBusyAnswerMs));
            }
            answerBusy(*connection);
            return;
        }
        NetPeer peer;
        peer.identityId = connection->peerIdentityId();
        peer.publicKey = connection->peerKey();
        peer.fingerprint = Fingerprint(peer.publicKey);
        peer.address = address;
        serveSession(*connection, peer);
    } catch (const std::exception& e) {
        // Nothing may leave the thread; the other peers are served as usual.
        log("Verbindung von " + address + ": " + e.what());
    }
}

std::unique_lock<std::timed_mutex> NetServer::beginAdmittedSession(NetConnection& connection)
{
    std::unique_lock<std::timed_mutex> turn(sessionTurn, std::defer_lock);
    // Checked and left in one step, so a connection is either admitted or evicted, never both.
    {
        const MutexLock lock(connectionsLock);
        for (ConnectionSlot& slot : connections) {
            if (slot.connection == &connection) {
                if (slot.isEvicted) {
                    return turn;
                }
                slot.isPending = false;
            }
        }
    }
    // The wait for the turn depends on another session, not on this peer, so the hello deadline
    // must not run on during it.
    connection.clearDeadline();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(serverOptions.turnWaitMs);
    // The turn is tried in slices of 200 ms so that stop() is noticed during the wait. With the
    // default of 10000 ms that is about 50 tries, and the last slice may run slightly past the
    // limit.
    while (!stopFlag.load() && !turn.try_lock_for(std::chrono::milliseconds(kAcceptSliceMs)) &&
           std::chrono::steady_clock::now() < giveUp) {
    }
    // The turn may have come just as the server was stopped; it is given back so that callers see
    // an empty lock and start no session.
    if (stopFlag.load() && turn.owns_lock()) {
        turn.unlock();
    }
    return turn;
}
