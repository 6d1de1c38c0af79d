// What a user's log holds after a session with an encrypted document: the real program, driven by a
// screenplay on SDL's offscreen display, opens the document, edits and saves it and opens its
// attachment. Its text, link, field values and file names are sealed in the base and must not stand in
// the clear beside it; nor does the toolkit's debugging output belong there.
#include "HeadlessModeFixture.h"
#include "TovixRun.h"

#include "model/Attachments.h"
#include "store/KnowledgeBase.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The window and list names here have to match what SetUp() creates: base "Proben" gives the first
// window title, document "Geheim" the second. A step that finds no such name would stop the run
// before anything worth checking is logged. The typed line ends in 3141 so that the test can look
// for text entered during the session as well as text stored beforehand.
const char* const kScreenplay = "window \"Proben – Tovix\"\n"
                                "set navigation \"Ansichten/Alle Dokumente\"\n"
                                "set documents \"Geheim  [verschlüsselt]\"\n"
                                "key F6\n"
                                "key Return\n"
                                "wait_window \"Geheim – Tovix\" 120\n"
                                "window \"Geheim – Tovix\"\n"
                                "move_to editor\n"
                                "click\n"
                                "type \"Nachtrag Zugangscode 3141\"\n"
                                "key ctrl+s\n"
                                "wait 1\n"
                                "move_to attachments\n"
                                "click\n"
                                "set attachments \"kontoauszug-vertraulich.txt\"\n"
                                "key Return\n"
                                "wait 1\n"
                                "scene \"fertig\"\n";

// SetUp() writes the base, play() runs the program on it and reaps it, and TearDown() kills
// whatever play() gave up on. They share the child's pid in `running`, which goes back to 0 as
// soon as the child has been reaped.
class SessionLog : public HeadlessModeFixture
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
        // Field value, paragraph text, link address and attachment name each carry a distinctive
        // piece that the test later searches for; changing one here without the list there would
        // leave a check that can't fail.
        secret.setField("Konto", "text", {json("IBAN-DE99-7777")});
        RtBlock paragraph;
        RtRun text;
        text.text = "Tresorcode 8150 ";
        RtRun link;
        link.type = RtRun::kLink;
        link.text = "Bank";
        link.url = "https://bank-geheim.example/konto";
        paragraph.runs = {text, link};
        // The last argument, 11, is the length in bytes of the blob "vertraulich" stored above.
        secret.body.blocks = {paragraph, MakeAttachmentBlock(blobId, "kontoauszug-vertraulich.txt", "text/plain", 11)};
        std::string documentId;
        ASSERT_TRUE(kb->createDocument(secret, documentId, error)) << error;
        fs::create_directories(temporaryFolder);
    }

    void TearDown() override
    {
        // With 0, kill() would signal the test's own process group, and a pid already reaped may
        // belong to another process by now.
        if (running > 0) {
            kill(running, SIGKILL);
            waitpid(running, nullptr, 0);
        }
    }

    // Plays the screenplay to its end in test mode; the exit code, -1 when it did not end in time.
    int play()
    {
        const std::string screenplay = folder.write("spiel.demo", kScreenplay);
        const std::string log = folder.path("log.txt");
        running =
            StartTovixIn(folder.path(),
                         {"proben.kb", "--demo", screenplay, "--testmode", "--id", "default.id", "--log", log}, [this] {
                             // This runs in the forked child, so the test process keeps its own
                             // environment.
                             setenv("SDL_VIDEODRIVER", "offscreen", 1);
                             setenv("TMPDIR", temporaryFolder.c_str(), 1);
                         });
        const Clock::time_point until = Clock::now() + std::chrono::seconds(240);
        int status = 0;
        while (Clock::now() < until) {
            // WNOHANG makes waitpid() return 0 while the child still runs, so the loop can keep an
            // eye on the deadline.
            if (waitpid(running, &status, WNOHANG) == running) {
                running = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // `running` stays set here, which leaves the overdue child to TearDown().
        return -1;
    }

    // The initializer can use `folder` because base class members are constructed before those of
    // this class.
    std::string temporaryFolder = folder.path("tmp");
    pid_t running = 0;
};

} // namespace

TEST_F(SessionLog, NoContentOfAnEncryptedDocumentAndNoDebugLines)
{
    EXPECT_EQ(play(), 0);
    const std::string log = ReadFileText(folder.path("log.txt"));
    // ReadFileText() gives an empty string for a file it can't open, and an empty log would pass
    // every search below; these two messages prove that the session was logged, saved and
    // finished.
    EXPECT_NE(log.find("Dokument gespeichert: Geheim"), std::string::npos) << log;
    EXPECT_NE(log.find("Testmodus: bestanden"), std::string::npos) << log;
    // "vertraulich" covers both the attachment's content and part of its name. The search is
    // case-sensitive, so the title "Geheim", which the log does name, doesn't trip "bank-geheim".
    for (const char* sealed : {"3141", "8150", "IBAN-DE99", "bank-geheim", "kontoauszug", "vertraulich"}) {
        EXPECT_EQ(log.find(sealed), std::string::npos) << sealed << "\n" << log;
    }
    for (const char* debugLine : {"Charmap", "BUTTON DOWN", "MENU UP", "After create", "After openModal"}) {
        EXPECT_EQ(log.find(debugLine), std::string::npos) << debugLine << "\n" << log;
    }
}
