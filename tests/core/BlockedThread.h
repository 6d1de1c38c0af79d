// Waiting for another thread of the test to be blocked in the system, instead of sleeping a fixed time
// and hoping it got there: a test of "a waiting read is woken" or "a writer waits for the lock" then
// tests its point however busy the machine is.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>

// The calling thread's id, for BlockedIn.
inline pid_t CurrentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

// Whether the thread of this process is asleep in one of the system calls (by number).
inline bool BlockedIn(pid_t thread, std::initializer_list<long> calls)
{
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t afterName = line.rfind(')');
    if (afterName == std::string::npos || afterName + 2 >= line.size() || line[afterName + 2] != 'S') {
        return false;
    }
    long number = -1;
    std::ifstream(task + "/syscall") >> number;
    for (const long call : calls) {
        if (call == number) {
            return true;
        }
    }
    return false;
}

// Waits until the thread whose id `thread` receives (0 until it is known) is asleep in one of the calls;
// false after the time.
inline bool AwaitBlockedIn(const std::atomic<pid_t>& thread, std::initializer_list<long> calls,
                           std::chrono::milliseconds most = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t id = thread.load();
        if (id != 0 && BlockedIn(id, calls)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The calls a socket read waits in, and those a timed sleep waits in.
inline constexpr std::initializer_list<long> kSocketWaits = {SYS_poll, SYS_ppoll,    SYS_select,    SYS_pselect6,
                                                             SYS_read, SYS_recvfrom, SYS_epoll_wait};
inline constexpr std::initializer_list<long> kSleeps = {SYS_nanosleep, SYS_clock_nanosleep};

// The calls a server's peer thread waits in: for its socket, or for its turn behind another session.
inline constexpr std::initializer_list<long> kSocketOrLockWaits = {SYS_poll, SYS_ppoll,    SYS_select,     SYS_pselect6,
                                                                   SYS_read, SYS_recvfrom, SYS_epoll_wait, SYS_futex};

// The ids of this process's threads.
inline std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ids.insert(pid_t(std::stol(it->path().filename().string())));
    }
    return ids;
}

// Waits until exactly `count` threads that are not among `known` live and every one of them is asleep
// in one of the calls, on two looks in a row (a thread passing through a short lock on its way is not
// taken for one that has arrived); false after the time. For the threads a server starts per peer.
inline bool AwaitNewThreadsBlockedIn(const std::set<pid_t>& known, std::size_t count, std::initializer_list<long> calls,
                                     std::chrono::milliseconds most = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + most;
    int settled = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::size_t fresh = 0;
        bool allAsleep = true;
        for (const pid_t id : ThreadIds()) {
            if (known.count(id) == 0) {
                ++fresh;
                allAsleep = allAsleep && BlockedIn(id, calls);
            }
        }
        settled = fresh == count && allAsleep ? settled + 1 : 0;
        if (settled == 2) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
