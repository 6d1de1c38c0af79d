// The navigation's counts in one pass against the lists they stand beside: every fixed list's count,
// every folder's and the documents' marks must be what the lists themselves hold, whatever state the
// derived tables are in.

#include <functional>
#include <random>
#include <set>
#include <tuple>

#include "DerivedFixture.h"

namespace {

class CountsTest : public DerivedFixture
{
protected:
    // Compares the pass with the lists and the counts made one by one, and each document's links with
    // the list without links.
    void expectThePassEqualsTheLists()
    {
        const KbNavigationCounts pass = kb->countNavigation(true);
        ASSERT_TRUE(pass.read);
        // The same counts taken beside the list of all documents just read.
        const std::vector<KbDocumentInfo> all = kb->listDocuments(kKbListAll);
        ASSERT_NE(kb->lastAllListToken(), -1);
        const KbNavigationCounts beside = kb->countNavigationBeside(all, kb->lastAllListToken());
        ASSERT_TRUE(beside.read);
        const auto foldersOf = [](const std::map<std::string, KbListCounts>& counted) {
            std::map<std::string, std::pair<int, int>> folders;
            for (const auto& [folder, counts] : counted) {
                folders[folder] = {counts.total, counts.unread};
            }
            return folders;
        };
        for (int kind = kKbListAll; kind <= kKbListDesign; ++kind) {
            SCOPED_TRACE(kind);
            const KbListCounts listed = CountListRows(kb->listDocuments(kind));
            const KbListCounts alone = kb->countDocuments(kind);
            for (const KbNavigationCounts* counts : {&pass, &beside}) {
                EXPECT_EQ(std::tie(counts->kinds[kind].total, counts->kinds[kind].unread),
                          std::tie(listed.total, listed.unread))
                    << (counts == &pass ? "ein Durchgang" : "neben der Liste");
            }
            EXPECT_EQ(std::tie(alone.total, alone.unread), std::tie(listed.total, listed.unread));
        }
        const auto alone = foldersOf(kb->countDocumentsInFolders());
        EXPECT_EQ(foldersOf(pass.folders), alone);
        EXPECT_EQ(foldersOf(beside.folders), alone);
        const auto marksOf = [](const std::vector<KbDocumentInfo>& rows) {
            std::set<std::tuple<std::string, std::string, std::string, bool, bool>> marks;
            for (const KbDocumentInfo& row : rows) {
                marks.emplace(row.document_uuid, row.revision_uuid, row.title, row.conflict, row.unread);
            }
            return marks;
        };
        EXPECT_EQ(pass.marks.size(), kb->listDocumentMarks().size());
        EXPECT_EQ(marksOf(pass.marks), marksOf(kb->listDocumentMarks()));
        EXPECT_TRUE(kb->countNavigation(false).marks.empty());
        // A live document's links tell whether it stands in the list without links.
        std::set<std::string> unlinked;
        for (const KbDocumentInfo& row : kb->listDocuments(kKbListWithoutLinks)) {
            unlinked.insert(row.document_uuid);
        }
        for (const KbDocumentInfo& row : kb->listDocuments(kKbListAll)) {
            bool linked = false;
            ASSERT_TRUE(kb->hasLinks(row.document_uuid, linked));
            EXPECT_EQ(linked, unlinked.count(row.document_uuid) == 0) << row.title;
        }
    }
};

// Documents written as the program writes them: trash, conflicts, favourites, read marks, links in and
// out of the base, filings of live, trashed and design documents.
TEST_F(CountsTest, OnePassCountsWhatEveryListHolds)
{
    std::string error;
    const std::string note = put(MakeDoc("Notiz"));
    const std::string trashed = put(MakeDoc("Papier"));
    const std::string favourite = put(MakeDoc("Liebling"));
    ASSERT_TRUE(kb->setFavorite(favourite, true, error)) << error;
    ASSERT_TRUE(kb->setFavorite(trashed, true, error)) << error;
    ASSERT_TRUE(kb->setRead({favourite, note}, true, error)) << error;
    change(trashed, nullptr);
    KbdDocument linker = MakeDoc("Verweis");
    AddDocumentLink(linker, kb->databaseUuid(), note);
    const std::string linking = put(linker);
    KbdDocument outward = MakeDoc("Verweis nach draußen");
    AddDocumentLink(outward, Uuid::random().toString(), favourite);
    put(outward);
    KbdDocument form = MakeDoc("Formular");
    form.setField("$Design", "text", {"form"});
    const std::string design = put(form);
    std::string filing;
    std::string other;
    ASSERT_TRUE(kb->createFolder("Ablage", "", filing, error)) << error;
    ASSERT_TRUE(kb->createFolder("Unter", filing, other, error)) << error;
    for (const std::string& document : {note, trashed, design, linking}) {
        ASSERT_TRUE(kb->addToFolder(filing, document, error)) << error;
    }
    ASSERT_TRUE(kb->addToFolder(other, note, error)) << error;
    {
        SCOPED_TRACE("geschrieben");
        expectThePassEqualsTheLists();
    }
    // A newer revision of a read document is unread again; a conflict counts in its list.
    const KbdDocument renamed = MakeDoc("Notiz, neu");
    change(note, &renamed);
    const std::string base = current(favourite);
    putRevision(favourite, {base}, WriteKbdDocument(MakeDoc("Liebling hier")));
    putRevision(favourite, {base}, WriteKbdDocument(MakeDoc("Liebling dort")));
    {
        SCOPED_TRACE("geändert");
        expectThePassEqualsTheLists();
    }
}

// A seeded walk over the derived tables as another connection leaves them, against the lists after
// every step: rows that no writer of this program makes (a filing or mark of a document not in the
// base, a favourite in the trash, a design element filed) included.
TEST_F(CountsTest, EveryStateOfTheTablesCountsAsItsListsHold)
{
    std::vector<std::string> documents;
    for (int i = 0; i < 12; ++i) {
        documents.push_back(Uuid::random().toString());
    }
    const std::vector<std::string> revisions{"r1", "r2", "r3"};
    const std::vector<std::string> folderIds{Uuid::random().toString(), Uuid::random().toString(),
                                             Uuid::random().toString()};
    RawDb raw(path);
    // The revisions the rows name need not exist: only the derived tables are walked.
    raw.exec("PRAGMA foreign_keys = OFF");
    raw.exec("INSERT INTO folders VALUES ('" + folderIds[0] + "', NULL, 'Eins'), ('" + folderIds[1] + "', '" +
             folderIds[0] + "', 'Zwei')");
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        const auto pick = [&](const std::vector<std::string>& from) {
            return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
        };
        const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
        for (int step = 0; step < 120; ++step) {
            // Documents 10 and 11 never get a row of their own: only filings, marks and links name them.
            const std::string document = documents[std::uniform_int_distribution<std::size_t>(0, 11)(random)];
            const std::string stored = documents[std::uniform_int_distribution<std::size_t>(0, 9)(random)];
            switch (std::uniform_int_distribution<int>(0, 7)(random)) {
            case 0:
                raw.exec("INSERT OR REPLACE INTO documents VALUES ('" + stored + "', '" + pick(revisions) + "', 'T" +
                         stored.substr(0, 4) + "', 'Erika', '2024-01-01T00:00:00.000Z', " +
                         // A flag no list knows leaves the document out of every list.
                         (chance(30)   ? "1"
                          : chance(20) ? "2"
                                       : "0") +
                         ", " + (chance(20) ? "1" : "0") + ")");
                break;
            case 1:
                raw.exec(chance(60) ? "INSERT OR REPLACE INTO local_state VALUES ('" + document + "', " +
                                          (chance(80) ? "1" : "0") + ")"
                                    : "DELETE FROM local_state WHERE document_uuid = '" + document + "'");
                break;
            case 2:
                raw.exec(chance(70) ? "INSERT OR REPLACE INTO read_marks VALUES ('" + document + "', '" +
                                          pick(revisions) + "')"
                                    : "DELETE FROM read_marks WHERE document_uuid = '" + document + "'");
                break;
            case 3:
                raw.exec(chance(60) ? "INSERT OR IGNORE INTO folder_documents VALUES ('" + pick(folderIds) + "', '" +
                                          document + "')"
                                    : "DELETE FROM folder_documents WHERE document_uuid = '" + document + "'");
                break;
            case 4:
                raw.exec(chance(70) ? "INSERT INTO links VALUES ('" + document + "', '" +
                                          (chance(50) ? kb->databaseUuid() : std::string("anderswo")) + "', '" +
                                          pick(documents) + "')"
                                    : "DELETE FROM links WHERE source_document = '" + document + "'");
                break;
            case 5:
                raw.exec(chance(50) ? "INSERT INTO field_values VALUES ('" + document +
                                          "', '$Design', '$design', 0, 'text', 'form', NULL)"
                                    : "DELETE FROM field_values WHERE document_uuid = '" + document + "'");
                break;
            case 6:
                raw.exec("DELETE FROM documents WHERE document_uuid = '" + stored + "'");
                break;
            default:
                raw.exec("UPDATE documents SET revision_uuid = '" + pick(revisions) + "' WHERE document_uuid = '" +
                         stored + "'");
                break;
            }
            SCOPED_TRACE("Startwert " + std::to_string(seed) + ", Schritt " + std::to_string(step));
            expectThePassEqualsTheLists();
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Counts beside a list are only taken while nothing was committed since it was read: a mark, a filing
// or a new document made afterwards leaves them unread, so that they are counted anew.
TEST_F(CountsTest, CountsBesideAListReadBeforeACommitAreNotTaken)
{
    std::string error;
    const std::string note = put(MakeDoc("Notiz"));
    std::string folder;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folder, error)) << error;
    const std::function<void()> commits[] = {
        [&] { ASSERT_TRUE(kb->setFavorite(note, true, error)) << error; },
        [&] { ASSERT_TRUE(kb->setRead({note}, true, error)) << error; },
        [&] { ASSERT_TRUE(kb->addToFolder(folder, note, error)) << error; },
        [&] { put(MakeDoc("Neu")); },
    };
    for (std::size_t i = 0; i < std::size(commits); ++i) {
        SCOPED_TRACE(i);
        const std::vector<KbDocumentInfo> all = kb->listDocuments(kKbListAll);
        const std::int64_t token = kb->lastAllListToken();
        ASSERT_TRUE(kb->countNavigationBeside(all, token).read);
        commits[i]();
        EXPECT_FALSE(kb->countNavigationBeside(all, token).read);
    }
    EXPECT_FALSE(kb->countNavigationBeside({}, -1).read);
}

// The bound the start tells a big base by: documents in the trash are not counted, and the count says
// only whether it reaches the bound.
TEST_F(CountsTest, HoldsDocumentsCountsUpToItsBound)
{
    EXPECT_FALSE(kb->holdsDocuments(1));
    EXPECT_TRUE(kb->holdsDocuments(0));
    put(MakeDoc("Eins"));
    put(MakeDoc("Zwei"));
    change(put(MakeDoc("Papier")), nullptr);
    const struct
    {
        int least;
        bool holds;
    } cases[] = {{1, true}, {2, true}, {3, false}, {100000, false}};
    for (const auto& [least, holds] : cases) {
        EXPECT_EQ(kb->holdsDocuments(least), holds) << least;
    }
}

} // namespace
