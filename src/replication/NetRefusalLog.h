// Log lines of refused connections, at most one per address and minute: a stranger who opens sockets
// as fast as the server closes them must not fill the disk with the same line. The first refusal of an
// address in a minute is logged as it is; the ones after it in that minute are only counted and
// reported together in one line once the minute is over.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/ThreadAnnotations.h"

// Distinct addresses remembered at a time; refusals from further addresses are counted together.
constexpr std::size_t kMaxRefusalAddresses = 4096;

class NetRefusalLog
{
public:
    using Clock = std::chrono::steady_clock;

    // The lines to log for this refusal now: `line` itself, or nothing when the address had a line in
    // the last minute. Safe from any thread.
    std::vector<std::string> note(const std::string& address, const std::string& line, Clock::time_point now);
    // The count lines of the addresses whose minute is over with refusals counted:
    // "Verbindungen von <address>: <n> weitere abgelehnt in einer Minute", and for the overflow
    // "Verbindungen von weiteren Adressen: <n> abgelehnt in einer Minute". Forgets the addresses whose
    // minute is over.
    std::vector<std::string> flush(Clock::time_point now);

private:
    struct Entry
    {
        Clock::time_point since;
        std::size_t counted = 0;
    };

    Mutex lock;
    std::map<std::string, Entry> entries GUARDED_BY(lock);
    Entry overflow GUARDED_BY(lock);
};
