// Attachment and MIME helpers, and the file lists of pasted clipboard text against real files.
#include "model/Attachments.h"

#include "core/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The image check ignores case but compares the whole string. A parameter as in "image/png;
// charset=x" makes it fail, and webp and tiff are refused although they are image types.
TEST(Attachments, MimeTypes)
{
    EXPECT_TRUE(IsImageMimeType("IMAGE/PNG"));
    EXPECT_TRUE(IsImageMimeType("image/svg+xml"));
    for (const char* other : {"image/webp", "image/tiff", "image/png; charset=x", ""}) {
        EXPECT_FALSE(IsImageMimeType(other)) << other;
    }
    struct Case
    {
        const char* path;
        const char* type;
    };
    // The type hangs on what follows the last dot of the last path part, in any case:
    // "archive.tar.gz" counts as gz. A leading dot (".png"), a trailing dot ("name.") and a dot in
    // a folder name ("data.d") give no extension, and these fall back to application/octet-stream
    // just as an unknown extension does.
    const Case cases[] = {
        {"PHOTO.JPG", "image/jpeg"},
        {"archive.tar.gz", "application/gzip"},
        {"C:\\x\\liste.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"/home/a/film.mkv", "video/x-matroska"},
        {".png", "application/octet-stream"},
        {"name.", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"D:\\data.d\\README", "application/octet-stream"},
        {"a.unbekannt", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MimeTypeForFile(c.path), c.type) << c.path;
    }
}

TEST(Attachments, FileNames)
{
    // Slash and backslash both separate, even mixed in one path, whatever the platform.
    EXPECT_EQ(FileBaseName("a/b\\c.txt"), "c.txt");
    EXPECT_EQ(FileBaseName("c.txt"), "c.txt");
    struct Case
    {
        const char* name;
        const char* safe;
    };
    // The folder part goes first, then each forbidden character becomes one underscore: "a:b?.txt"
    // gives "a_b_.txt". Control characters count as forbidden too, so the five signs and the 0x7F
    // byte of the last case give six underscores. Blanks and dots at the end are cut; when nothing
    // is left, "Anhang" stands in. Umlauts pass unchanged.
    const Case cases[] = {
        {"D:\\x\\a:b?.txt", "a_b_.txt"}, {"report. . ", "report"}, {"...", "Anhang"},        {"", "Anhang"},
        {"a\tb.txt", "a_b.txt"},         {"Ä.txt", "Ä.txt"},       {"<|*\">\x7F", "______"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
    }
}

TEST(Attachments, SizeText)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 is still below 1024 * 1024, so it stays in KB,
    // and 1023.999 rounds to "1024.0 KB". A negative count stays in bytes.
    const Case cases[] = {{0, "0 Byte"},          {-5, "-5 Byte"},     {1023, "1023 Byte"},    {1024, "1.0 KB"},
                          {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {536870912, "512.0 MB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    }
}

TEST(Attachments, MadeBlocksWriteOnlyTheirMembers)
{
    // The whole dumped text is compared, so an extra member, such as a size on the image block,
    // would fail the test.
    const std::string blob = "sha256:" + std::string(64, 'a');
    EXPECT_EQ(RtBlockToJson(MakeAttachmentBlock(blob, "a.pdf", "application/pdf", 12)).dump(),
              R"({"blob":")" + blob +
                  R"(","filename":"a.pdf","mime_type":"application/pdf","size":12,"type":"attachment"})");
    EXPECT_EQ(RtBlockToJson(MakeImageBlock(blob, "a.png", "image/png")).dump(),
              R"({"blob":")" + blob + R"(","filename":"a.png","mime_type":"image/png","type":"image"})");
}

// The parser accepts a path only when a file is there, so these tests work on real files and not
// on made-up names.
class ClipboardFileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests run in parallel processes, so each needs a folder of its own.
        folder = scratch.path();
        // The folder must exist before the streams open, since std::ofstream creates files but no
        // folders. Each stream is a temporary that closes at the end of its statement, so the
        // content is written before a test reads it.
        std::filesystem::create_directories(folder / "ordner");
        std::ofstream(folder / "a b.txt") << "x";
        std::ofstream(folder / "c.txt") << "y";
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }

    ScratchFolder scratch;
    std::filesystem::path folder;
};

TEST_F(ClipboardFileListTest, AcceptedLists)
{
    const std::string encoded = "file://" + path("a%20b.txt");
    struct Case
    {
        std::string text;
        std::vector<std::string> paths;
    };
    // The file manager's header may be followed by an action line or directly by the URLs. Plain
    // paths work too: in the last case the comment line, the blank line, the quotes, the outer
    // blanks and the carriage returns all drop out, and the order of the paths is kept.
    const std::vector<Case> cases = {
        {"x-special/nautilus-clipboard\ncopy\n" + encoded + "\n", {path("a b.txt")}},
        {"x-special/nautilus-clipboard\n" + encoded, {path("a b.txt")}},
        {"file://localhost" + path("c.txt"), {path("c.txt")}},
        {"# Kommentar\r\n  \"" + path("c.txt") + "\"\t\r\n\r\n" + path("a b.txt") + "\r\n",
         {path("c.txt"), path("a b.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old entry must vanish: the parser replaces the list and does not append to it.
        std::vector<std::string> paths = {"alt"};
        EXPECT_TRUE(ParseClipboardFileList(c.text, paths));
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(ClipboardFileListTest, RefusedLists)
{
    // One bad line refuses the whole list, as "hello" does after a valid path. Also refused are
    // folders, missing files, relative paths, a foreign host, a cut-off escape ("%4") and an
    // escaped null byte.
    const std::vector<std::string> texts = {
        "",
        "# nur Kommentar\n",
        "x-special/nautilus-clipboard",
        "x-special/nautilus-clipboard\ncopy\n",
        path("c.txt") + "\nhello",
        path("ordner"),
        path("fehlt.txt"),
        "file://" + path("c.txt") + "%4",
        "file://rechner" + path("c.txt"),
        "file://" + path("c.txt") + "%00",
        "relativ/c.txt",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<std::string> paths = {"alt"};
        EXPECT_FALSE(ParseClipboardFileList(text, paths));
        // A refusal empties the list, so a caller never sees entries from an earlier call.
        EXPECT_TRUE(paths.empty());
    }
}

TEST_F(ClipboardFileListTest, DriveLettersLoseTheLeadingSlash)
{
    // "D:" is an ordinary folder name here; relative to the working folder it stands for a drive.
    std::filesystem::create_directories(folder / "D:");
    std::ofstream(folder / "D:" / "a b.txt") << "z";
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it has to be put back at the end.
    std::filesystem::current_path(folder);
    std::vector<std::string> paths;
    // EXPECT and not ASSERT: a fatal failure would leave the function before the working folder is
    // restored. The URL path "/D:/a%20b.txt" becomes "D:/a b.txt".
    EXPECT_TRUE(ParseClipboardFileList("x-special/nautilus-clipboard\ncut\nfile:///D:/a%20b.txt", paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"D:/a b.txt"}));
    EXPECT_TRUE(ParseClipboardFileList("file://localhost/D:/a%20b.txt\nD:/a b.txt", paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"D:/a b.txt", "D:/a b.txt"}));
    std::filesystem::current_path(previous);
}

} // namespace
