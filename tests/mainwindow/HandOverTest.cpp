// Handing an attachment to the desktop: where the system has no opener, the window says that nothing
// opened it instead of reporting it opened.
#include "MainWindowFixture.h"

#include "model/Attachments.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <cstdlib>

namespace tovix::test {

namespace {

// Builds a base with one document holding a text attachment, then has the window try to open it on
// a system without an opener. SetUp keeps the attachment's object text in `object`, which the test
// hands to openAttachment. PATH and TMPDIR belong to the whole process, so SetUp saves them first
// and TearDown puts them back for later tests.
class HandOverTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Read before the first ASSERT: a failed one ends SetUp early, yet TearDown still runs and
        // needs these values.
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        const char* temporary = std::getenv("TMPDIR");
        savedTemporary = temporary ? temporary : "";
        hadTemporary = temporary != nullptr;
        Identity me;
        auto kb = CreateFixtureBase(folder(), "Akten.kb", "Akten", me);
        ASSERT_NE(kb, nullptr);
        std::string error;
        std::string blob;
        ASSERT_TRUE(kb->putBlob("Protokoll", blob, error)) << error;
        KbdDocument document;
        document.title = "Sitzung";
        document.body.blocks = {MakeAttachmentBlock(blob, "protokoll.txt", "text/plain", 9)};
        std::string id;
        ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
        object = ObjectBlockText(document.body.blocks.back());
        // Lets go of the test's own handle before the window opens the same file.
        kb.reset();
        openLastDatabase("Akten.kb");
        // Copies in the test's folder; no opener on the path.
        setenv("TMPDIR", folder().c_str(), 1);
        setenv("PATH", folder().c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        if (hadTemporary) {
            setenv("TMPDIR", savedTemporary.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        MainWindowTest::TearDown();
    }

    std::string object;
    std::string savedPath;
    std::string savedTemporary;
    // Tells an unset TMPDIR from an empty one, since savedTemporary is "" for both.
    bool hadTemporary = false;
};

} // namespace

TEST_F(HandOverTest, WithoutAnOpenerTheStatusSaysNothingOpenedIt)
{
    window->openAttachment(object);
    EXPECT_EQ(window->statusText(), "Nicht geöffnet: protokoll.txt (kein Programm zum Öffnen gefunden: xdg-open)");
    // rfind with position 0 matches only at the start of the line.
    for (const std::string& line : logLines) {
        EXPECT_NE(line.rfind("Geöffnet: ", 0), 0u) << line;
    }
}

} // namespace tovix::test
