// POSIX sockets for the network code: process set-up, listening, accepting, UDP datagrams, broadcast
// addresses and host names. Every descriptor is made close-on-exec, so a program started later does
// not inherit the server's port.
#include "replication/NetSocket.h"

#include "core/TestHooks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Opens, waits on and closes sockets, and turns names, interfaces and "host:port" texts into
// usable values. A listening or UDP socket is built in a local NetSocket and handed to keep() only
// once it is bound, so a failed attempt closes itself and leaves the object closed. Accepting and
// receiving first wait in WaitForSocket and then make a call that does not block. Waits that can
// be cancelled run in slices of kCancelSliceMs and ask the callback before each slice. A
// cancellable name lookup shares its NameLookup with a second thread, under a mutex.
constexpr int kListenBacklog = 128;

bool IsAllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the port a socket was bound to; 0 when the system does not say.
std::uint32_t BoundPort(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Asks for stream sockets only, so an address is not repeated for other socket types. Any resolver
// error comes back as an empty list.
AddrInfoList LookUpStreamAddresses(const std::string& host, const std::string& service, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
        return nullptr;
    }
    return AddrInfoList(found);
}

// The real lookup with its test delay in front. A host already read as a numeric address does not
// come here and is not delayed.
AddrInfoList LookUpName(const std::string& host, const std::string& service)
{
    TestHooks& hooks = ActiveTestHooks();
    WaitForDelayHook(hooks.nameLookupDelayMs, hooks.nameLookupsDelayed);
    return LookUpStreamAddresses(host, service, 0);
}

// One lookup on its own thread, shared by the thread and the caller so that whichever leaves last
// frees it.
struct NameLookup
{
    std::mutex lock;
    std::condition_variable finished;
    // Set under the lock after `found` is filled. The waiting side tests this flag, so a lookup
    // that ends before the wait begins is still seen.
    bool done = false;
    AddrInfoList found;
};

} // namespace

void AddrInfoFree::operator()(addrinfo* list) const
{
    freeaddrinfo(list);
}

// Tries the numeric reading first, then a plain lookup when nothing can cancel it, else a lookup
// on a detached thread. An empty list with wasCancelled false means the lookup failed; with true,
// the caller gave up.
AddrInfoList ResolveStreamAddresses(const std::string& host, std::uint32_t port, const std::function<bool()>& cancelled,
                                    bool& wasCancelled)
{
    wasCancelled = false;
    const std::string service = std::to_string(port);
    // A numeric address is read without asking anybody, so it needs no thread.
    if (AddrInfoList numeric = LookUpStreamAddresses(host, service, AI_NUMERICHOST)) {
        return numeric;
    }
    if (!cancelled) {
        return LookUpName(host, service);
    }
    auto lookup = std::make_shared<NameLookup>();
    try {
        // The thread owns copies of both texts, because after a cancel the caller's strings may be
        // gone while the lookup still runs. The lock is taken only to hand over the result.
        std::thread([lookup, host, service] {
            AddrInfoList found = LookUpName(host, service);
            const std::lock_guard<std::mutex> guard(lookup->lock);
            lookup->found = std::move(found);
            lookup->done = true;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so the lookup runs on the caller's own and cannot be
        // cancelled.
        return LookUpName(host, service);
    }
    for (;;) {
        // Asked before the lock is taken, so a slow callback does not hold up the lookup thread.
        if (cancelled()) {
            wasCancelled = true;
            return nullptr;
        }
        std::unique_lock<std::mutex> guard(lookup->lock);
        if (lookup->finished.wait_for(guard, std::chrono::milliseconds(kCancelSliceMs),
                                      [&lookup] { return lookup->done; })) {
            return std::move(lookup->found);
        }
    }
}

bool StartNetworking(std::string&)
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    return true;
}

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd = other.release();
    }
    return *this;
}

int NetSocket::release()
{
    const int descriptor = fd;
    fd = -1;
    return descriptor;
}

void NetSocket::close()
{
    if (fd >= 0) {
        ::close(fd);
        // Forgetting the number keeps a second close, such as the destructor's, from hitting a
        // descriptor the system has since given out again.
        fd = -1;
    }
}

bool SetNonBlocking(int descriptor, bool nonBlocking)
{
    const int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || fcntl(descriptor, F_SETFL, wanted) == 0;
}

bool WaitForSocket(int descriptor, bool forWrite, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // A negative time-out counts as 0, one look without waiting; poll itself would take a negative
    // number as no limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Computed anew on each round, so a wait resumed after a signal gets only the time that is
        // left.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{descriptor, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int result = poll(&entry, 1, static_cast<int>(std::max<long long>(remaining, 0)));
        // poll also reports an error or a hang-up this way, so true means the next call will not
        // wait, though it may fail.
        if (result > 0) {
            return true;
        }
        if (result == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool WaitForSocket(int descriptor, bool forWrite, int timeoutMs, const std::function<bool()>& cancelled,
                   bool& wasCancelled)
{
    wasCancelled = false;
    if (!cancelled) {
        return WaitForSocket(descriptor, forWrite, timeoutMs);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (cancelled()) {
            wasCancelled = true;
            return false;
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // With 250 ms the slices are about 100, 100 and 50 ms. A time-out of 0 still asks
        // `cancelled` once and looks at the socket once.
        const int slice = static_cast<int>(std::clamp<long long>(remaining, 0, kCancelSliceMs));
        if (WaitForSocket(descriptor, forWrite, slice)) {
            return true;
        }
        if (remaining <= kCancelSliceMs) {
            return false;
        }
    }
}

void NetBoundSocket::close()
{
    socket.close();
    boundPort = 0;
}

void NetBoundSocket::keep(NetSocket bound)
{
    // Read before the move, which leaves `bound` empty. The system is asked because with port 0 it
    // chose the number itself.
    boundPort = BoundPort(bound.get());
    socket = std::move(bound);
}

bool NetListener::listen(const std::string& listenAddress, const std::vector<std::uint32_t>& ports, std::string& error)
{
    close();
    if (!StartNetworking(error)) {
        return false;
    }
    // Stays when no candidate gets as far as bind, for instance with an empty port list. The text
    // is also set on success, so only the return value counts.
    error = "kein freier Port";
    const std::vector<std::string> candidates =
        listenAddress.empty() ? std::vector<std::string>{"::", "0.0.0.0"} : std::vector<std::string>{listenAddress};
    // One port is settled before the next is tried. With 5000 and 5001 and the first one taken,
    // error becomes "Port 5000 belegt" and the loop goes on to 5001.
    for (const std::uint32_t port : ports) {
        for (const std::string& candidate : candidates) {
            addrinfo hints{};
            hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_family = candidate == "::" ? AF_INET6 : AF_UNSPEC;
            addrinfo* found = nullptr;
            if (getaddrinfo(candidate.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
                continue;
            }
            const AddrInfoList list(found);
            // Non-blocking from the start: a client that vanishes between poll and accept4 makes
            // accept4 fail instead of hanging the caller.
            NetSocket candidateSocket(
                ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
            if (!candidateSocket.isOpen()) {
                continue;
            }
            // On this system the flag only lets the port be bound again while old connections linger
            // in TIME_WAIT; a second listener on the same port is still refused.
            const int one = 1;
            setsockopt(candidateSocket.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (found->ai_family == AF_INET6) {
                const int zero = 0;
                // Must come before bind. It lets the "::" socket take IPv4 clients too, whatever
                // the system's default is.
                setsockopt(candidateSocket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
            }
            // A queue deep enough that a burst of strangers does not make a peer's connect wait for
            // the system's retry while the accept loop catches up.
            if (bind(candidateSocket.get(), found->ai_addr, found->ai_addrlen) == 0 &&
                ::listen(candidateSocket.get(), kListenBacklog) == 0) {
                keep(std::move(candidateSocket));
                return true;
            }
            error = "Port " + std::to_string(port) + " belegt";
            if (candidate == "::") {
                break;
            }
        }
    }
    return false;
}

// peerAddress is written only when a client was accepted. If its address cannot be turned into
// text it becomes empty, and the client is still returned.
NetSocket NetListener::accept(int timeoutMs, std::string& peerAddress)
{
    if (!isOpen() || !WaitForSocket(descriptor(), false, timeoutMs)) {
        return NetSocket();
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    NetSocket client(
        accept4(descriptor(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.isOpen()) {
        return NetSocket();
    }
    char host[1025] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        host[0] = '\0';
    }
    peerAddress = host;
    // The dot test limits this to IPv4 addresses written in mapped form. The 7 is the length of
    // "::ffff:".
    if (peerAddress.rfind("::ffff:", 0) == 0 && peerAddress.find('.') != std::string::npos) {
        peerAddress.erase(0, 7);
    }
    return client;
}

bool NetUdpSocket::open(const std::string& bindAddress, std::uint32_t port, bool broadcast, std::string& error)
{
    close();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The cast would turn 65536 into 0, a port of the system's choosing, so the range test ahead
    // of bind refuses such a number.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!bindAddress.empty() && inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) {
        error = "UDP nur über IPv4: " + bindAddress;
        return false;
    }
    if (!StartNetworking(error)) {
        return false;
    }
    NetSocket candidate(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!candidate.isOpen()) {
        error = "UDP-Socket: Fehler " + std::to_string(errno);
        return false;
    }
    if (broadcast) {
        const int one = 1;
        // Without this option the system refuses to send to a broadcast address.
        setsockopt(candidate.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    if (port > 65535 || bind(candidate.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "UDP-Port " + std::to_string(port) + " belegt";
        return false;
    }
    keep(std::move(candidate));
    return true;
}

bool NetUdpSocket::sendTo(const std::string& address, int port, const std::string& data)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (!isOpen() || port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        return false;
    }
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    const ssize_t sent = sendto(descriptor(), data.data(), data.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent >= 0 && static_cast<std::size_t>(sent) == data.size();
}

bool NetUdpSocket::receiveFrom(int timeoutMs, std::string& data, std::string& address, int& port)
{
    if (!isOpen() || !WaitForSocket(descriptor(), false, timeoutMs)) {
        return false;
    }
    char buffer[kMaxDatagramSize];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    // MSG_DONTWAIT because this socket is a blocking one and the system may drop a datagram after
    // poll announced it, over a bad checksum for example; recvfrom would then wait past the
    // time-out.
    const ssize_t got =
        recvfrom(descriptor(), buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0 || sender.sin_family != AF_INET) {
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text)) {
        return false;
    }
    // Written after the last test, so a false return leaves the caller's variables as they were.
    // An empty datagram counts as received.
    data.assign(buffer, static_cast<std::size_t>(got));
    address = text;
    port = ntohs(sender.sin_port);
    return true;
}

std::vector<std::string> BroadcastAddressesFrom(const ifaddrs* interfaces)
{
    std::vector<std::string> addresses;
    // Two interfaces in the same network share one broadcast address, which must be listed only
    // once.
    const auto add = [&addresses](const std::string& address) {
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    };
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        const int prefix = std::popcount(mask);
        // Prefixes 31 and 32 leave no broadcast address, and prefix 0 would shift a 32-bit value
        // by 32, which is undefined.
        if (prefix < 1 || prefix > 30) {
            continue;
        }
        in_addr broadcast{};
        // Sets all host bits: for prefix 24 that is (1 << 8) - 1 = 255, so the last byte becomes
        // 255. This needs host byte order, hence the conversions around it.
        broadcast.s_addr = htonl(address | ((std::uint32_t{1} << (32 - prefix)) - 1));
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &broadcast, text, sizeof text)) {
            add(text);
        }
    }
    add("255.255.255.255");
    return addresses;
}

std::vector<std::string> BroadcastAddresses()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        interfaces = nullptr;
    }
    std::vector<std::string> addresses = BroadcastAddressesFrom(interfaces);
    if (interfaces) {
        freeifaddrs(interfaces);
    }
    return addresses;
}

std::string LocalHostName()
{
    std::string error;
    char name[256] = {};
    // One byte less than the zeroed buffer, because a name that is cut off need not be terminated
    // by gethostname.
    if (!StartNetworking(error) || gethostname(name, sizeof name - 1) != 0) {
        return std::string();
    }
    return name;
}

bool SplitHostPort(const std::string& text, std::string& host, std::uint32_t& port)
{
    port = 0;
    std::string portText;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            return false;
        }
        portText = rest.empty() ? std::string() : rest.substr(1);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.empty() || portText.empty()) {
            return false;
        }
    } else {
        host = text;
    }
    if (host.empty()) {
        return false;
    }
    if (portText.empty()) {
        return true;
    }
    if (!IsAllDigits(portText)) {
        return false;
    }
    std::uint32_t value = 0;
    for (const char digit : portText) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        // Tested after each digit, so the next multiplication cannot overflow however long the
        // text is. "65536" fails at its last digit, 6553 * 10 + 6.
        if (value > 65535) {
            return false;
        }
    }
    port = value;
    // A written 0 is refused, since port 0 tells the caller that none was given.
    return port >= 1;
}
