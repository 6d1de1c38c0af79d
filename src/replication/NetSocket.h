// The plain sockets under the network code: the one-time process set-up, an owned socket handle, the
// server's listening TCP socket (dual-stack where the system allows it), the UDP socket of the LAN
// search, the machine's IPv4 broadcast addresses and host name, and the splitting of "host:port".
// Nothing here speaks TLS or decides trust; every operation reports through its result and never throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct addrinfo;
struct ifaddrs;

// Process-wide network set-up, done once whichever thread asks first: SIGPIPE is ignored, so a peer
// that closes its end makes a write fail instead of ending the program. Never fails.
bool StartNetworking(std::string& error);

// Sole owner of one socket descriptor; closes it when destroyed or replaced.
class NetSocket
{
public:
    NetSocket() = default;
    explicit NetSocket(int descriptor) : fd(descriptor) {}
    NetSocket(NetSocket&& other) noexcept : fd(other.release()) {}
    NetSocket& operator=(NetSocket&& other) noexcept;
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;
    ~NetSocket() { close(); }

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    void close();

private:
    int fd = -1;
};

// Switches a descriptor between blocking and non-blocking mode; false when the system refuses.
bool SetNonBlocking(int descriptor, bool nonBlocking);

// Waits at most `timeoutMs` for the descriptor to become readable (or writable); true when it did.
// A signal does not cut the wait short.
bool WaitForSocket(int descriptor, bool forWrite, int timeoutMs);

// A wait of the network code that a cancel ends early: asks `cancelled` at least this often.
constexpr int kCancelSliceMs = 100;

// The same, ending within kCancelSliceMs once `cancelled` (when set) says true; `wasCancelled` tells
// the two ends apart.
bool WaitForSocket(int descriptor, bool forWrite, int timeoutMs, const std::function<bool()>& cancelled,
                   bool& wasCancelled);

// Frees what getaddrinfo returned.
struct AddrInfoFree
{
    void operator()(addrinfo* list) const;
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// The addresses of `host` (a name or a numeric address) at `port` for a TCP connection, in the
// system's order; empty when none is found. A name's lookup takes as long as the system's resolver
// likes, so with `cancelled` set it runs on a thread of its own, which the caller leaves behind within
// kCancelSliceMs once `cancelled` says true (`wasCancelled`); that thread ends with its lookup.
AddrInfoList ResolveStreamAddresses(const std::string& host, std::uint32_t port, const std::function<bool()>& cancelled,
                                    bool& wasCancelled);

// A socket bound to a local port: what the listener and the UDP socket share.
class NetBoundSocket
{
public:
    void close();
    bool isOpen() const { return socket.isOpen(); }
    // The port actually bound; 0 when closed.
    std::uint32_t port() const { return boundPort; }

protected:
    // Keeps `bound` (replacing the socket held so far) and reads back the port it is bound to.
    void keep(NetSocket bound);
    int descriptor() const { return socket.get(); }

private:
    NetSocket socket;
    std::uint32_t boundPort = 0;
};

// The server's listening TCP socket.
class NetListener : public NetBoundSocket
{
public:
    // Binds the first port of `ports` that is free: on `listenAddress` alone when it is given, else on
    // "::" for IPv4 and IPv6 together and, only when no IPv6 socket can be made, on "0.0.0.0". Another
    // program's listener on the port makes it "belegt"; a port left in TIME_WAIT by an earlier run
    // does not. Port 0 lets the system choose. Errors: "kein freier Port", "Port <n> belegt".
    bool listen(const std::string& listenAddress, const std::vector<std::uint32_t>& ports, std::string& error);
    // Waits at most `timeoutMs` for a client. Returns the connected socket (non-blocking, closed on
    // exec) or an empty one after the time-out or a failed accept; `peerAddress` becomes the client's
    // numeric address, an IPv4 client seen through the dual-stack socket without its "::ffff:" prefix.
    NetSocket accept(int timeoutMs, std::string& peerAddress);
};

// The maximum size of a datagram the LAN search reads; longer ones are cut and then fail to parse.
constexpr std::size_t kMaxDatagramSize = 2048;

// One IPv4 UDP socket, used by the LAN search and by the server's discovery responder.
class NetUdpSocket : public NetBoundSocket
{
public:
    // Binds any local IPv4 address and `port` (0: the system chooses); with `broadcast` the socket may
    // send to broadcast addresses. Errors: "UDP-Socket: Fehler <errno>", "UDP-Port <n> belegt".
    bool open(std::uint32_t port, bool broadcast, std::string& error) { return open({}, port, broadcast, error); }
    // The same on one numeric IPv4 address only (any when empty); another address text fails with
    // "UDP nur über IPv4: <address>".
    bool open(const std::string& bindAddress, std::uint32_t port, bool broadcast, std::string& error);
    // One datagram to a numeric IPv4 address; false without sending for any other address text, and
    // when the system did not take the whole datagram.
    bool sendTo(const std::string& address, int port, const std::string& data);
    // Waits at most `timeoutMs` for one datagram of at most kMaxDatagramSize bytes and gives its bytes
    // and the sender's IPv4 address and port; false on time-out, failure or a closed socket.
    bool receiveFrom(int timeoutMs, std::string& data, std::string& address, int& port);
};

// The IPv4 broadcast addresses of the interfaces that are up and running and not loopback, for prefix
// lengths 1 to 30, without repeats, followed by "255.255.255.255"; never empty.
std::vector<std::string> BroadcastAddresses();
// The same rule over a given interface list (what getifaddrs returns).
std::vector<std::string> BroadcastAddressesFrom(const ifaddrs* interfaces);

// The machine's host name, empty when unknown. Not checked for UTF-8; writers of JSON replace what
// is not valid UTF-8.
std::string LocalHostName();

// Splits "host", "host:port", "[v6]" or "[v6]:port" (a bare IPv6 address with several colons is
// all host). Port 0 when none is written; false for an empty host, a malformed bracket form, a
// port that is not all digits or outside 1..65535.
bool SplitHostPort(const std::string& text, std::string& host, std::uint32_t& port);
