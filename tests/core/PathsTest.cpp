// The UTF-8 path helpers: results for missing, empty, folder and file paths, and invalid UTF-8
// reported as a failure instead of an exception.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ScratchFolder.h"
#include "core/Paths.h"

// The byte 0xFF never occurs in valid UTF-8. Utf8ToPath throws on it, while the helpers below turn
// the same input into their own failure value: false, -1, a null file or the path unchanged.
TEST(Paths, InvalidUtf8ThrowsOnlyFromTheConversion)
{
    const std::string bad = "ordner/\xFF.kb";
    try {
        Utf8ToPath(bad);
        FAIL() << "no exception";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    EXPECT_FALSE(PathExists(bad));
    // Failure is -1 because 0 is the valid size of an empty file.
    EXPECT_EQ(FileSize(bad), -1);
    EXPECT_FALSE(CreateDirectories(bad));
    EXPECT_FALSE(RenameFile(bad, "x"));
    EXPECT_FALSE(RemoveFile(bad));
    EXPECT_EQ(OpenFile(bad, "rb"), nullptr);
    EXPECT_EQ(AbsolutePath(bad), bad);
    EXPECT_TRUE(Utf8ToPath("").empty());
}

TEST(Paths, FilesAndFolders)
{
    ScratchFolder folder;
    const std::string empty = folder.write("leer.txt", "");
    // The name mixes scripts whose letters take two and three bytes in UTF-8, so the helpers have
    // to pass such bytes through unharmed.
    const std::string file = folder.write("Δοκιμή 中文.txt", "12345");
    const std::string sub = folder.path("a/b/c");

    EXPECT_EQ(FileSize(empty), 0);
    EXPECT_EQ(FileSize(file), 5);
    EXPECT_EQ(FileSize(folder.path()), -1);
    EXPECT_EQ(FileSize(folder.path("fehlt")), -1);

    EXPECT_TRUE(CreateDirectories(sub));
    // A folder that is already there counts as success, but a file in its place does not.
    EXPECT_TRUE(CreateDirectories(sub));
    EXPECT_FALSE(CreateDirectories(file));
    EXPECT_TRUE(PathExists(sub));

    UniqueFile opened(OpenFile(file, "rb"));
    ASSERT_TRUE(opened);
    char buffer[8] = {};
    // The buffer is larger than the file, so the read stops at the end after 5 bytes.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, opened.get()), 5u);

    // A missing path counts as removed. A folder goes only when it is empty: "a" still contains
    // "b" and is refused, whereas the innermost "c" is deleted.
    EXPECT_TRUE(RemoveFile(folder.path("nie-da")));
    EXPECT_FALSE(RemoveFile(folder.path("a")));
    EXPECT_TRUE(PathExists(sub));
    EXPECT_TRUE(RemoveFile(sub));
    EXPECT_FALSE(PathExists(sub));
}

TEST(Paths, RenameReplacesFilesButNotFolders)
{
    ScratchFolder folder;
    const std::string source = folder.write("neu", "neu");
    const std::string target = folder.write("alt", "alt");
    ASSERT_TRUE(CreateDirectories(folder.path("ordner")));

    EXPECT_TRUE(RenameFile(source, target));
    EXPECT_EQ(folder.read("alt"), "neu");
    EXPECT_FALSE(PathExists(source));
    // After the first rename the target holds "neu". A folder in the way makes the second one
    // fail, and the file must then remain under its old name.
    EXPECT_FALSE(RenameFile(target, folder.path("ordner")));
    EXPECT_TRUE(PathExists(target));
}

// Deleted databases, ID backups and exports must never take the place of a file that exists, although
// a plain rename on this system would replace it.
TEST(Paths, NoReplaceNeverOverwrites)
{
    ScratchFolder folder;
    const std::string source = folder.write("neu", "neu");
    const std::string taken = folder.write("alt", "alt");

    // Cleared first, so that EEXIST is known to come from this call. Callers can tell a taken name
    // from other failures by it.
    errno = 0;
    EXPECT_FALSE(RenameFileNoReplace(source, taken));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(folder.read("alt"), "alt");
    EXPECT_EQ(folder.read("neu"), "neu");
    errno = 0;
    EXPECT_FALSE(CopyFileNoReplace(source, taken));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(folder.read("alt"), "alt");

    EXPECT_TRUE(CopyFileNoReplace(source, folder.path("kopie")));
    EXPECT_EQ(folder.read("kopie"), "neu");
    EXPECT_EQ(folder.read("neu"), "neu");
    // The rename uses up the source, which the copy to "nochmal" relies on: it must fail for want
    // of a source and leave no empty target behind.
    EXPECT_TRUE(RenameFileNoReplace(source, folder.path("frei")));
    EXPECT_EQ(folder.read("frei"), "neu");
    EXPECT_FALSE(PathExists(source));
    EXPECT_FALSE(CopyFileNoReplace(source, folder.path("nochmal")));
    EXPECT_FALSE(PathExists(folder.path("nochmal")));
}

TEST(Paths, AbsolutePathFoldsDots)
{
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(AbsolutePath("x/../y.kb"), (std::filesystem::current_path() / "y.kb").string());
    EXPECT_EQ(AbsolutePath("/a/./b/../c"), "/a/c");
    // An empty path stays empty instead of becoming the working folder, which has to be asked for
    // with ".".
    EXPECT_EQ(AbsolutePath(""), "");
    EXPECT_EQ(AbsolutePath("."), cwd);
    // Folding ".." leaves no slash at the end, but a trailing slash that was given is kept.
    EXPECT_EQ(AbsolutePath("/a/b/.."), "/a");
    EXPECT_EQ(AbsolutePath("/a/b/"), "/a/b/");
}
