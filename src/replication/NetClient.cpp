// Connecting to a host: the ports in turn, the hello, the recognition of one's own server, the check
// of the host's ID (blocked here, or another than the one remembered for the address), and the
// catalog. Every text the host chooses is cleaned before it is shown or stored.
#include "replication/NetClient.h"

#include <chrono>
#include <thread>

#include "core/BlockedIdentities.h"
#include "core/Identity.h"
#include "replication/NetRequests.h"

namespace {

// Sent in our hello and compared for equality with the host's, so raising it cuts off every host
// that still reports the old number.
constexpr int kClientProtocol = 1;

// The channel goes first because it holds a plain pointer to the connection. The TLS context stays
// in the link for the next port.
void Drop(NetLink& link)
{
    link.channel.reset();
    link.connection.reset();
}

// A courtesy before hanging up, so a failed send is ignored. The link must still have its channel.
void SendBye(NetLink& link)
{
    std::string ignored;
    link.channel->send(json{{"op", "bye"}}, std::string(), ignored);
}

// Our servers name the refusal by its code; a server that sends none is known by the fixed message.
bool IsOwnInstanceRefusal(const json& answer)
{
    const std::string code = MessageText(answer, "code");
    // A code that is present decides alone; the message counts only when the code is empty.
    return code == kNetCodeOwnInstance || (code.empty() && MessageText(answer, "message") == kNetOwnInstanceMessage);
}

// A host containing a colon is an IPv6 address and gets brackets, which keep its colons apart from
// the one before the port.
std::string HostAddressText(const std::string& host, std::uint32_t port)
{
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "tovix://" + shown + ":" + std::to_string(port);
}

// The host and the ports to dial for `address`, and the client's TLS context; null with `error` when the
// address is malformed, the ID locked or the context not made.
std::unique_ptr<NetTlsContext> PrepareDialling(const Identity& identity, const std::string& address,
                                               const NetClientOptions& options, std::string& host,
                                               std::vector<std::uint32_t>& ports, std::string& error)
{
    std::uint32_t writtenPort = 0;
    if (!SplitHostPort(address, host, writtenPort)) {
        error = "Ungültige Adresse: " + SanitizePeerText(address);
        return nullptr;
    }
    if (!identity.isUnlocked()) {
        error = "Nur lesbar: ohne entsperrte ID keine Replikation";
        return nullptr;
    }
    // A port written in the address replaces the configured list, so exactly that one port is
    // tried.
    ports = writtenPort != 0 ? std::vector<std::uint32_t>{writtenPort} : options.ports;
    return NetTlsContext::create(identity, false, error);
}

} // namespace

// The comparison is case-sensitive, and without the scheme `address` stays untouched. For the bare
// scheme `address` becomes empty and the result is false.
bool StripUrlScheme(const std::string& argument, std::string& address)
{
    static const std::string scheme = "tovix://";
    if (argument.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    address = argument.substr(scheme.size());
    return !address.empty();
}

// Dials the ports in turn until one answers the hello, checks who answered, then fetches the
// catalog. A failure after the connection was made can leave it open in `link`, so the caller has
// to release the link before using it again.
bool ConnectToHost(const Identity& identity, const std::string& address, const NetClientOptions& options, NetLink& link,
                   NetPeer& peer, std::string& hostAddress, std::vector<NetCatalogEntry>& catalog, std::string& error,
                   std::string& code, bool* unreachable)
{
    // Cleared first, since ConnectAwaitingGrant decides by the code whether to try again and must
    // not see one from an earlier attempt.
    code.clear();
    if (unreachable != nullptr) {
        *unreachable = false;
    }
    std::string host;
    std::vector<std::uint32_t> ports;
    link.tlsContext = PrepareDialling(identity, address, options, host, ports, error);
    if (!link.tlsContext) {
        return false;
    }
    const json hello{{"op", "hello"},
                     {"protocol", kClientProtocol},
                     {"name", identity.name},
                     {"program", options.program},
                     {"instance", options.instance}};
    // Overwritten by each port that fails, so the final message lists all ports tried but gives
    // the reason of the last failure only.
    std::string lastError;
    std::string tried;
    json answer;
    std::uint32_t answeredPort = 0;
    const std::function<bool()>& cancelled = options.replication.cancelled;
    for (std::uint32_t port : ports) {
        if (cancelled && cancelled()) {
            error = "abgebrochen";
            return false;
        }
        tried += (tried.empty() ? "" : ", ") + std::to_string(port);
        link.connection = NetConnection::connect(*link.tlsContext, host, port, options.timeoutMs, lastError, cancelled);
        if (!link.connection) {
            continue;
        }
        link.channel = std::make_unique<NetChannel>(link.connection.get());
        std::string binary;
        // Something may accept the connection without speaking this protocol; that counts as a
        // failed port and the search goes on.
        if (!link.channel->send(hello, std::string(), lastError) || !link.channel->receive(answer, binary, lastError)) {
            Drop(link);
            continue;
        }
        const std::string op = MessageText(answer, "op");
        // Our own server shows itself either by a hello with our instance or by a refusal. The
        // search goes on in both cases, because another instance may listen on a later port of the
        // same host. With an empty instance option the test is off.
        if (!options.instance.empty() && ((op == "hello" && MessageText(answer, "instance") == options.instance) ||
                                          (op == "error" && IsOwnInstanceRefusal(answer)))) {
            if (op == "hello") {
                SendBye(link);
            }
            lastError = "nur die eigene Instanz";
            Drop(link);
            continue;
        }
        // Any other refusal ends the search: a host was found and has decided, so `unreachable`
        // stays false and the code goes to the caller.
        if (op == "error") {
            code = MessageText(answer, "code");
            error = code == kNetCodeBusy ? "Tovix auf " + host + " ist ausgelastet; bitte später noch einmal versuchen"
                                         : SanitizeHostText(MessageText(answer, "message", "abgelehnt"));
            return false;
        }
        if (op == "hello") {
            answeredPort = port;
            break;
        }
        Drop(link);
    }
    // Port 0 means that no port gave a usable hello. This includes the case where only our own
    // instance answered, so that too is reported as unreachable.
    if (answeredPort == 0) {
        error = "Keine Tovix-Gegenstelle auf " + host + " (Port " + tried + ")" +
                (lastError.empty() ? std::string() : ": " + lastError);
        if (unreachable != nullptr) {
            *unreachable = true;
        }
        return false;
    }
    // The ID and key come from the connection, and only the name is taken from the hello. They are
    // filled in before the checks below, so the caller knows who answered even when one of them
    // fails.
    peer.identityId = link.connection->peerIdentityId();
    peer.publicKey = link.connection->peerKey();
    peer.fingerprint = Fingerprint(peer.publicKey);
    peer.name = SanitizePeerText(MessageText(answer, "name"));
    peer.address = host;
    hostAddress = HostAddressText(host, answeredPort);

    const json* protocol = JsonMember(answer, "protocol");
    // The type is tested before the conversion, and a missing protocol number is treated like a
    // different one.
    if (protocol == nullptr || !protocol->is_number_integer() || protocol->get<std::int64_t>() != kClientProtocol) {
        error = "Anderes Protokoll der Gegenstelle";
        return false;
    }
    const std::string shownAddress = SanitizePeerText(address);
    // Tested before the expected ID, so an ID that is both blocked and unexpected is reported as
    // blocked. Both tests come before the catalog request.
    if (BlockedIdentities::contains(peer.identityId)) {
        SendBye(link);
        error = "Unter " + shownAddress + " meldet sich die ID " + peer.name + " (" + peer.fingerprint +
                "), die auf diesem Rechner gesperrt ist; abgebrochen";
        return false;
    }
    // An empty expected ID accepts whoever answers; the caller can then read the ID from `peer`.
    if (!options.expectedIdentity.empty() && options.expectedIdentity != peer.identityId) {
        SendBye(link);
        error = "Unter " + shownAddress + " meldet sich eine andere ID: " + peer.name + " (" + peer.fingerprint +
                "); abgebrochen";
        return false;
    }
    json catalogAnswer;
    std::string binary;
    // A refusal at this point sets the error but no code, so ConnectAwaitingGrant returns at once
    // instead of waiting.
    if (!link.channel->request(json{{"op", "catalog"}}, std::string(), catalogAnswer, binary, error)) {
        error = SanitizeHostText(error);
        return false;
    }
    catalog.clear();
    const json* kbs = JsonMember(catalogAnswer, "kbs");
    // A missing or malformed list counts as an empty catalog, not as an error, and entries that
    // are no objects are skipped one by one.
    if (kbs != nullptr && kbs->is_array()) {
        for (const json& item : *kbs) {
            if (!item.is_object()) {
                continue;
            }
            catalog.push_back(NetCatalogEntry{MessageText(item, "database"), MessageText(item, "replica"),
                                              SanitizePeerText(MessageText(item, "name")), std::string()});
        }
    }
    return true;
}

// Goes only as far as the connection itself and sends no hello, so `proven` has no name, and
// neither the own instance nor blocked or expected IDs are checked. The first port that connects
// decides, and the connection closes on return.
bool ProbeHostKey(const Identity& identity, const std::string& address, const NetClientOptions& options,
                  NetPeer& proven, std::string& error)
{
    std::string host;
    std::vector<std::uint32_t> ports;
    const std::unique_ptr<NetTlsContext> context = PrepareDialling(identity, address, options, host, ports, error);
    if (!context) {
        return false;
    }
    const std::function<bool()>& cancelled = options.replication.cancelled;
    for (const std::uint32_t port : ports) {
        if (cancelled && cancelled()) {
            error = "abgebrochen";
            return false;
        }
        const std::unique_ptr<NetConnection> connection =
            NetConnection::connect(*context, host, port, options.timeoutMs, error, cancelled);
        if (connection) {
            proven = NetPeer();
            proven.identityId = connection->peerIdentityId();
            proven.publicKey = connection->peerKey();
            proven.fingerprint = Fingerprint(proven.publicKey);
            proven.address = host;
            // An earlier port may have left its error here although a later one succeeded.
            error.clear();
            return true;
        }
    }
    return false;
}

// Repeats ConnectToHost while the host answers "not granted" or "busy"; every other failure, a
// denial included, returns at once. The two flags describe the last attempt.
bool ConnectAwaitingGrant(const Identity& identity, const std::string& address, const NetClientOptions& options,
                          NetLink& link, NetPeer& peer, std::string& hostAddress, std::vector<NetCatalogEntry>& catalog,
                          std::string& error, bool& notGranted, bool& denied, bool* unreachable)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::string announced;
    for (;;) {
        // A refused attempt returns with its connection still in the link, so each round starts by
        // letting go of it.
        link.release();
        std::string code;
        if (ConnectToHost(identity, address, options, link, peer, hostAddress, catalog, error, code, unreachable)) {
            notGranted = denied = false;
            error.clear();
            return true;
        }
        notGranted = code == kNetCodeNotGranted;
        denied = code == kNetCodeDenied;
        const bool busy = code == kNetCodeBusy;
        if (!notGranted && !busy) {
            return false;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Gives up when the next attempt would start after the allowed time. With 10000 ms allowed
        // and a retry interval of 2000 ms, it waits again after 7500 ms but stops after 8500 ms.
        // The elapsed time includes the dialling and runs on when the reason changes between the
        // two.
        if ((notGranted ? options.grantWaitMs : options.busyWaitMs) < options.grantRetryMs + elapsed) {
            return false;
        }
        const std::string waiting = notGranted ? "Warte auf Freigabe auf " + SanitizePeerText(address) + " ..."
                                               : "Warte: " + SanitizePeerText(address) + " ist ausgelastet ...";
        // Reported once per reason, not at every retry; a change from busy to waiting for the
        // grant is announced again.
        if (announced != waiting && options.replication.progress) {
            options.replication.progress(waiting);
        }
        announced = waiting;
        // Sleeps in steps of 100 ms so that a cancellation is noticed quickly. The interval is
        // rounded up to whole steps: 250 ms becomes three sleeps, 300 ms.
        for (int waited = 0; waited < options.grantRetryMs; waited += 100) {
            if (options.replication.cancelled && options.replication.cancelled()) {
                error = notGranted ? "abgebrochen (keine Freigabe)" : "abgebrochen (" + error + ")";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}
