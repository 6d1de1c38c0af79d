// Starts the built program as a user would, in a folder of the test's choosing, and collects what it
// leaves behind: exit code, standard output, standard error and the lines of its log file.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <string>
#include <vector>

struct TovixRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFileText(const std::string& path)
{
    std::string content;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            content.append(buffer, got);
        }
        std::fclose(in);
    }
    return content;
}

// Starts the shipped program with `arguments` in `folder` and returns at once with the child's pid (-1
// when it could not be made); `prepare` sets the child's environment before the program starts.
inline pid_t StartTovixIn(const std::string& folder, const std::vector<std::string>& arguments,
                          const std::function<void()>& prepare = {})
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        setenv("WINEUSERNAME", "tovix-test", 1);
        if (prepare) {
            prepare();
        }
        std::vector<char*> argv{const_cast<char*>(TOVIX_BINARY)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(TOVIX_BINARY, argv.data());
        _exit(127);
    }
    return child;
}

// Runs `program` with `arguments` in `folder`; USERNAME is "Testperson" so new IDs get a known name.
// Standard output and error go to files in `folder` ("stdout.txt", "stderr.txt"). A `fileSizeLimit`
// above 0 is the largest file in bytes the program may write (as "ulimit -f" sets it); `secondsLimit`
// above 0 ends a run that takes longer with SIGALRM (exit code -1).
inline TovixRun RunTovixIn(const std::string& folder, const std::vector<std::string>& arguments,
                           const std::string& program = TOVIX_BINARY, long long fileSizeLimit = 0,
                           unsigned secondsLimit = 0)
{
    const std::string outPath = folder + "/stdout.txt";
    const std::string errPath = folder + "/stderr.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        setenv("USERNAME", "Testperson", 1);
        if (fileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (secondsLimit > 0) {
            alarm(secondsLimit);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    TovixRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = ReadFileText(outPath);
    run.err = ReadFileText(errPath);
    return run;
}

// The messages of a log file written with --log; a line that does not have the log format is kept
// whole, prefixed with "?", so that a test comparing messages sees it.
inline std::vector<std::string> LogMessages(const std::string& logFile)
{
    static const std::regex line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} INFO: (.*)");
    std::vector<std::string> messages;
    const std::string text = ReadFileText(logFile);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string one = text.substr(start, end - start);
        std::smatch match;
        messages.push_back(std::regex_match(one, match, line) ? match[1].str() : "?" + one);
        start = end + 1;
    }
    return messages;
}

inline bool HasMessage(const std::vector<std::string>& messages, const std::string& wanted)
{
    for (const std::string& message : messages) {
        if (message == wanted) {
            return true;
        }
    }
    return false;
}
