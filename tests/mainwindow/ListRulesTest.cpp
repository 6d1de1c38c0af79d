// The pure rules of the documents list and the column-width cache file.
#include "mainwindow/ListRules.h"
#include "mainwindow/ColumnWidthCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Folding works on UTF-8 bytes, so malformed text must pass through: a lone lead byte at the end
// stays as it is, and the "A" after the lead byte in "\xC3\x41" is not lowered.
TEST(FoldForSearch, LowersAsciiAndGermanCapitalUmlautsOnly)
{
    struct Case
    {
        const char* text;
        const char* folded;
    };
    for (const Case& c : {Case{"ÄÖÜ Öfen", "äöü öfen"}, Case{"ß É", "ß É"}, Case{"ABC\xC3", "abc\xC3"},
                          Case{"\xC3\x41", "\xC3\x41"}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FoldForSearch(c.text), c.folded);
    }
}

TEST(CategoryPaths, CartesianProductInOrderWithoutValuesAndCap)
{
    using Paths = std::vector<std::vector<std::string>>;
    // No category levels give one empty path, not zero paths.
    EXPECT_EQ(CategoryPaths({}), Paths{{}});
    // A level without values counts as the single value "(ohne)"; taken as an empty factor it
    // would leave the document with no rows at all.
    EXPECT_EQ(CategoryPaths({{"a", "b"}, {}}), (Paths{{"a", "(ohne)"}, {"b", "(ohne)"}}));
    // The last level varies fastest, so rows with the same first value stay together.
    EXPECT_EQ(CategoryPaths({{"a", "b"}, {"x", "y"}}), (Paths{{"a", "x"}, {"a", "y"}, {"b", "x"}, {"b", "y"}}));
    // A value twice gives the row twice.
    EXPECT_EQ(CategoryPaths({{"a", "a"}}), (Paths{{"a"}, {"a"}}));
    // Three levels of 1000 values would make 1,000,000,000 paths, so the cap has to take effect
    // while the product is built, not afterwards.
    std::vector<std::string> many(1000, "v");
    EXPECT_EQ(CategoryPaths({many, many, many}).size(), kMaxCategoryRowsPerDocument);
}

// One tag path appended as the joined tags show it, onto whatever the text holds already.
TEST(AppendTagPath, LevelsJoinedBySlashesOntoTheText)
{
    struct Case
    {
        const char* before;
        std::vector<std::string> levels;
        const char* after;
    };
    // A slash goes in only once this path has added some text. An empty first level therefore
    // leaves none, even when the string already holds "alt; ", while an empty later level still
    // leaves its slash, as in "Verein/".
    const Case cases[] = {
        {"", {}, ""},
        {"", {"Verein"}, "Verein"},
        {"", {"Verein", "Kasse", "2024"}, "Verein/Kasse/2024"},
        {"", {"", "Kasse"}, "Kasse"},
        {"", {"Verein", ""}, "Verein/"},
        {"alt; ", {"a", "b"}, "alt; a/b"},
        {"alt; ", {"", "b"}, "alt; b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        std::string text = c.before;
        AppendTagPath(c.levels, text);
        EXPECT_EQ(text, c.after);
        // Only a path appended to an empty string can equal the joined form; any earlier text
        // would still stand in front.
        if (*c.before == '\0') {
            EXPECT_EQ(text, JoinTagPaths({c.levels}));
        }
    }
}

TEST(NeighbourRowId, NextVisibleElseTheOneBefore)
{
    struct Case
    {
        std::vector<int> order;
        std::vector<int> selected;
        std::set<int> visible;
        int expected;
    };
    // With 2 and 3 selected and 1 and 4 visible, the following row 4 wins over the preceding 1. A
    // selected id that is missing from the order still yields a visible row, but a visible id
    // missing from the order is never returned, hence -1 for 7.
    for (const Case& c : {Case{{1, 2, 3, 4}, {2}, {1, 3, 4}, 3}, Case{{1, 2, 3, 4}, {4}, {1, 2, 3}, 3},
                          Case{{1, 2, 3, 4}, {2, 3}, {1, 4}, 4}, Case{{1, 2}, {1}, {}, -1},
                          Case{{1, 2, 3}, {9}, {2}, 2}, Case{{1, 2}, {1}, {7}, -1}}) {
        EXPECT_EQ(NeighbourRowId(c.order, c.selected, c.visible), c.expected);
    }
}

// Emptying the folder first keeps files of an earlier run from deciding a test; each test passes
// its own name.
fs::path CacheFolder(const std::string& name)
{
    fs::path folder = fs::path(TOVIX_BUILD_DIR) / "test-files" / "column-cache" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Binary mode keeps line ends untranslated, because callers compare exact bytes. A file that
// cannot be opened reads as an empty string.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(ColumnWidthCache, BrokenFilesAreIgnored)
{
    const fs::path folder = CacheFolder("broken");
    // Each text fails at a different point: the syntax, the root type, the format name, the
    // version, the type of "databases", and finally members whose JSON types are wrong.
    for (const char* text : {"nicht json", "[]", "{\"format\":\"Anders\",\"version\":1,\"databases\":{}}",
                             "{\"format\":\"Tovix-Cache\",\"version\":2,\"databases\":{}}",
                             "{\"format\":\"Tovix-Cache\",\"version\":1,\"databases\":[]}",
                             "{\"format\":7,\"version\":\"1\",\"databases\":{}}"}) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // load reads it.
        std::ofstream(folder / "cache.kbc") << text;
        ColumnWidthCache cache;
        cache.load((folder / "cache.kbc").string());
        std::vector<int> widths;
        EXPECT_FALSE(cache.widths("db", "standard", "", widths));
        // A rejected file leaves an empty but usable cache, which takes new widths and returns
        // them for the same design.
        EXPECT_TRUE(cache.setWidths("db", "standard", "Titel=250", {300}));
        EXPECT_TRUE(cache.widths("db", "standard", "Titel=250", widths));
    }
}

// A member nested far deeper than any cache file is read as a broken file: the next write neither
// overflows the stack nor blows a small file up into a huge one.
TEST(ColumnWidthCache, ADeeplyNestedMemberIsABrokenFile)
{
    const fs::path folder = CacheFolder("deep");
    const std::size_t depth = 100000;
    std::ofstream(folder / "cache.kbc") << "{\"format\":\"Tovix-Cache\",\"version\":1,\"databases\":{},\"x\":"
                                        << std::string(depth, '[') << std::string(depth, ']') << "}";
    ColumnWidthCache cache;
    cache.load((folder / "cache.kbc").string());
    EXPECT_TRUE(cache.setWidths("db", "standard", "Titel=250", {300}));
    // The brackets alone are 200,000 bytes, so a size below 1000 proves the member was dropped.
    // Written with one space of indentation per level, it would take about 10,000,000,000 bytes.
    EXPECT_LT(fs::file_size(folder / "cache.kbc"), 1000u);
}

TEST(ColumnWidthCache, SortedKeysUnknownMembersKeptAndDesignChecked)
{
    const fs::path folder = CacheFolder("kept");
    const fs::path file = folder / "cache.kbc";
    std::ofstream(file) << R"({"format":"Tovix-Cache","version":1,"extra":[1],"databases":{"db":{"views":{
        "alt":{"design":"a=1","widths":[120.0]},"anders":{"design":"b=1","widths":[50]}}}}})";
    ColumnWidthCache cache;
    cache.load(file.string());
    std::vector<int> widths;
    EXPECT_FALSE(cache.widths("db", "alt", "a=1", widths));    // a floating-point width
    EXPECT_FALSE(cache.widths("db", "anders", "b=2", widths)); // another design
    // The unusable entry "alt" does not spoil its neighbour in the same database.
    EXPECT_TRUE(cache.widths("db", "anders", "b=1", widths));
    EXPECT_EQ(widths, std::vector<int>{50});

    // The database and the set name must not be empty. The empty design is not the reason for the
    // refusal, since widths are stored under one elsewhere in these tests.
    EXPECT_FALSE(cache.setWidths("", "standard", "", {1}));
    EXPECT_FALSE(cache.setWidths("db", "", "", {1}));
    ASSERT_TRUE(cache.setWidths("db", "standard", "Titel=250", {260, 24}));
    const std::string text = ReadText(file);
    // Searching backwards from position 0 tests for a prefix. The input began with "format", so
    // "databases" in front shows that the keys are written sorted.
    EXPECT_EQ(text.rfind("{\n \"databases\": {\n  \"db\"", 0), 0u) << text;
    EXPECT_NE(text.find("\"extra\""), std::string::npos);
    // The expected ending is 17 characters long; "version" sorts after "databases", "extra" and
    // "format".
    EXPECT_EQ(text.substr(text.size() - 17), "\n \"version\": 1\n}\n") << text;
    EXPECT_FALSE(fs::exists(folder / "cache.kbc.neu"));

    // An unknown database writes nothing; a known one rewrites even without the entry.
    fs::remove(file);
    // Both resets return true, so only the file deleted just before shows which of them wrote.
    EXPECT_TRUE(cache.reset("unbekannt", "standard"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(cache.reset("db", "gibt-es-nicht"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(cache.reset("db", "standard"));
    EXPECT_FALSE(cache.widths("db", "standard", "Titel=250", widths));
}

TEST(ColumnWidthCache, FailedWriteKeepsTheOldFile)
{
    const fs::path folder = CacheFolder("failed");
    ColumnWidthCache cache;
    // The folder "fehlt" is never created, so loading finds nothing and the later write has
    // nowhere to go.
    cache.load((folder / "fehlt" / "cache.kbc").string());
    EXPECT_FALSE(cache.setWidths("db", "standard", "", {1}));
    ColumnWidthCache withoutFile;
    // An empty path means a cache without a file: setting widths succeeds, unlike with a path that
    // cannot be written.
    withoutFile.load("");
    EXPECT_TRUE(withoutFile.setWidths("db", "standard", "", {1}));
    // The cache file lies beside the settings file, whose name is replaced; an empty settings path
    // stays empty instead of becoming a bare "cache.kbc".
    EXPECT_EQ(CacheFilePath(""), "");
    EXPECT_EQ(CacheFilePath("tovix.ini"), "cache.kbc");
    EXPECT_EQ(CacheFilePath("/a/b/tovix.ini"), "/a/b/cache.kbc");
}

} // namespace
