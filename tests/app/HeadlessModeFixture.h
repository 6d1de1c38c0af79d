// Ground of the tests that run the headless modes of the real program: a scratch folder that is the
// launch folder (so "tovix.ini" and "default.id" land there), the ID the program will load, and a look
// at the log lines of the last run.
#pragma once

#include "TovixRun.h"

#include "core/Identity.h"
#include "core/ScratchFolder.h"

#include <gtest/gtest.h>

// Runs of the real program in a scratch folder, with the log lines of the last run at hand.
class LoggedRunFixture : public ::testing::Test
{
protected:
    // Runs the program (the shipped one unless given) in the folder with --log added and returns its
    // exit code; fills `messages`.
    int runLogged(std::vector<std::string> arguments, const std::string& program = TOVIX_BINARY)
    {
        arguments.push_back("--log");
        arguments.push_back(folder.path("log.txt"));
        const TovixRun run = RunTovixIn(folder.path(), arguments, program);
        messages = LogMessages(folder.path("log.txt"));
        return run.exitCode;
    }

    std::string describe() const
    {
        std::string text;
        for (const std::string& message : messages) {
            text += message + "\n";
        }
        return text;
    }

    // The log lines that begin with `prefix`, in order.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& message : messages) {
            if (message.rfind(prefix, 0) == 0) {
                found.push_back(message);
            }
        }
        return found;
    }

    ScratchFolder folder;
    std::vector<std::string> messages;
};

class HeadlessModeFixture : public LoggedRunFixture
{
protected:
    // The ID the program finds as "default.id" beside its settings.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(Identity::create("Erika", owner, error)) << error;
        ASSERT_TRUE(owner.writeFile(folder.path("default.id"), error)) << error;
    }

    Identity owner;
};
