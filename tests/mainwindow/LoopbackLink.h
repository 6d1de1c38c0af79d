// A TCP end on a free loopback port for the window's network tests: a partner that accepts and never
// says a word, or a slow link that forwards every connection to a port behind it at a fixed rate in
// each direction. Its threads end, and its sockets close, when it is destroyed.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovix::test {

class LoopbackLink
{
public:
    // Accepts and holds every connection without reading or writing.
    static constexpr int kSilent = 0;

    // With `targetPort` kSilent the link is a silent partner; otherwise it forwards to 127.0.0.1 at that
    // port, `bytesPerSecond` each way.
    explicit LoopbackLink(int targetPort = kSilent, int bytesPerSecond = 0) : target(targetPort), rate(bytesPerSecond)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        boundPort = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    LoopbackLink(const LoopbackLink&) = delete;
    LoopbackLink& operator=(const LoopbackLink&) = delete;

    ~LoopbackLink()
    {
        stopping.store(true);
        if (acceptor.joinable()) {
            acceptor.join();
        }
        for (std::thread& pump : pumps) {
            pump.join();
        }
        const std::lock_guard<std::mutex> lock(socketsLock);
        for (const int held : sockets) {
            close(held);
        }
        close(listener);
    }

    // 0 when no port could be bound.
    int port() const { return boundPort; }
    std::string address() const { return "127.0.0.1:" + std::to_string(boundPort); }
    int accepted() const { return acceptedCount.load(); }
    // Bytes forwarded from the port behind the link to its clients.
    std::size_t bytesToClients() const { return towardsClients.load(); }

private:
    void keep(int descriptor)
    {
        const std::lock_guard<std::mutex> lock(socketsLock);
        sockets.push_back(descriptor);
    }

    void acceptLoop()
    {
        while (!stopping.load()) {
            pollfd entry{listener, POLLIN, 0};
            if (poll(&entry, 1, 20) <= 0) {
                continue;
            }
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            ++acceptedCount;
            if (target == kSilent) {
                keep(client);
                continue;
            }
            const int behind = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(target));
            if (connect(behind, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(behind);
                close(client);
                continue;
            }
            pumps.emplace_back([this, client, behind] { forward(client, behind); });
        }
    }

    // Moves bytes both ways, each way at most `rate` bytes per second, until either end closes or the
    // link stops; then closes both, so that the other end's next write fails as on a real network.
    void forward(int client, int behind)
    {
        using Clock = std::chrono::steady_clock;
        struct Way
        {
            int from;
            int to;
            std::string pending;
            Clock::time_point nextRead;
        };
        Way ways[2] = {{client, behind, {}, Clock::now()}, {behind, client, {}, Clock::now()}};
        const std::size_t step = std::size_t(std::max(rate / 20, 1));
        bool open = true;
        while (open && !stopping.load()) {
            pollfd entries[2];
            for (int i = 0; i < 2; ++i) {
                const bool mayRead = ways[i].pending.empty() && Clock::now() >= ways[i].nextRead;
                entries[i] = {ways[i].pending.empty() ? ways[i].from : ways[i].to,
                              short(ways[i].pending.empty() ? (mayRead ? POLLIN : 0) : POLLOUT), 0};
            }
            poll(entries, 2, 10);
            for (int i = 0; i < 2 && open; ++i) {
                Way& way = ways[i];
                if (way.pending.empty() && (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    char buffer[65536];
                    const ssize_t got = read(way.from, buffer, std::min(step, sizeof buffer));
                    if (got <= 0) {
                        open = false;
                        break;
                    }
                    way.pending.assign(buffer, std::size_t(got));
                    way.nextRead = Clock::now() + std::chrono::microseconds(std::int64_t(got) * 1000000 / rate);
                } else if (!way.pending.empty() && (entries[i].revents & (POLLOUT | POLLHUP | POLLERR)) != 0) {
                    const ssize_t sent =
                        send(way.to, way.pending.data(), way.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (sent <= 0) {
                        open = false;
                        break;
                    }
                    if (way.from == behind) {
                        towardsClients += std::size_t(sent);
                    }
                    way.pending.erase(0, std::size_t(sent));
                }
            }
        }
        close(client);
        close(behind);
    }

    const int target;
    const int rate;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping = false;
    std::atomic<int> acceptedCount = 0;
    std::atomic<std::size_t> towardsClients = 0;
    std::thread acceptor;
    // Written by the accept thread only, joined after it ended.
    std::list<std::thread> pumps;
    std::mutex socketsLock;
    std::vector<int> sockets;
};

} // namespace tovix::test
