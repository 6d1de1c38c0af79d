// The one-time pruning of a base with thousands of superseded revisions of one document, through the
// real window's start: it runs off the frame with its seconds in the status bar, the window answers and
// its own writes are refused at once meanwhile, and in the end only the current revision keeps content.
#include "MainWindowFixture.h"

#include "gui/GuiTreeListCtrl.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

namespace tovix::test {

namespace {

constexpr int kSuperseded = 3000;

class RevisionPrunerTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Identity me;
        std::unique_ptr<KnowledgeBase> kb = CreateFixtureBase(folder(), "Verlauf.kb", "Verlauf", me);
        ASSERT_NE(kb, nullptr);
        KbdDocument document;
        document.title = "Protokoll";
        std::string error;
        ASSERT_TRUE(kb->createDocument(document, documentId, error)) << error;
        KbDocumentInfo info;
        ASSERT_TRUE(kb->loadDocument(documentId, document, info, error)) << error;
        kb.reset();
        // A history written before superseded contents were dropped: a chain of older revisions with
        // the content of the current one below it.
        ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
        const std::string uuid = "printf('00000000-0000-4000-8000-%012d', i)";
        const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                    std::to_string(kSuperseded) + ") ";
        exec(numbers +
             "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, "
             "deleted, body) SELECT " +
             uuid +
             ", document_uuid, author, replica_uuid, '2020-01-01T00:00:00.000Z', 0, body FROM revisions, n "
             "WHERE revision_uuid = '" +
             info.revision_uuid + "'");
        exec(numbers + "INSERT INTO revision_parents (revision_uuid, parent_uuid) SELECT " + uuid +
             ", printf('00000000-0000-4000-8000-%012d', i + 1) FROM n WHERE i < " + std::to_string(kSuperseded));
        exec("INSERT INTO revision_parents (revision_uuid, parent_uuid) VALUES ('" + info.revision_uuid +
             "', '00000000-0000-4000-8000-000000000001')");
        ASSERT_EQ(count("SELECT count(*) FROM revisions WHERE body IS NOT NULL"), kSuperseded + 1);
    }
    void TearDown() override
    {
        if (raw) {
            sqlite3_close(raw);
        }
        MainWindowTest::TearDown();
    }

    std::string path() const { return folder("Verlauf.kb"); }
    void exec(const std::string& sql)
    {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message << "\n" << sql;
    }
    long long count(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        const long long value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return value;
    }

    sqlite3* raw = nullptr;
    std::string documentId;
};

TEST_F(RevisionPrunerTest, ThePruningAtTheOpenRunsOffTheFrameWhileTheWindowAnswers)
{
    // A reader of another program keeps its snapshot, so the pruning's final compaction waits for it:
    // the pruning stays running while the window is looked at.
    exec("BEGIN");
    ASSERT_EQ(count("SELECT count(*) FROM revisions"), kSuperseded + 1);
    openLastDatabase("Verlauf.kb");
    ASSERT_TRUE(window->pruningRevisions()) << "the start came back before the pruning ended";
    EXPECT_EQ(window->statusText().rfind("Alte Fassungen werden gelöscht …", 0), 0u) << window->statusText();

    // The window answers: the document's row is selected and previewed.
    auto* list = dynamic_cast<zumbra::GuiTreeListCtrl*>(named("documents"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->itemCount(), 1);
    list->select(0, true);
    pump();
    EXPECT_EQ(window->previewDocument(), documentId);
    // Its own writes are refused at once instead of waiting for the pruning's lock.
    std::string error;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(window->database()->setRead({documentId}, true, error));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(error, "Tovix löscht gerade die alten Fassungen dieser Datenbank; gleich noch einmal versuchen");
    EXPECT_TRUE(window->pruningRevisions());

    exec("COMMIT");
    ASSERT_TRUE(pumpUntil([this] { return !window->pruningRevisions(); }));
    // The window's check for outside changes, every quarter of a second, takes the pruning for none.
    const Uint32 until = SDL_GetTicks() + 600;
    pumpUntil([until] { return std::int32_t(SDL_GetTicks() - until) >= 0; }, 5);
    EXPECT_EQ(window->statusText(),
              "Nur noch die aktuellen Fassungen: " + std::to_string(kSuperseded) + " ältere gelöscht");
    EXPECT_EQ(count("SELECT count(*) FROM revisions WHERE body IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM local_settings WHERE key = 'only_current' AND value = '1'"), 1);
    EXPECT_TRUE(window->database()->setRead({documentId}, true, error)) << error;
}

} // namespace
} // namespace tovix::test
