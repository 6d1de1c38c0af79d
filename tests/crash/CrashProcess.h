// Child processes of the crash trials: the real program or the saver, started in a folder of the
// trial's own with standard output and error in files there, killed with SIGKILL at a chosen moment
// and always reaped, so no trial leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using CrashClock = std::chrono::steady_clock;

// How a child ended.
enum class CrashEnd
{
    kExited,   // on its own, with `exitCode`
    kKilled,   // by our SIGKILL
    kOtherEnd, // by another signal (a crash of its own)
    kHung,     // still running at the time-out; killed then
};

struct CrashOutcome
{
    CrashEnd end = CrashEnd::kHung;
    int exitCode = -1;
    std::chrono::milliseconds elapsed{0};
};

class CrashChild
{
public:
    CrashChild() = default;
    ~CrashChild();
    CrashChild(const CrashChild&) = delete;
    CrashChild& operator=(const CrashChild&) = delete;

    // Starts `program` with `arguments` in `folder`; output goes to `outputPrefix` + ".out" / ".err"
    // in that folder; its temporary files go to `folder` + "/tmp" when that folder exists. False when
    // fork fails.
    bool start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               const std::string& outputPrefix);
    // Kills the child at `delay` after its start unless it ended before, and reaps it.
    CrashOutcome killAfter(std::chrono::microseconds delay) { return killAt(started + delay); }
    CrashOutcome killAt(CrashClock::time_point moment);
    // Waits for the child to end on its own, at most `limit`; a child still running then is killed
    // and reported as hung.
    CrashOutcome wait(std::chrono::milliseconds limit);
    // Kills the child now (when it still runs) and reaps it.
    void stop();
    bool isRunning() const { return pid > 0; }
    CrashClock::time_point startedAt() const { return started; }

private:
    CrashOutcome reap(bool killedByUs);

    pid_t pid = 0;
    CrashClock::time_point started;
};

// The whole content of a file, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The complete lines of a file (a last line without its line feed is left out, since a killed
// writer may have cut it).
std::vector<std::string> CompleteLines(const std::string& path);
