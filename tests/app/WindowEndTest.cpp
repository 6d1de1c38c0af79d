// How the windowed program ends when it is told to from outside: SIGTERM and SIGINT to a running
// window close it as the window manager's close does (asking once about unsaved documents, a second
// signal ending it without a question), plaintext copies of encrypted attachments go with it, and the
// copies a killed run left behind go at the next start. The real program runs on SDL's offscreen
// display and is driven by a screenplay.
#include "HeadlessModeFixture.h"
#include "TovixRun.h"

#include "model/Attachments.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The screenplay: opens the encrypted document, types into it when `unsaved`, opens its attachment
// and waits; with unsaved edits it marks the question about them as a scene of its own.
std::string Screenplay(bool unsaved)
{
    std::string text = "window \"Proben – Tovix\"\n"
                       "set navigation \"Ansichten/Alle Dokumente\"\n"
                       "set documents \"Geheim  [verschlüsselt]\"\n"
                       "key F6\n"
                       "key Return\n"
                       "wait_window \"Geheim – Tovix\" 120\n"
                       "window \"Geheim – Tovix\"\n";
    if (unsaved) {
        text += "move_to editor\nclick\ntype \"ungespeichert\"\n";
    }
    text += "move_to attachments\n"
            "click\n"
            "set attachments \"geheim.txt\"\n"
            "key Return\n"
            "scene \"Kopie offen\"\n";
    if (unsaved) {
        text += "wait_window \"Ungespeicherte Änderungen\" 600\n"
                "scene \"Frage\"\n";
    }
    return text + "wait 600\n";
}

class WindowEnd : public HeadlessModeFixture
{
protected:
    void SetUp() override
    {
        HeadlessModeFixture::SetUp();
        std::string error;
        auto kb = KnowledgeBase::create(folder.path("proben.kb"), "Proben", owner, error);
        ASSERT_TRUE(kb) << error;
        std::string blobId;
        ASSERT_TRUE(kb->putBlob("vertraulich", blobId, error)) << error;
        KbdDocument secret;
        secret.title = "Geheim";
        secret.readers = {owner.id};
        secret.body.blocks = {MakeAttachmentBlock(blobId, "geheim.txt", "text/plain", 11)};
        ASSERT_TRUE(kb->createDocument(secret, documentId, error)) << error;
        fs::create_directories(temporaryFolder);
    }

    void TearDown() override
    {
        if (running > 0) {
            kill(running, SIGKILL);
            waitpid(running, nullptr, 0);
        }
    }

    // Starts the window on the database with the screenplay; the log goes to "log.txt".
    void start(const std::string& screenplay)
    {
        const std::string play = folder.write("spiel.demo", screenplay);
        const std::string log = folder.path("log.txt");
        std::remove(log.c_str());
        running =
            StartTovixIn(folder.path(), {"proben.kb", "--demo", play, "--id", "default.id", "--log", log}, [this] {
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
                setenv("TMPDIR", temporaryFolder.c_str(), 1);
            });
        ASSERT_GT(running, 0);
    }

    // Waits until the log has a line that starts with `start`; the whole line, empty after the time or
    // when the screenplay failed.
    std::string awaitLine(const std::string& start, int seconds = 180)
    {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            messages = LogMessages(folder.path("log.txt"));
            for (const std::string& message : messages) {
                if (message.rfind(start, 0) == 0) {
                    return message;
                }
                if (message.rfind("Demo-Fehler", 0) == 0) {
                    return std::string();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    }

    // The exit code of the running program, -1 when it did not end within the time or ended by a signal.
    int awaitExit(int seconds = 60)
    {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (Clock::now() < until) {
            if (waitpid(running, &status, WNOHANG) == running) {
                running = 0;
                messages = LogMessages(folder.path("log.txt"));
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // Starts the window, waits for the attachment's copy and returns its path.
    std::string startWithCopyOpen(bool unsaved)
    {
        start(Screenplay(unsaved));
        const std::string opened = awaitLine("Geöffnet: ");
        EXPECT_FALSE(opened.empty()) << describe();
        EXPECT_FALSE(awaitLine("Demo-Szene: Kopie offen").empty()) << describe();
        // The log names a plaintext copy by its folder alone; the copy is the one file in it.
        const std::string logged = opened.substr(std::string("Geöffnet: ").size());
        EXPECT_EQ(logged.find("geheim.txt"), std::string::npos) << logged;
        const std::string folderOfCopy = logged.substr(0, logged.rfind('/'));
        std::string path;
        std::error_code failure;
        for (const fs::directory_entry& entry : fs::directory_iterator(folderOfCopy, failure)) {
            path = entry.path().string();
        }
        EXPECT_EQ(ReadFileText(path), "vertraulich") << path;
        EXPECT_EQ(path.rfind(copiesFolder + "/lauf-", 0), 0u) << path;
        return path;
    }

    // The stored document as another program would find it after the run.
    KbdDocument storedSecret()
    {
        std::string error;
        auto kb = KnowledgeBase::open(folder.path("proben.kb"), owner, error);
        EXPECT_TRUE(kb) << error;
        KbdDocument document;
        KbDocumentInfo info;
        if (kb) {
            EXPECT_TRUE(kb->loadDocument(documentId, document, info, error)) << error;
        }
        return document;
    }

    std::string documentId;
    std::string temporaryFolder = folder.path("tmp");
    std::string copiesFolder = temporaryFolder + "/tovix-open-" + std::to_string(geteuid());
    pid_t running = 0;
};

} // namespace

TEST_F(WindowEnd, TermClosesAsTheWindowManagerDoesAndTakesTheCopyAlong)
{
    const std::string copy = startWithCopyOpen(false);
    ASSERT_EQ(kill(running, SIGTERM), 0);
    EXPECT_EQ(awaitExit(), 0) << describe();
    EXPECT_TRUE(HasMessage(messages, "Signal SIGTERM: das Programm wird geschlossen (ein zweites Signal beendet es "
                                     "ohne Frage)"))
        << describe();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path().parent_path())) << "the run's folder goes with it";
    EXPECT_EQ(storedSecret().title, "Geheim");
}

TEST_F(WindowEnd, WithUnsavedEditsTheFirstSignalAsksAndASecondEnds)
{
    const std::string copy = startWithCopyOpen(true);
    ASSERT_EQ(kill(running, SIGINT), 0);
    ASSERT_FALSE(awaitLine("Demo-Szene: Frage").empty()) << describe();
    int status = 0;
    EXPECT_EQ(waitpid(running, &status, WNOHANG), 0) << "the question keeps the program open";
    EXPECT_TRUE(fs::exists(copy));

    ASSERT_EQ(kill(running, SIGINT), 0);
    EXPECT_EQ(awaitExit(), 0) << describe();
    EXPECT_TRUE(HasMessage(messages, "Signal SIGINT: das Programm endet")) << describe();
    EXPECT_FALSE(fs::exists(copy));
    // The unsaved edit is dropped, and what was stored is whole.
    const KbdDocument stored = storedSecret();
    EXPECT_EQ(stored.title, "Geheim");
    ASSERT_EQ(stored.body.blocks.size(), 1u);
    EXPECT_EQ(stored.body.blocks[0].filename, "geheim.txt");
}

TEST_F(WindowEnd, ACopyAKilledRunLeftGoesAtTheNextStart)
{
    const std::string copy = startWithCopyOpen(false);
    ASSERT_EQ(kill(running, SIGKILL), 0);
    waitpid(running, nullptr, 0);
    running = 0;
    ASSERT_TRUE(fs::exists(copy)) << "nothing removes the copy of a killed run at once";

    start("finish\n");
    EXPECT_EQ(awaitExit(), 0) << describe();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path().parent_path()));
    EXPECT_TRUE(fs::is_directory(copiesFolder)) << "only the run's folder goes, not the user's";
}
