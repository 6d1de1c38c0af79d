// Waiting for another thread of the test to be blocked in the system, instead of sleeping a fixed time
// and hoping it got there: a test of "a waiting read is woken" or "a writer waits for the lock" then
// tests its point however busy the machine is.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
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
