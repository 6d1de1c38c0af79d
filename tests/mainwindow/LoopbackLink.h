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
            keep(client);
            ++acceptedCount;
            if (target == kSilent) {
                continue;
            }
            const int behind = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(target));
            keep(behind);
            if (connect(behind, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                shutdown(client, SHUT_RDWR);
                continue;
            }
            pumps.emplace_back([this, client, behind] { forward(client, behind, nullptr); });
            pumps.emplace_back([this, client, behind] { forward(behind, client, &towardsClients); });
        }
    }

    // Moves bytes from one socket to the other, a tenth of the rate at a time and then a tenth of a
    // second's pause, until either end closes or the link stops.
    void forward(int from, int to, std::atomic<std::size_t>* counted)
    {
        std::vector<char> buffer(static_cast<std::size_t>(std::max(rate / 10, 1)));
        while (!stopping.load()) {
            pollfd entry{from, POLLIN, 0};
            if (poll(&entry, 1, 20) <= 0) {
                continue;
            }
            const ssize_t got = read(from, buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            for (ssize_t written = 0; written < got;) {
                pollfd out{to, POLLOUT, 0};
                if (poll(&out, 1, 20) <= 0) {
                    if (stopping.load()) {
                        return;
                    }
                    continue;
                }
                const ssize_t step =
                    send(to, buffer.data() + written, std::size_t(got - written), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (step <= 0) {
                    shutdown(from, SHUT_RDWR);
                    return;
                }
                written += step;
            }
            if (counted != nullptr) {
                *counted += std::size_t(got);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        shutdown(to, SHUT_WR);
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
