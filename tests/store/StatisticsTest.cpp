// Statistics and clean-up: the counts of documents and revisions, the three groups of blobs, the kind
// guessed for an unused blob from its first bytes, and the deletion of unused blobs with the file
// compacted afterwards.

#include "DocumentFixture.h"
#include "core/Paths.h"

namespace {

using namespace std::string_literals;

// Checks the figures and the clean-up of a knowledge base by storing blobs and documents of known
// size and comparing what is reported. Blobs go in through the fixture's helper, documents then
// refer to some of them, and that decides whether a blob counts as live, old or unused. The
// clean-up test reads the unused list again after a deletion to see what is left. The last test
// stands apart from the fixture because it needs a file of its own.
class Statistics : public DocumentFixture
{
protected:
    std::string putBlob(const std::string& bytes)
    {
        std::string blobId;
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(kb->putBlob(bytes, blobId, error)) << error;
        return blobId;
    }

    KbStatistics statistics()
    {
        KbStatistics stats;
        std::string error;
        EXPECT_TRUE(kb->statistics(stats, error)) << error;
        return stats;
    }

    std::vector<std::string> unusedIds()
    {
        std::vector<std::string> ids;
        for (const KbUnusedBlob& blob : statistics().unused) {
            ids.push_back(blob.blobId);
        }
        return ids;
    }
};

TEST_F(Statistics, UnusedBlobKindFromTheFirstBytes)
{
    struct Case
    {
        std::string bytes;
        const char* kind;
    };
    // Near misses sit beside the matches: a PNG signature without its last byte, a RIFF file of
    // another type, and one of 11 bytes that stops before the P of WEBP. The s suffix keeps the
    // zero bytes that would otherwise end the string.
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\nrest"s, "PNG-Bild"},
        {"\x89PNG\r\n\x1a"s, "Datei"},
        {"\xff\xd8\xff\xe0", "JPEG-Bild"},
        {"\xff", "Datei"},
        {"GIF89a", "GIF-Bild"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "WebP-Bild"},
        {"RIFF\x10\0\0\0WAVEfmt "s, "Datei"},
        {"RIFF\x10\0\0\0WEB"s, "Datei"},
        {"BM", "BMP-Bild"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "SVG/XML"},
        {"<?xml version=\"1.0\"?><svg/>", "SVG/XML"},
        {"%PDF-1.7", "PDF"},
        {"PK\x03\x04word/document.xml", "ZIP (auch Office)"},
        {"PK\x05\x06", "Datei"},
        {"", "Datei"},
    };
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        // Keyed by blob ID, since the list comes back sorted by size and not in the order of
        // storing.
        expected[putBlob(c.bytes)] = c.kind;
    }
    const KbStatistics stats = statistics();
    ASSERT_EQ(stats.unused.size(), expected.size());
    for (const KbUnusedBlob& blob : stats.unused) {
        SCOPED_TRACE(blob.blobId);
        EXPECT_EQ(blob.kind, expected[blob.blobId]);
    }
    for (std::size_t i = 1; i < stats.unused.size(); ++i) {
        const KbUnusedBlob& before = stats.unused[i - 1];
        const KbUnusedBlob& after = stats.unused[i];
        // Largest first, equal sizes by ascending ID. The JPEG and the PK\x05\x06 case both have 4
        // bytes, so the second rule is exercised too.
        EXPECT_TRUE(before.size > after.size || (before.size == after.size && before.blobId < after.blobId));
    }
}

TEST_F(Statistics, DocumentsRevisionsAndBlobGroups)
{
    // The lengths of these texts are the byte counts expected below: 29, 18 and 18.
    const std::string liveImage = putBlob("Bild eines lebenden Dokuments");
    const std::string trashImage = putBlob("Bild im Papierkorb");
    const std::string unused = putBlob("von keinem benutzt");
    create(ImageDocument("Lebt", liveImage));
    const std::string trashed = create(ImageDocument("Weg", trashImage));
    std::string error;
    ASSERT_TRUE(kb->moveToTrash(currentRevision(trashed), error)) << error;
    const std::string disputed = create(MakeDoc("Streit"));
    const std::string base = currentRevision(disputed);
    save(base, MakeDoc("Streit", "eins"));
    // Saved on the same base as the line before, not on its result, so the document ends up with
    // two heads and counts as a conflict.
    save(base, MakeDoc("Streit", "zwei"));

    const KbStatistics stats = statistics();
    EXPECT_FALSE(stats.encrypted);
    EXPECT_EQ(stats.fileBytes, FileSize(path));
    // A negative FileSize for the log has to be reported as 0.
    EXPECT_EQ(stats.walBytes, std::max<std::int64_t>(0, FileSize(path + "-wal")));
    EXPECT_GE(stats.freeBytes, 0);
    // Lebt and Streit: a document in conflict still counts as live.
    EXPECT_EQ(stats.liveDocuments, 2);
    EXPECT_EQ(stats.trashedDocuments, 1);
    EXPECT_EQ(stats.conflictDocuments, 1);
    // Lebt 1; Weg: its content and the tombstone; Streit: the two heads (the base's body is purged).
    EXPECT_EQ(stats.revisions, 5);
    EXPECT_EQ(stats.blobCount, 3);
    // The three groups add up to the total: 29 live, 18 old and 18 unused make 65.
    EXPECT_EQ(stats.blobBytes, 29 + 18 + 18);
    EXPECT_EQ(stats.liveBlobCount, 1);
    EXPECT_EQ(stats.liveBlobBytes, 29);
    // A blob that only a trashed document uses is never offered for deletion.
    EXPECT_EQ(stats.oldBlobCount, 1);
    EXPECT_EQ(stats.oldBlobBytes, 18);
    ASSERT_EQ(stats.unused.size(), 1u);
    EXPECT_EQ(stats.unused.front().blobId, unused);
    EXPECT_EQ(stats.unused.front().size, 18);
}

TEST_F(Statistics, CleanUpDeletesUnusedBlobsExceptKeptOnesAndCompacts)
{
    const std::string used = putBlob("benutztes Bild");
    create(ImageDocument("Lebt", used));
    // Large enough to fill many database pages, so that compacting must make the file smaller.
    const std::string dropped = putBlob(std::string(300000, 'x'));
    const std::string kept = putBlob("aufbewahrt");

    KbCleanupResult result;
    std::string error;
    // An ID in the keep list that matches no blob is no error and changes no count.
    ASSERT_TRUE(kb->removeUnusedBlobs({kept, "sha256:unbekannt"}, result, error)) << error;
    EXPECT_EQ(result.blobsDeleted, 1);
    EXPECT_EQ(result.bytesDeleted, 300000);
    EXPECT_GT(result.sizeBefore, result.sizeAfter);
    EXPECT_EQ(result.sizeAfter, FileSize(path));
    EXPECT_LE(FileSize(path + "-wal"), 0);
    EXPECT_EQ(unusedIds(), std::vector<std::string>{kept});
    EXPECT_TRUE(kb->hasBlob(used));

    // With an empty keep list the blob spared before goes as well. The result object is reused,
    // and a count of 1 instead of 2 shows that it starts afresh.
    ASSERT_TRUE(kb->removeUnusedBlobs({}, result, error)) << error;
    EXPECT_EQ(result.blobsDeleted, 1);
    EXPECT_TRUE(unusedIds().empty());
    // Nothing left to delete: the index is still optimized and the file compacted.
    ASSERT_TRUE(kb->removeUnusedBlobs({}, result, error)) << error;
    EXPECT_EQ(result.blobsDeleted, 0);
    EXPECT_EQ(result.bytesDeleted, 0);
    EXPECT_TRUE(kb->hasBlob(used));
}

TEST(StatisticsOfFile, EncryptedFlagFollowsTheFile)
{
    ScratchFolder folder;
    const Identity owner = MakeIdentity("Bert", true);
    std::string error;
    // Declared after the folder, so the database is destroyed before the folder is.
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(folder.path("g.kb"), "G", owner, error, {}, true);
    ASSERT_TRUE(kb) << error;
    KbStatistics stats;
    ASSERT_TRUE(kb->statistics(stats, error)) << error;
    EXPECT_TRUE(stats.encrypted);
    EXPECT_EQ(stats.liveDocuments, 0);
}

} // namespace
