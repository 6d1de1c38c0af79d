// The connections long lists read on beside the base's own: what they leave mapped of the file once a
// list is read, and that a list read after that still shows the file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DerivedFixture.h"
#include "core/TestHooks.h"

namespace {

// How many mappings of the file at `path` this process holds, its -wal and -shm companions not
// counted.
int MappingsOf(const std::string& path)
{
    const std::string file = std::filesystem::canonical(path).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) {
        if (line.size() > file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0 &&
            line[line.size() - file.size() - 1] == ' ') {
            ++count;
        }
    }
    return count;
}

// What a row shows of its revision, which the companion reads.
std::vector<std::string> RevisionColumnsOf(const std::vector<KbDocumentInfo>& list)
{
    std::vector<std::string> columns;
    for (const KbDocumentInfo& row : list) {
        columns.push_back(row.document_uuid + " " + row.revision_uuid + " " + std::to_string(row.size) + " " +
                          row.author + (row.encrypted ? " versiegelt" : ""));
    }
    return columns;
}

class ListReadersTest : public DerivedFixture
{
protected:
    void TearDown() override { ActiveTestHooks().listCompanionDelayMs = 0; }
};

// The revisions' pass of a long list maps every revision of the file, old ones too; what it mapped is
// released once the list is read, so a program that lists again and again holds no resident copy of
// its whole history. Only the list's own connection keeps its mapping of what it read.
TEST_F(ListReadersTest, ALongListLeavesNoMappingOfTheRevisionsBehind)
{
    std::vector<std::string> documents;
    for (int i = 0; i < 1100; ++i) {
        documents.push_back(put(MakeDoc("Notiz " + std::to_string(i), "Text " + std::to_string(i))));
    }
    const std::vector<std::pair<const char*, std::function<std::vector<KbDocumentInfo>()>>> lists = {
        {"alle Dokumente", [&] { return kb->listDocuments(kKbListAll); }},
        {"Suche mit Treffern in jedem Dokument", [&] { return kb->searchDocuments("text"); }},
    };
    TestHooks& hooks = ActiveTestHooks();
    for (const auto& [name, list] : lists) {
        SCOPED_TRACE(name);
        // A delay of a millisecond counts each list whose revisions the companion read.
        hooks.listCompanionDelayMs = 1;
        hooks.listCompanionsDelayed = 0;
        const std::vector<std::string> first = RevisionColumnsOf(list());
        ASSERT_EQ(first.size(), 1100u);
        ASSERT_EQ(hooks.listCompanionsDelayed.load(), 1);
        EXPECT_LE(MappingsOf(path), 1);

        // Read again through a new mapping, unchanged and after a commit.
        EXPECT_EQ(RevisionColumnsOf(list()), first);
        std::int64_t sizeBefore = -1;
        for (const KbDocumentInfo& row : list()) {
            if (row.document_uuid == documents[7]) {
                sizeBefore = row.size;
            }
        }
        // Longer at every round.
        KbdDocument longer = MakeDoc("Notiz 7", "Text 7 und mehr: " + std::string(name));
        change(documents[7], &longer);
        const std::vector<KbDocumentInfo> changed = list();
        ASSERT_EQ(changed.size(), 1100u);
        EXPECT_EQ(hooks.listCompanionsDelayed.load(), 4);
        EXPECT_LE(MappingsOf(path), 1);
        const std::string revision = current(documents[7]);
        int found = 0;
        for (const KbDocumentInfo& row : changed) {
            if (row.document_uuid == documents[7]) {
                ++found;
                EXPECT_EQ(row.revision_uuid, revision);
                EXPECT_GT(row.size, sizeBefore);
            }
        }
        EXPECT_EQ(found, 1);
        hooks.listCompanionDelayMs = 0;
    }
}

} // namespace
