// The LAN search, the discovery responder and the datagrams they exchange.
#include "replication/LanDiscovery.h"

#include "core/Identity.h"
#include "model/Json.h"
#include "replication/NetPeer.h"
#include "replication/NetServer.h"
#include "replication/NetSocket.h"

#include <algorithm>
#include <chrono>

namespace {

// The responder looks at the server's stop flag at least this often.
constexpr int kResponderSliceMs = 200;

// A member that must be a string where present; `out` stays empty when it is missing.
bool TakeText(const json& answer, const char* member, std::string& out)
{
    // A missing member is accepted and leaves the output empty, while a number, array or object
    // under that name makes the caller reject the whole answer.
    const json* value = JsonMember(answer, member);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = SanitizePeerText(value->get<std::string>());
    return true;
}

} // namespace

// Builds the datagram twice, first with an empty pad to measure the fixed part and then with the
// pad filled. Spaces need no escaping in JSON, so each one adds exactly one byte.
std::string LanSearchDatagram()
{
    // Padded, since the responder answers no search smaller than its answer allows.
    const std::string bare = CompactJson(json{{"pad", ""}, {"protocol", 1}, {"tovix", "discover"}});
    // The bare text is 42 bytes, so 470 spaces bring it to 512. The min keeps the unsigned
    // subtraction from wrapping if the fixed part ever outgrows kLanSearchSize; the pad is then
    // empty.
    return CompactJson(json{{"pad", std::string(kLanSearchSize - std::min(bare.size(), kLanSearchSize), ' ')},
                            {"protocol", 1},
                            {"tovix", "discover"}});
}

// The texts go out as they are, and ParseLanAnswer cleans them on the receiving side. Longer texts
// or new members count against the size limit in AnswerLanSearch, which sends nothing when the
// answer exceeds it.
std::string LanAnswerDatagram(std::uint32_t port, const std::string& computer, const Identity& identity,
                              const std::string& instance, const std::string& program)
{
    return CompactJson(json{{"tovix", "here"},
                            {"protocol", 1},
                            {"port", port},
                            {"computer", computer},
                            {"name", identity.name},
                            {"identity", identity.id},
                            {"fingerprint", Fingerprint(identity.publicKey)},
                            {"instance", instance},
                            {"program", program}});
}

bool IsLanSearchRequest(const std::string& datagram)
{
    json request;
    std::string error;
    if (!ParseJsonText(datagram, request, error)) {
        return false;
    }
    const json* tovix = JsonMember(request, "tovix");
    // The type test must come before get_ref, which throws on a value of another type. Answers
    // carry "here" instead, so a responder that receives one does not answer it.
    return tovix != nullptr && tovix->is_string() && tovix->get_ref<const std::string&>() == "discover";
}

// Collects everything in a local host and hands it over only at the end, so a rejected datagram
// leaves the caller's `host` unchanged.
bool ParseLanAnswer(const std::string& datagram, const std::string& address, LanHost& host)
{
    json answer;
    std::string error;
    if (!ParseJsonText(datagram, answer, error)) {
        return false;
    }
    const json* tovix = JsonMember(answer, "tovix");
    if (tovix == nullptr || !tovix->is_string() || tovix->get_ref<const std::string&>() != "here") {
        return false;
    }
    LanHost found;
    found.address = address;
    if (const json* port = JsonMember(answer, "port")) {
        if (!IsIntegerInRange(*port, 1, 65535)) {
            return false;
        }
        found.port = port->get<int>();
    }
    // The port is still 0 here when the answer had no "port" member, which makes that member
    // mandatory although the texts are optional.
    if (found.port == 0 || !TakeText(answer, "computer", found.computer) || !TakeText(answer, "name", found.name) ||
        !TakeText(answer, "identity", found.identity) || !TakeText(answer, "fingerprint", found.fingerprint) ||
        !TakeText(answer, "instance", found.instance) || !TakeText(answer, "program", found.program)) {
        return false;
    }
    host = std::move(found);
    return true;
}

std::vector<LanHost> SearchLan(const LanSearchOptions& options, std::string& error)
{
    NetUdpSocket socket;
    if (!socket.open(0, true, error)) {
        return {};
    }
    const std::vector<std::string> targets = options.targets.empty() ? BroadcastAddresses() : options.targets;
    const std::string request = LanSearchDatagram();
    int sent = 0;
    for (const std::string& target : targets) {
        for (const std::uint32_t port : options.ports) {
            // The configured ports are 32-bit values, so one above 65535 is skipped before the
            // cast. A failed send is tolerated as long as another target or port was reached.
            if (port <= 65535 && socket.sendTo(target, static_cast<int>(port), request)) {
                ++sent;
            }
        }
    }
    if (sent == 0) {
        error = "Keine Anfrage gesendet (keine Netzwerkverbindung?)";
        return {};
    }
    // Failed sends no longer matter from here on: an empty list with an empty error means that
    // nobody answered.
    error.clear();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.waitMs);
    std::vector<LanHost> hosts;
    for (;;) {
        // The cast drops fractions, so less than a full millisecond counts as 0 and ends the
        // search.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining < 1 || (options.cancelled && options.cancelled())) {
            break;
        }
        std::string datagram;
        std::string address;
        int port = 0;
        LanHost host;
        // Waiting in short slices lets the loop look at `cancelled` between them; the last slice
        // shrinks to the time that is left.
        const int slice = static_cast<int>(std::min<long long>(remaining, kCancelSliceMs));
        // A timeout and an unusable datagram take the same way back to the deadline check, so a
        // stream of foreign datagrams cannot prolong the search.
        if (!socket.receiveFrom(slice, datagram, address, port) || !ParseLanAnswer(datagram, address, host)) {
            continue;
        }
        // Without the test for an empty option, every host that sent no instance would count as
        // our own.
        const bool isOwn = !options.instance.empty() && host.instance == options.instance;
        // One instance can answer several times, as it may be asked through several targets and
        // ports. Reached under two addresses, it is listed once for each.
        const bool isKnown = std::any_of(hosts.begin(), hosts.end(), [&host](const LanHost& other) {
            return other.instance == host.instance && other.address == host.address;
        });
        if (!isOwn && !isKnown && hosts.size() < kMaxLanHosts) {
            hosts.push_back(std::move(host));
        }
    }
    return hosts;
}

void AnswerLanSearch(NetServer& server)
{
    const std::string computer = LocalHostName();
    while (!server.isStopping()) {
        std::string datagram;
        std::string address;
        int port = 0;
        if (!server.udpSocket.receiveFrom(kResponderSliceMs, datagram, address, port)) {
            continue;
        }
        // The try lies inside the loop, so a failure costs one answer and the responder goes on
        // with the next datagram.
        try {
            if (!IsLanSearchRequest(datagram)) {
                continue;
            }
            const std::string answer = LanAnswerDatagram(server.port(), computer, server.identity(), server.instance(),
                                                         server.options().program);
            // The sender's address is not checked: a search under a forged one must not make this
            // server send more towards a stranger than the searcher sent itself.
            if (answer.size() <= datagram.size() * kLanAnswerFactor) {
                server.udpSocket.sendTo(address, port, answer);
            }
        } catch (const std::exception&) {
            // Out of memory for one answer: the searcher simply hears nothing from us this time.
        }
    }
}

// A host on port 7778 gives its address followed by ":7778". When the address carries no port, the
// dialling side goes through the ports of its own options.
std::string LanHostAddress(const LanHost& host)
{
    return host.port == 7777 ? host.address : host.address + ":" + std::to_string(host.port);
}
