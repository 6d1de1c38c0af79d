// File lists on the clipboard: only a file-list target gives one, in either format file managers use.
#include "gui/ClipboardFiles.h"
#include "gui/PrivateXServer.h"
#include "gui/X11Clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace zumbra {
namespace {

// Puts a single format on the X11 clipboard of a private server, reads it back through
// ReadClipboardFileList and compares both the result and the text it yields. Each test has a
// server of its own. SDL starts only once that server runs, and teardown goes the other way:
// release the clipboard, quit SDL, stop the server.
class ClipboardFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!server.start(reason)) {
            GTEST_SKIP() << "kein privater X-Server: " << reason;
        }
        ASSERT_EQ(SDL_Init(0), 0);
    }
    void TearDown() override
    {
        X11ClipboardRelease();
        SDL_Quit();
        server.stop();
    }
    bool offer(const std::string& target, const std::string& data)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
        formats.emplace_back(target, std::vector<uint8_t>(data.begin(), data.end()));
        return X11ClipboardOffer(formats);
    }

    test::PrivateXServer server;
};

TEST_F(ClipboardFilesTest, OnlyFileListTargetsGiveFiles)
{
    struct Case
    {
        const char* target;
        const char* data;
        bool found;
        const char* list;
    };
    // The uri-list row loses its # line and its CRLF endings, and each URI comes back ended by a
    // single \n. The leading word copy is not an entry, so cut alone names no file.
    for (const Case& c : {Case{"text/uri-list", "# Kommentar\r\nfile:///tmp/a.txt\r\nfile:///tmp/b.png\r\n", true,
                               "file:///tmp/a.txt\nfile:///tmp/b.png\n"},
                          Case{"x-special/gnome-copied-files", "copy\nfile:///tmp/a.txt", true, "file:///tmp/a.txt\n"},
                          Case{"x-special/gnome-copied-files", "cut", false, ""},
                          // Text naming a path is text, not a file someone copied.
                          Case{"UTF8_STRING", "/tmp/a.txt", false, ""},
                          Case{"text/plain", "file:///tmp/a.txt", false, ""}}) {
        SCOPED_TRACE(std::string(c.target) + ": " + c.data);
        ASSERT_TRUE(offer(c.target, c.data));
        // No row expects this old value, so the comparison below also covers what a failed read
        // leaves in the output.
        std::string list = "alt";
        EXPECT_EQ(ReadClipboardFileList(list), c.found);
        EXPECT_EQ(list, c.list);
    }
}

} // namespace
} // namespace zumbra
