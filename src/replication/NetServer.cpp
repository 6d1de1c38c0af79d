// Starting and stopping the network server, its accept loop and the port setting.
#include "replication/NetServer.h"

#include "core/Uuid.h"
#include "replication/LanDiscovery.h"
#include "replication/NetConnection.h"
#include "replication/NetTls.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {

// The accept loop looks at the stop flag at least this often.
constexpr int kAcceptSliceMs = 200;

} // namespace

std::vector<std::uint32_t> DefaultNetPorts()
{
    return {7777, 7778, 7779};
}

bool ParsePortSetting(const std::string& value, std::vector<std::uint32_t>& ports, std::string& error)
{
    ports = DefaultNetPorts();
    std::string cleaned;
    for (const char c : value) {
        if (c != ' ' && c != '\t') {
            cleaned += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (cleaned.empty() || cleaned == "auto") {
        return true;
    }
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
    tlsContext = NetTlsContext::create(serverIdentity, true, error);
    if (!tlsContext) {
        return false;
    }
    if (!listener.listen(serverOptions.listenAddress, serverOptions.ports, error)) {
        return false;
    }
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
    std::string udpError;
    if (!udpSocket.open(listener.port(), false, udpError)) {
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
    if (!acceptThread.joinable()) {
        return;
    }
    stopFlag.exchange(true);
    {
        const std::lock_guard<std::mutex> lock(sessionLock);
        if (currentConnection != nullptr) {
            currentConnection->shutdown();
        }
    }
    acceptThread.join();
    if (udpThread.joinable()) {
        udpThread.join();
    }
    udpSocket.close();
    listener.close();
}

void NetServer::log(const std::string& text) const
{
    if (serverOptions.log) {
        serverOptions.log(text);
    }
}

void NetServer::acceptLoop()
{
    while (!stopFlag.load()) {
        std::string address;
        NetSocket socket = listener.accept(kAcceptSliceMs, address);
        if (!socket.isOpen()) {
            continue;
        }
        try {
            serveConnection(std::move(socket), address);
        } catch (const std::exception& e) {
            // Nothing may leave the thread; the next peer is served as usual.
            log("Verbindung von " + address + ": " + e.what());
        }
    }
}

void NetServer::serveConnection(NetSocket socket, const std::string& address)
{
    std::unique_ptr<NetConnection> connection =
        NetConnection::adopt(std::move(socket), address, serverOptions.timeoutMs);
    {
        const std::lock_guard<std::mutex> lock(sessionLock);
        currentConnection = connection.get();
        if (stopFlag.load()) {
            connection->shutdown();
        }
    }
    // Unregisters before the connection is destroyed, on every path out.
    struct Unregister
    {
        NetServer& server;
        ~Unregister()
        {
            const std::lock_guard<std::mutex> lock(server.sessionLock);
            server.currentConnection = nullptr;
        }
    } unregister{*this};

    connection->setDeadline(std::min(serverOptions.timeoutMs, kHelloTimeoutMs));
    std::string error;
    if (!connection->handshake(*tlsContext, error)) {
        log("Verbindung von " + address + " abgelehnt: " + error);
        return;
    }
    NetPeer peer;
    peer.identityId = connection->peerIdentityId();
    peer.publicKey = connection->peerKey();
    peer.fingerprint = Fingerprint(peer.publicKey);
    peer.address = address;
    serveSession(*connection, peer);
}
