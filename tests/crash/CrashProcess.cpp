// Starting, killing and reaping the children of the crash trials.
#include "CrashProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Starts one child process at a time, ends it by SIGKILL or waits for it to finish, and turns its
// wait status into a CrashOutcome. A positive `pid` means a child that still has to be reaped;
// `reap` and the polling in `wait` set it back to 0, which makes a later `stop` do nothing. The
// destructor relies on this, so an early return in a caller leaves neither a running child nor a
// zombie. The two readers at the end fetch what a child wrote, even when it was cut off.
CrashChild::~CrashChild()
{
    stop();
}

bool CrashChild::start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                       const std::string& outputPrefix)
{
    stop();
    const std::string outPath = folder + "/" + outputPrefix + ".out";
    const std::string errPath = folder + "/" + outputPrefix + ".err";
    const std::string tempFolder = folder + "/tmp";
    const bool hasTempFolder = access(tempFolder.c_str(), F_OK) == 0;
    // `argv` points into these strings, so `texts` has to stay alive and unchanged until execv has
    // used them.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    // Taken before the fork, so a kill delay and `elapsed` include the time for fork, exec and
    // program start.
    started = CrashClock::now();
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // From here on this is the child. The output paths already contain `folder` and are opened
        // after this chdir, so a relative `folder` would be applied twice.
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) {
            _exit(127);
        }
        dup2(out, 1);
        dup2(err, 2);
        setenv("USERNAME", "Absturzprobe", 1);
        if (hasTempFolder) {
            setenv("TMPDIR", tempFolder.c_str(), 1);
        }
        // execv returns only on failure. The parent has had true from `start` by then and sees the
        // failure as an ordinary exit with code 127.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    pid = child;
    return true;
}

// Blocks until the child is gone, so call it only for a child that has been killed. One that
// exited just before the signal still reports its own exit code, which is how a trial learns that
// the kill came too late.
CrashOutcome CrashChild::reap(bool killedByUs)
{
    CrashOutcome outcome;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(CrashClock::now() - started);
    pid = 0;
    if (WIFEXITED(status)) {
        outcome.end = CrashEnd::kExited;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && killedByUs) {
        outcome.end = CrashEnd::kKilled;
    } else {
        outcome.end = CrashEnd::kOtherEnd;
    }
    return outcome;
}

CrashOutcome CrashChild::killAt(CrashClock::time_point moment)
{
    // Without a child the result is the default outcome, which reads as hung with exit code -1, so
    // a failed start does not pass for a success.
    if (pid <= 0) {
        return CrashOutcome();
    }
    // A child that ended early stays a zombie until reaped, so its pid cannot be reused meanwhile and
    // the kill below can only reach it.
    std::this_thread::sleep_until(moment);
    kill(pid, SIGKILL);
    return reap(true);
}

CrashOutcome CrashChild::wait(std::chrono::milliseconds limit)
{
    if (pid <= 0) {
        return CrashOutcome();
    }
    const CrashClock::time_point until = CrashClock::now() + limit;
    int status = 0;
    while (CrashClock::now() < until) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            CrashOutcome outcome;
            outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(CrashClock::now() - started);
            pid = 0;
            if (WIFEXITED(status)) {
                outcome.end = CrashEnd::kExited;
                outcome.exitCode = WEXITSTATUS(status);
            } else {
                outcome.end = CrashEnd::kOtherEnd;
            }
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The time-out overrides whatever `reap` reports; otherwise the kill made here would look like
    // a planned one.
    kill(pid, SIGKILL);
    CrashOutcome outcome = reap(true);
    outcome.end = CrashEnd::kHung;
    return outcome;
}

void CrashChild::stop()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        reap(true);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::string content;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            content.append(buffer, got);
        }
        std::fclose(in);
    }
    return content;
}

std::vector<std::string> CompleteLines(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
