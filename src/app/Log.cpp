// The "--log" redirection. Standard output and standard error are pointed at the file with dup2, so a
// failure leaves the old stream open instead of closed, and every log line is one formatted write on
// an unbuffered stream, which keeps lines of different threads whole without a lock.
#include "app/Log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "core/Paths.h"

const char* LogPriorityName(int priority)
{
    static const char* const kNames[] = {"VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL"};
    if (priority < 1 || priority > 6) {
        return "";
    }
    return kNames[priority - 1];
}

void WriteLogLine(FILE* stream, const char* dateTime, int milliseconds, const char* priorityName, const char* message)
{
    std::fprintf(stream, "%s.%03d %s: %s\n", dateTime, milliseconds, priorityName, message ? message : "");
}

void LogOutput(void* /*userData*/, int /*category*/, SDL_LogPriority priority, const char* message)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    char dateTime[32] = {};
    if (localtime_r(&seconds, &local)) {
        std::strftime(dateTime, sizeof dateTime, "%Y-%m-%d %H:%M:%S", &local);
    }
    WriteLogLine(stderr, dateTime, static_cast<int>(now.tv_usec / 1000), LogPriorityName(priority), message);
    std::fflush(stderr);
}

void RedirectLog(const std::string& path)
{
    if (!IsValidUtf8(path)) {
        return;
    }
    FILE* truncated = OpenFile(path, "w");
    if (!truncated) {
        return;
    }
    std::fclose(truncated);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const bool outputMoved = ::dup2(fd, STDOUT_FILENO) >= 0;
    const bool errorMoved = outputMoved && ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    if (!errorMoved) {
        return;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    SDL_LogSetOutputFunction(LogOutput, nullptr);
}
