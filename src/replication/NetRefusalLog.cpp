// Counting refusals per address and minute.
#include "replication/NetRefusalLog.h"

namespace {

constexpr std::chrono::minutes kRefusalWindow(1);

} // namespace

std::vector<std::string> NetRefusalLog::note(const std::string& address, const std::string& line, Clock::time_point now)
{
    const MutexLock guard(lock);
    const auto found = entries.find(address);
    if (found != entries.end() && now - found->second.since < kRefusalWindow) {
        ++found->second.counted;
        return {};
    }
    if (found == entries.end() && entries.size() >= kMaxRefusalAddresses) {
        if (overflow.counted == 0) {
            overflow.since = now;
        }
        ++overflow.counted;
        return {};
    }
    std::vector<std::string> lines;
    if (found != entries.end() && found->second.counted > 0) {
        lines.push_back("Verbindungen von " + address + ": " + std::to_string(found->second.counted) +
                        " weitere abgelehnt in einer Minute");
    }
    entries[address] = Entry{now, 0};
    lines.push_back(line);
    return lines;
}

std::vector<std::string> NetRefusalLog::flush(Clock::time_point now)
{
    const MutexLock guard(lock);
    std::vector<std::string> lines;
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (now - entry->second.since < kRefusalWindow) {
            ++entry;
            continue;
        }
        if (entry->second.counted > 0) {
            lines.push_back("Verbindungen von " + entry->first + ": " + std::to_string(entry->second.counted) +
                            " weitere abgelehnt in einer Minute");
        }
        entry = entries.erase(entry);
    }
    if (overflow.counted > 0 && now - overflow.since >= kRefusalWindow) {
        lines.push_back("Verbindungen von weiteren Adressen: " + std::to_string(overflow.counted) +
                        " abgelehnt in einer Minute");
        overflow = Entry();
    }
    return lines;
}
