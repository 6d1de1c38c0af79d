// Erasing old traces: after a document is encrypted, no byte of the file or its log spells a word of
// its earlier readable text, neither in superseded bodies nor in the full-text index or free pages.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "DocumentFixture.h"

namespace {

class Traces : public DocumentFixture
{
protected:
    // Whether the file or its write-ahead log holds the bytes.
    bool fileHolds(const std::string& bytes)
    {
        for (const std::string& file : {path, path + "-wal"}) {
            std::ifstream in(file, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find(bytes) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(Traces, EncryptedDocumentLeavesNoReadableWordBehind)
{
    // Several revisions and neighbours, so the index has more than one segment and reused pages.
    const std::string id = create(MakeDoc("Notiz", "Der Zitronenfalter fliegt über die Wiese"));
    create(MakeDoc("Nachbar", "Andere Worte über die Wiese"));
    KbdDocument document = load(id);
    document.title = "Notiz 2";
    std::string revision = save(currentRevision(id), document);
    ASSERT_FALSE(revision.empty());
    ASSERT_TRUE(fileHolds("zitronenfalter") || fileHolds("Zitronenfalter"));

    document = load(id);
    document.readers = {owner.id};
    ASSERT_FALSE(save(currentRevision(id), document).empty());
    // A plain compaction leaves the index's deleted words where they are.
    kb->compact();
    EXPECT_TRUE(fileHolds("zitronenfalter"));
    std::string error;
    ASSERT_TRUE(kb->eraseOldTraces(error)) << error;
    EXPECT_FALSE(fileHolds("Zitronenfalter"));
    EXPECT_FALSE(fileHolds("zitronenfalter"));

    // The document still reads back for its reader, and the neighbour is still found.
    EXPECT_TRUE(load(id).body.blocks.size() > 0);
    EXPECT_EQ(kb->searchDocuments("Wiese").size(), 1u);
}

} // namespace
