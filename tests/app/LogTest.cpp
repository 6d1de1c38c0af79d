// The "--log" file: line format, priority names, and what the redirection does to standard output and
// standard error. The redirection runs in a forked child so that this test program keeps its own output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include <SDL_log.h>

#include "app/Log.h"
#include "core/Uuid.h"

namespace {

// Runs `body` in a child process and returns its exit code (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& body)
{
    // fork copies whatever still waits in the stdio buffers. Without these flushes the child could
    // write the parent's pending text a second time, even into the redirected log that a test
    // compares as a whole.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips exit handlers and the flushing of stdio, so the child never runs the test
        // program's own clean-up. Output that body leaves in a buffer is lost.
        _exit(body());
    }
    int status = 0;
    // The test for a failed fork must come first: waitpid(-1) would wait for any child. A child
    // killed by a signal also ends up as -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A file that cannot be opened reads as empty, so a caller has to check for expected content and
// not just for the absence of old text.
std::string ReadAll(const std::string& path)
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

std::string LineOf(const char* dateTime, int milliseconds, const char* priority, const char* message)
{
    FILE* stream = std::tmpfile();
    // The same stream is written and then read, which needs the rewind in between. At most 255
    // bytes come back.
    WriteLogLine(stream, dateTime, milliseconds, priority, message);
    std::rewind(stream);
    char buffer[256] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    return std::string(buffer, got);
}

class LogFile : public ::testing::Test
{
protected:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The random UUID keeps parallel runs apart. The folder is only named here; a test that needs
    // it creates it, and MissingFolderChangesNothing relies on its absence.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovix-log-" + Uuid::random().toString());
};

} // namespace

TEST(Log, LineFormat)
{
    // Milliseconds are padded to three digits, 45 to "045" and 7 to "007". An empty priority still
    // leaves " : ", and percent signs in the message come out literally.
    EXPECT_EQ(LineOf("2026-12-11 14:03:07", 45, "INFO", "Dokument gespeichert: ä"),
              "2026-12-11 14:03:07.045 INFO: Dokument gespeichert: ä\n");
    EXPECT_EQ(LineOf("2026-12-11 14:03:07", 7, "WARN", "x"), "2026-12-11 14:03:07.007 WARN: x\n");
    EXPECT_EQ(LineOf("2026-12-11 14:03:07", 999, "", "x"), "2026-12-11 14:03:07.999 : x\n");
    EXPECT_EQ(LineOf("2026-12-11 14:03:07", 0, "INFO", "100% %s"), "2026-12-11 14:03:07.000 INFO: 100% %s\n");
}

TEST(Log, PriorityNames)
{
    // The index is the SDL priority: 1 is VERBOSE and 6 is CRITICAL. The values just outside, 0
    // and 7, give an empty name and not a null pointer.
    const char* expected[] = {"", "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL", ""};
    for (int priority = 0; priority < 8; ++priority) {
        EXPECT_STREQ(LogPriorityName(priority), expected[priority]) << priority;
    }
    EXPECT_STREQ(LogPriorityName(-1), "");
    EXPECT_STREQ(LogPriorityName(SDL_LOG_PRIORITY_INFO), "INFO");
}

TEST_F(LogFile, RedirectEmptiesTheFileAndTakesBothStreams)
{
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "tovix.log").string();
    {
        FILE* old = std::fopen(path.c_str(), "wb");
        std::fputs("alter Inhalt\n", old);
        std::fclose(old);
    }
    const int code = RunInChild([&] {
        RedirectLog(path);
        std::printf("Ausgabe\n");
        SDL_Log("Version %s", "Tovix 0.0.1");
        LogOutput(nullptr, 0, SDL_NUM_LOG_PRIORITIES, "ohne Namen");
        return 0;
    });
    ASSERT_EQ(code, 0);
    const std::string content = ReadAll(path);
    EXPECT_EQ(content.find("alter Inhalt"), std::string::npos);
    // regex_match must cover the whole file, so this also fixes the order of the lines and shows
    // that plain printf output gets no stamp.
    const std::regex expected("Ausgabe\n"
                              "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} INFO: Version Tovix 0\\.0\\.1\n"
                              "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} : ohne Namen\n");
    EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(LogFile, MissingFolderChangesNothing)
{
    const std::string path = (folder / "fehlt" / "tovix.log").string();
    const int code = RunInChild([&] {
        SDL_LogOutputFunction before = nullptr;
        void* data = nullptr;
        SDL_LogGetOutputFunction(&before, &data);
        RedirectLog(path);
        RedirectLog("kaputt\xFF.log");
        SDL_LogOutputFunction after = nullptr;
        SDL_LogGetOutputFunction(&after, &data);
        // The second condition matters if LogOutput had been installed before the calls: the
        // function would then be unchanged, yet the test would prove nothing.
        return after == before && after != LogOutput ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}
