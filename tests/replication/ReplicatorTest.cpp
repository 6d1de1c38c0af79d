// The pull between two replicas of one database: what a first pull brings and where its cursor
// stands, a pull with nothing new, stale cursors, batch limits, a source that answers the wrong
// records, cancelling and resuming, and failures of either side reported instead of thrown.
#include "replication/Replicator.h"

#include "ReplicationFixture.h"
#include "core/Paths.h"
#include "replication/FileSource.h"
#include "store/KnowledgeBaseArchive.h"

#include <sqlite3.h>

#include <functional>
#include <numeric>
#include <stdexcept>

namespace {

// A file source that records what the pull asks and can be told to answer wrongly.
class ScriptedSource : public FileSource
{
public:
    using FileSource::FileSource;

    bool logAt(std::int64_t seq, KbLogEntry& out) override { return staleCursor ? false : FileSource::logAt(seq, out); }
    bool records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error) override
    {
        asked.push_back(keys);
        const bool answered = FileSource::records(keys, out, error);
        if (answered && tamper) {
            tamper(asked.size(), out);
        }
        return answered;
    }
    std::int64_t blobSize(const std::string& blobId) override
    {
        if (blobSizeFails) {
            throw std::runtime_error(
                "SQLite (SELECT size FROM blobs WHERE blob_id = ?): database disk image is malformed");
        }
        return FileSource::blobSize(blobId);
    }
    bool fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error) override
    {
        if (beforeFetch) {
            std::function<void()> once = std::move(beforeFetch);
            beforeFetch = nullptr;
            once();
        }
        return FileSource::fetchBlob(blobId, filePath, error);
    }

    bool staleCursor = false;
    bool blobSizeFails = false;
    // Called with the number of the records call (from 1) and its answer.
    std::function<void(std::size_t call, std::vector<KbRecord>& answer)> tamper;
    // Runs once, before the next blob is delivered.
    std::function<void()> beforeFetch;
    // The keys of every records call.
    std::vector<std::vector<KbLogEntry>> asked;
};

class ReplicatorTest : public ::testing::Test
{
protected:
    bool pull(ReplicationOptions options = {})
    {
        options.progress = [this](const std::string& text) { progress.push_back(text); };
        stats = KbImportStats();
        error.clear();
        return Replicator::pull(*target, source, options, stats, fullPass, error);
    }

    ReplicationPartner partnerRow()
    {
        ReplicationPartner row;
        EXPECT_TRUE(target->findPartner(origin->replicaUuid(), row));
        return row;
    }

    // Adds documents to the origin until its log holds at least `entries` entries.
    void fillOrigin(std::size_t entries)
    {
        for (int i = 0; origin->logSince(0).size() < entries; ++i) {
            AddDocument(*origin, TextDocument("Dokument " + std::to_string(i)));
        }
    }

    ScratchFolder folder;
    Identity owner = TestIdentity("Erika");
    std::unique_ptr<KnowledgeBase> origin = NewKb(folder.path("a.kb"), owner);
    std::unique_ptr<KnowledgeBase> target = NewKb(folder.path("b.kb"), owner, origin->databaseUuid());
    ScriptedSource source{*origin};
    KbImportStats stats;
    bool fullPass = false;
    std::string error;
    std::vector<std::string> progress;
};

TEST_F(ReplicatorTest, FirstPullBringsEverythingAndTheSecondNothing)
{
    AddDocument(*origin, TextDocument("Eins"));
    AddDocument(*origin, TextDocument("Zwei"));
    const std::vector<KbLogEntry> log = origin->logSince(0);

    ASSERT_TRUE(pull()) << error;
    EXPECT_TRUE(fullPass);
    EXPECT_EQ(Titles(*target), (std::vector<std::string>{"Eins", "Zwei"}));
    EXPECT_GT(stats.received, 0);
    EXPECT_EQ(stats.rejected, 0);
    ReplicationPartner row = partnerRow();
    EXPECT_EQ(row.cursorSeq, log.back().seq);
    EXPECT_EQ(row.cursorRecord, LogCursorText(log.back()));
    EXPECT_EQ(row.path, origin->path());
    EXPECT_EQ(row.name, "Notizen");
    EXPECT_EQ(progress.back(), "Notizen: " + std::to_string(log.size()) + " von " + std::to_string(log.size()));

    // Nothing new: the cursor is confirmed, nothing is asked for and nothing written.
    const std::vector<std::string> targetLog = LogKeys(*target);
    source.asked.clear();
    progress.clear();
    ASSERT_TRUE(pull()) << error;
    EXPECT_FALSE(fullPass);
    EXPECT_EQ(stats.received, 0);
    EXPECT_TRUE(source.asked.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(LogKeys(*target), targetLog);

    // One more document: only it travels.
    AddDocument(*origin, TextDocument("Drei"));
    ASSERT_TRUE(pull()) << error;
    EXPECT_FALSE(fullPass);
    EXPECT_EQ(Titles(*target), (std::vector<std::string>{"Drei", "Eins", "Zwei"}));
    EXPECT_EQ(partnerRow().cursorSeq, origin->logSince(0).back().seq);
}

TEST_F(ReplicatorTest, StaleCursorMakesAFullPassThatFetchesNothingPresent)
{
    AddDocument(*origin, TextDocument("Eins"));
    ASSERT_TRUE(pull()) << error;
    source.staleCursor = true;
    source.asked.clear();
    progress.clear();
    ASSERT_TRUE(pull()) << error;
    EXPECT_TRUE(fullPass);
    EXPECT_EQ(stats.received, 0);
    EXPECT_TRUE(source.asked.empty());
    // Every entry was present: one empty batch that only confirms the cursor.
    const std::size_t entries = origin->logSince(0).size();
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Notizen: " + std::to_string(entries) + " von " + std::to_string(entries)}));
    EXPECT_EQ(partnerRow().cursorSeq, origin->logSince(0).back().seq);
}

TEST_F(ReplicatorTest, BatchesHoldAtMostTheRecordLimit)
{
    fillOrigin(12);
    const std::size_t entries = origin->logSince(0).size();
    ReplicationOptions options;
    options.maxRecordsPerBatch = 5;
    ASSERT_TRUE(pull(options)) << error;
    std::vector<std::string> expected;
    for (std::size_t consumed = 5; consumed < entries + 5; consumed += 5) {
        expected.push_back("Notizen: " + std::to_string(std::min(consumed, entries)) + " von " +
                           std::to_string(entries));
    }
    EXPECT_EQ(progress, expected);
    for (const std::vector<KbLogEntry>& keys : source.asked) {
        EXPECT_LE(keys.size(), 5u);
    }
    EXPECT_EQ(static_cast<std::size_t>(stats.received), entries);
}

// Nothing overlaps the gathering of the first batch, so the pull starts with small batches.
TEST_F(ReplicatorTest, BatchesStartSmallAndDoubleUpToTheLimit)
{
    fillOrigin(160);
    const std::string listed = std::to_string(origin->logSince(0).size());
    for (const auto& [limit, firstTwo] :
         {std::pair<std::uint64_t, std::vector<std::string>>{500, {"50", "150"}}, {60, {"50", "110"}}}) {
        SCOPED_TRACE(limit);
        target.reset();
        RemoveFile(folder.path("b.kb"));
        target = NewKb(folder.path("b.kb"), owner, origin->databaseUuid());
        progress.clear();
        ReplicationOptions options;
        options.maxRecordsPerBatch = limit;
        ASSERT_TRUE(pull(options)) << error;
        ASSERT_GE(progress.size(), 3u);
        EXPECT_EQ(progress[0], "Notizen: " + firstTwo[0] + " von " + listed);
        EXPECT_EQ(progress[1], "Notizen: " + firstTwo[1] + " von " + listed);
        EXPECT_EQ(progress.back(), "Notizen: " + listed + " von " + listed);
        EXPECT_EQ(std::to_string(stats.received), listed);
    }
}

TEST_F(ReplicatorTest, ABodyWithLargeBlobsClosesItsBatch)
{
    std::string blobId;
    ASSERT_TRUE(origin->putBlob(std::string(5000, 'b'), blobId, error)) << error;
    AddDocument(*origin, TextDocument("Vorher"));
    const std::string image = AddDocument(*origin, ImageDocument("Bild", blobId));
    AddDocument(*origin, TextDocument("Nachher"));
    const std::vector<KbLogEntry> log = origin->logSince(0);
    std::size_t imageEntry = 0;
    while (imageEntry < log.size() && log[imageEntry].recordUuid != Head(*origin, image)) {
        ++imageEntry;
    }
    ASSERT_LT(imageEntry + 1, log.size());

    ReplicationOptions options;
    options.maxBytesPerBatch = 4000;
    ASSERT_TRUE(pull(options)) << error;
    EXPECT_TRUE(target->hasBlob(blobId));
    EXPECT_EQ(Titles(*target), (std::vector<std::string>{"Bild", "Nachher", "Vorher"}));
    // The image's record, over the limit with its blob, ended the first batch; the rest came in the next.
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "Notizen: " + std::to_string(imageEntry + 1) + " von " + std::to_string(log.size()),
                            "Notizen: " + std::to_string(log.size()) + " von " + std::to_string(log.size())}));
}

std::string Key(const KbRecord& record)
{
    return record.kind + " " + record.uuid;
}

TEST_F(ReplicatorTest, WrongAnswersFailThePullBeforeAnythingOfTheBatch)
{
    fillOrigin(12);
    struct Case
    {
        const char* name;
        // Spoils the answer and returns the message expected for it.
        std::function<std::string(std::vector<KbRecord>&)> spoil;
    };
    const std::vector<Case> cases = {
        {"too few",
         [](std::vector<KbRecord>& answer) {
             answer.resize(3);
             return std::string("Quelle lieferte 3 statt 5 Einträge");
         }},
        {"swapped",
         [](std::vector<KbRecord>& answer) {
             std::swap(answer[1], answer[2]);
             return "Quelle lieferte " + Key(answer[1]) + " statt " + Key(answer[2]);
         }},
        {"another kind",
         [](std::vector<KbRecord>& answer) {
             const std::string asked = Key(answer[0]);
             answer[0].kind = answer[0].kind == "mark" ? "rev" : "mark";
             return "Quelle lieferte " + Key(answer[0]) + " statt " + asked;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.reset();
        RemoveFile(folder.path("b.kb"));
        target = NewKb(folder.path("b.kb"), owner, origin->databaseUuid());
        std::string expected;
        source.tamper = [&](std::size_t call, std::vector<KbRecord>& answer) {
            if (call == 2) {
                expected = c.spoil(answer);
            }
        };
        source.asked.clear();
        ReplicationOptions options;
        options.maxRecordsPerBatch = 5;
        EXPECT_FALSE(pull(options));
        EXPECT_EQ(error, expected);
        // The first batch stays with its cursor on its last record; nothing of the second was applied.
        ASSERT_EQ(source.asked.size(), 2u);
        EXPECT_EQ(partnerRow().cursorRecord, LogCursorText(source.asked[0].back()));
        for (const KbLogEntry& key : source.asked[1]) {
            EXPECT_FALSE(target->hasRecord(key.kind, key.recordUuid)) << LogCursorText(key);
        }
    }
}

TEST_F(ReplicatorTest, CancelledPullResumesWhereItStopped)
{
    fillOrigin(12);
    ReplicationOptions options;
    options.maxRecordsPerBatch = 4;
    options.cancelled = [] { return true; };
    EXPECT_FALSE(pull(options));
    EXPECT_EQ(error, "abgebrochen");
    ReplicationPartner untouched;
    EXPECT_FALSE(target->findPartner(origin->replicaUuid(), untouched));

    int batches = 0;
    options.cancelled = [&batches] { return ++batches > 2; };
    EXPECT_FALSE(pull(options));
    EXPECT_EQ(error, "abgebrochen");
    EXPECT_EQ(stats.received, 8);
    EXPECT_EQ(partnerRow().cursorRecord, LogCursorText(source.asked[1].back()));

    options.cancelled = nullptr;
    source.asked.clear();
    ASSERT_TRUE(pull(options)) << error;
    EXPECT_FALSE(fullPass);
    // The resumed pull asked only for what the interrupted one had not brought.
    EXPECT_EQ(static_cast<std::size_t>(stats.received),
              std::accumulate(source.asked.begin(), source.asked.end(), std::size_t{0},
                              [](std::size_t sum, const std::vector<KbLogEntry>& keys) { return sum + keys.size(); }));
    for (const KbLogEntry& entry : origin->logSince(0)) {
        EXPECT_TRUE(target->hasRecord(entry.kind, entry.recordUuid)) << LogCursorText(entry);
    }
}

// The next batch is judged on a second connection to the target while the batch before commits, so
// that connection may not yet see an author's profile that the batch before brings; the records the
// author signed still enter, as signed.
TEST_F(ReplicatorTest, AnAuthorsProfileInTheBatchBeforeVouchesForItsRecords)
{
    fillOrigin(3);
    const Identity bert = TestIdentity("Bert");
    {
        std::unique_ptr<KnowledgeBase> asBert = OpenExisting(origin->path(), bert);
        AddDocument(*asBert, TextDocument("Von Bert"));
        AddDocument(*asBert, TextDocument("Wieder von Bert"));
    }
    const std::vector<KbLogEntry> log = origin->logSince(0);
    ReplicationOptions options;
    options.maxRecordsPerBatch = 1;
    ASSERT_TRUE(pull(options)) << error;
    EXPECT_EQ(stats.rejected, 0);
    EXPECT_EQ(static_cast<std::size_t>(stats.received), log.size());
    for (const KbLogEntry& entry : log) {
        EXPECT_TRUE(target->hasRecord(entry.kind, entry.recordUuid)) << LogCursorText(entry);
        if (entry.kind == "rev") {
            EXPECT_EQ(target->checkSignature(entry.kind, entry.recordUuid).status, KbSignatureStatus::Valid)
                << LogCursorText(entry);
        }
    }
    EXPECT_EQ(partnerRow().cursorRecord, LogCursorText(log.back()));
}

// The second connection reads an encrypted target with the target's own key.
TEST(ReplicatorEncryptedTest, PullsBetweenEncryptedReplicas)
{
    ScratchFolder folder;
    Identity erika = TestIdentity("Erika");
    std::string error;
    ASSERT_TRUE(erika.setPassword("geheim", error, Argon2Params{8, 1, 1})) << error;
    std::unique_ptr<KnowledgeBase> origin =
        KnowledgeBase::create(folder.path("a.kb"), "Geheim", erika, error, {}, true);
    ASSERT_TRUE(origin) << error;
    std::unique_ptr<KnowledgeBase> target =
        KnowledgeBase::create(folder.path("b.kb"), "Geheim", erika, error, origin->databaseUuid(), true);
    ASSERT_TRUE(target) << error;
    AddDocument(*origin, TextDocument("Eins"));
    AddDocument(*origin, TextDocument("Zwei"));
    FileSource source{*origin};
    ReplicationOptions options;
    options.maxRecordsPerBatch = 2;
    KbImportStats stats;
    bool fullPass = false;
    ASSERT_TRUE(Replicator::pull(*target, source, options, stats, fullPass, error)) << error;
    EXPECT_EQ(stats.rejected, 0);
    EXPECT_EQ(Titles(*target), (std::vector<std::string>{"Eins", "Zwei"}));
}

TEST_F(ReplicatorTest, StorageFailuresOfEitherSideEndThePullWithTheirText)
{
    std::string blobId;
    ASSERT_TRUE(origin->putBlob("Bild", blobId, error)) << error;
    AddDocument(*origin, ImageDocument("Bild", blobId));
    source.blobSizeFails = true;
    EXPECT_FALSE(pull());
    EXPECT_EQ(error, "SQLite (SELECT size FROM blobs WHERE blob_id = ?): database disk image is malformed");
    source.blobSizeFails = false;

    // A damaged target: a lookup of the pull itself fails.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(folder.path("b.kb").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "DROP TABLE rejected_records", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    EXPECT_FALSE(pull());
    EXPECT_NE(error.find("rejected_records"), std::string::npos) << error;
}

// Both replicas hold D1 showing an image, in the trash. At the origin D1 is purged and the image is
// then shown by another document before the next pull: the purge and that document's revision come in
// one batch (or in batches of one record), and the target ends as the origin, the image kept.
TEST_F(ReplicatorTest, AnImageFreedByAPurgeOfTheBatchStaysForTheRecordsAfterIt)
{
    enum Freeing
    {
        PurgedThenNewDocument,
        PurgedThenOtherDocumentEdited,
    };
    struct Case
    {
        const char* name;
        Freeing freeing;
        std::uint64_t batch;
    };
    for (const Case& c : {Case{"endgültig gelöscht, neues Dokument", PurgedThenNewDocument, 500},
                          Case{"endgültig gelöscht, anderes Dokument geändert", PurgedThenOtherDocumentEdited, 500},
                          Case{"endgültig gelöscht, Stapel aus einem", PurgedThenNewDocument, 1}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder here;
        origin = NewKb(here.path("a.kb"), owner);
        target = NewKb(here.path("b.kb"), owner, origin->databaseUuid());
        ScriptedSource from{*origin};
        std::string image;
        ASSERT_TRUE(origin->putBlob("Bild X", image, error)) << error;
        const std::string first = AddDocument(*origin, ImageDocument("Eins", image));
        const std::string other = AddDocument(*origin, TextDocument("Drei"));
        ReplicationOptions options;
        options.maxRecordsPerBatch = c.batch;
        KbImportStats counts;
        ASSERT_TRUE(Replicator::pull(*target, from, options, counts, fullPass, error)) << error;

        ASSERT_TRUE(origin->moveToTrash(Head(*origin, first), error)) << error;
        ASSERT_TRUE(Replicator::pull(*target, from, options, counts, fullPass, error)) << error;
        int purged = 0;
        ASSERT_TRUE(origin->purgeDocuments({first}, purged, error)) << error;
        std::string again;
        ASSERT_TRUE(origin->putBlob("Bild X", again, error)) << error;
        const std::string second =
            c.freeing == PurgedThenOtherDocumentEdited ? other : AddDocument(*origin, ImageDocument("Zwei", image));
        if (c.freeing == PurgedThenOtherDocumentEdited) {
            SaveOn(*origin, Head(*origin, other), ImageDocument("Drei", image));
        }
        if (!Replicator::pull(*target, from, options, counts, fullPass, error)) {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_TRUE(target->isPurgedDocument(first));
        EXPECT_EQ(target->heads(second), origin->heads(second));
        std::string data;
        EXPECT_TRUE(target->readBlob(image, data, error)) << error;
        EXPECT_EQ(data, "Bild X");
    }
}

// The origin archives a document while the target pulls it: the image is gone from the origin before
// the target asks for it. The pull starts again from where it stands and ends without the document,
// as the origin.
TEST_F(ReplicatorTest, ADocumentArchivedDuringThePullDoesNotFailIt)
{
    AddDocument(*origin, TextDocument("Bleibt"));
    ASSERT_TRUE(pull()) << error;
    std::string image;
    ASSERT_TRUE(origin->putBlob("Bild A", image, error)) << error;
    const std::string archived = AddDocument(*origin, ImageDocument("Geht ins Archiv", image));
    source.beforeFetch = [&] {
        ArchiveResult result;
        std::string archiveError;
        ASSERT_TRUE(ArchiveDocuments(*origin, folder.path(), PlanArchive(*origin, {archived}), result, archiveError))
            << archiveError;
        ASSERT_EQ(result.archived, 1);
    };
    ASSERT_TRUE(pull()) << error;
    EXPECT_FALSE(source.beforeFetch);
    EXPECT_EQ(Titles(*target), Titles(*origin));
    ASSERT_TRUE(pull()) << error;
    EXPECT_EQ(stats.received, 0);
}

} // namespace

// The target purged a document from its trash while the origin restored it. The restore brings the
// document back, and the same pull takes again what the purge had taken with it here, such as its
// filing, though the target had passed those records before.
TEST_F(ReplicatorTest, APurgedDocumentThatComesBackTakesItsFilingAgainInTheSamePull)
{
    const std::string document = AddDocument(*origin, TextDocument("Geteilt"));
    std::string folderUuid;
    ASSERT_TRUE(origin->createFolder("Ablage", "", folderUuid, error)) << error;
    ASSERT_TRUE(origin->addToFolder(folderUuid, document, error)) << error;
    ASSERT_TRUE(origin->moveToTrash(Head(*origin, document), error)) << error;
    ASSERT_TRUE(pull()) << error;
    int purged = 0;
    ASSERT_TRUE(target->purgeDocuments({document}, purged, error)) << error;
    ASSERT_TRUE(target->foldersOf(document).empty());
    ASSERT_TRUE(origin->restoreFromTrash(document, error)) << error;

    ASSERT_TRUE(pull()) << error;
    EXPECT_FALSE(target->isPurgedDocument(document));
    EXPECT_EQ(target->heads(document), origin->heads(document));
    EXPECT_EQ(target->foldersOf(document), std::vector<std::string>{folderUuid});
    EXPECT_EQ(partnerRow().cursorSeq, origin->logSince(0).back().seq);
}
