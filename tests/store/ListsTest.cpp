// Document lists and the full-text search: the seven fixed lists, the columns of a list row, the
// order, the quoting of search words and what a failing query gives.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "DerivedFixture.h"
#include "core/TestHooks.h"
#include "store/DamagedRows.h"

namespace {

// Adds to the shared fixture the helpers for building what the lists must tell apart: design
// documents and conflicts. Titles are compared as whole vectors, so a wrong order fails a test
// just as a missing row does.
class ListsTest : public DerivedFixture
{
protected:
    // Keeps the order of the list and drops no duplicates, so a document listed twice shows up as
    // a difference.
    static std::vector<std::string> Titles(const std::vector<KbDocumentInfo>& list)
    {
        std::vector<std::string> titles;
        for (const KbDocumentInfo& row : list) {
            titles.push_back(row.title);
        }
        return titles;
    }

    std::string putDesign(const std::string& title)
    {
        // The field $Design is what takes a document out of the list of all documents and puts it
        // into the design list; its title and body are those of an ordinary document.
        KbdDocument doc = MakeDoc(title);
        doc.setField("$Design", "text", {"form"});
        return put(doc);
    }

    // A document with two heads, the newer a tombstone when `trashed`.
    std::string putConflict(const std::string& title, bool trashed)
    {
        const std::string document = put(MakeDoc(title));
        const std::string base = current(document);
        // Both later revisions name the first one as their parent and not each other, so neither
        // replaces the other and both stay heads. Passing the revision current at that moment
        // instead would give a plain chain without a conflict.
        putRevision(document, {base}, WriteKbdDocument(MakeDoc(title)));
        // A revision without a body is the tombstone. The conflict then counts as trashed while
        // its other head still has a body.
        putRevision(document, {base}, trashed ? std::nullopt : std::optional(WriteKbdDocument(MakeDoc(title))));
        return document;
    }
};

TEST_F(ListsTest, SevenFixedLists)
{
    // The leading letters a to k fix the order by title, so the expected lists below can be
    // written down in advance although the UUIDs are random.
    put(MakeDoc("a Notiz"));
    change(put(MakeDoc("b Papier")), nullptr);
    putConflict("c Streit", false);
    putConflict("d Streit im Papierkorb", true);
    std::string error;
    const std::string favourite = put(MakeDoc("e Liebling"));
    ASSERT_TRUE(kb->setFavorite(favourite, true, error)) << error;
    // This is the one read document here. Lists that hold it expect one unread less than rows:
    // seven rows and six unread for all documents, one row and none unread for the favourites.
    ASSERT_TRUE(kb->setRead({favourite}, true, error)) << error;
    const std::string linked = put(MakeDoc("f Ziel"));
    KbdDocument linker = MakeDoc("g Verweis");
    // A link inside this base takes both of its ends out of the list without links, so "f Ziel" is
    // missing there as well, although it holds no link itself.
    AddDocumentLink(linker, kb->databaseUuid(), linked);
    put(linker);
    KbdDocument elsewhere = MakeDoc("h Verweis nach draußen");
    // The target lies in another base and matches no document here. The link still counts for the
    // document that holds it, so "h" is missing from the list without links but stays in the one
    // of documents in no folder.
    AddDocumentLink(elsewhere, Uuid::random().toString(), Uuid::random().toString());
    put(elsewhere);
    std::string folderUuid;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folderUuid, error)) << error;
    ASSERT_TRUE(kb->addToFolder(folderUuid, put(MakeDoc("i Abgelegt")), error)) << error;
    putDesign("j Formular");
    // A trashed design document moves to the trash like any other and leaves the design list,
    // which therefore expects "j Formular" alone.
    change(putDesign("k Altes Formular"), nullptr);

    // The counts without the rows: every list's size, and each read document once less unread.
    struct Case
    {
        int kind;
        std::vector<std::string> titles;
        // Unread rows expected in this list, checked both against the separate count and against a
        // count over the rows.
        int unread;
    };
    // "d" stands in two lists, the trash and the conflicts, since being trashed does not settle a
    // conflict. The kinds -1 and 7 lie just outside the fixed range and must give an empty list
    // and zero counts, not an error.
    for (const Case& c : {
             Case{kKbListAll,
                  {"a Notiz", "c Streit", "e Liebling", "f Ziel", "g Verweis", "h Verweis nach draußen", "i Abgelegt"},
                  6},
             Case{kKbListTrash, {"b Papier", "d Streit im Papierkorb", "k Altes Formular"}, 3},
             Case{kKbListConflicts, {"c Streit", "d Streit im Papierkorb"}, 2},
             Case{kKbListFavorites, {"e Liebling"}, 0},
             Case{kKbListWithoutLinks, {"a Notiz", "c Streit", "e Liebling", "i Abgelegt"}, 3},
             Case{kKbListInNoFolder,
                  {"a Notiz", "c Streit", "e Liebling", "f Ziel", "g Verweis", "h Verweis nach draußen"},
                  5},
             Case{kKbListDesign, {"j Formular"}, 1},
             Case{-1, {}, 0},
             Case{7, {}, 0},
         }) {
        SCOPED_TRACE(c.kind);
        const std::vector<KbDocumentInfo> list = kb->listDocuments(c.kind);
        EXPECT_EQ(Titles(list), c.titles);
        const KbListCounts counts = kb->countDocuments(c.kind);
        EXPECT_EQ(counts.total, int(c.titles.size()));
        EXPECT_EQ(counts.unread, c.unread);
        // Counting the listed rows must give the same as the count that reads no rows, so the two
        // ways cannot drift apart unnoticed.
        EXPECT_EQ(CountListRows(list).unread, c.unread);
    }
}

// After a list of all documents, the lists "in no folder" and "without links" are counted by the few
// documents they leave out, as long as nothing was committed since; every count still agrees with its
// list, whoever changed the file in between.
TEST_F(ListsTest, CountsBesideAFullListAgreeWithTheirLists)
{
    std::vector<std::string> documents;
    for (int i = 0; i < 24; ++i) {
        documents.push_back(put(MakeDoc("Notiz " + std::to_string(i))));
    }
    std::string error;
    std::string folderUuid;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folderUuid, error)) << error;
    ASSERT_TRUE(kb->addToFolder(folderUuid, documents[0], error)) << error;
    // A design document and, below, a trashed one lie in the folder too. Neither is in the list of
    // all documents, so a count that subtracts whatever is filed would come out too low: of 25
    // documents one is filed, which leaves 24, not 22.
    ASSERT_TRUE(kb->addToFolder(folderUuid, putDesign("Formular in der Ablage"), error)) << error;
    const std::string trashed = put(MakeDoc("Abgelegt und gelöscht"));
    ASSERT_TRUE(kb->addToFolder(folderUuid, trashed, error)) << error;
    change(trashed, nullptr);
    KbdDocument linker = MakeDoc("Verweis");
    // Two live documents drop out of the list without links here, the one that links and its
    // target documents[1], so 23 of the 25 remain.
    AddDocumentLink(linker, kb->databaseUuid(), documents[1]);
    put(linker);
    // A read document that both lists keep, so the unread counts differ from the totals: 23 of 24
    // in no folder, 22 of 23 without links.
    ASSERT_TRUE(kb->setRead({documents[2]}, true, error)) << error;

    // Compares counts with rows instead of fixed numbers, so the same check serves after each
    // change. It asks for neither the full list nor a refresh; whether a full list came just
    // before is up to the caller.
    const auto expectCountsOfTheLists = [&](const std::string& state) {
        SCOPED_TRACE(state);
        for (int kind : {kKbListWithoutLinks, kKbListInNoFolder}) {
            SCOPED_TRACE(kind);
            const KbListCounts listed = CountListRows(kb->listDocuments(kind));
            const KbListCounts counted = kb->countDocuments(kind);
            EXPECT_EQ(counted.total, listed.total);
            EXPECT_EQ(counted.unread, listed.unread);
        }
    };
    // 24 notes and the linking document; the design document and the trashed one do not count.
    // Reading this list is what lets the counts after it go by the documents left out.
    ASSERT_EQ(kb->listDocuments(kKbListAll).size(), 25u);
    expectCountsOfTheLists("nach der ganzen Liste");
    // Each change below comes after the full list: counts by the few would now be wrong.
    put(MakeDoc("Neu ohne Ordner"));
    expectCountsOfTheLists("nach eigenem Speichern");
    ASSERT_EQ(kb->listDocuments(kKbListAll).size(), 26u);
    // Commits past the knowledge base object, through a connection of its own. It trashes
    // documents[0], the only live ordinary document in the folder, so afterwards no listed
    // document is filed, and it removes the read marks, so the unread counts move as well.
    RawDb(path).exec("UPDATE documents SET deleted = 1 WHERE document_uuid IN ('" + documents[3] + "', '" +
                     documents[0] + "'); DELETE FROM read_marks");
    expectCountsOfTheLists("nach einer anderen Verbindung");
    // 26 documents less the two trashed above.
    ASSERT_EQ(kb->listDocuments(kKbListAll).size(), 24u);
    expectCountsOfTheLists("nach der ganzen Liste, wieder");
}

TEST_F(ListsTest, RowColumns)
{
    KbdDocument doc = MakeDoc("Bilder", "mit zwei Dateien");
    doc.tags = {{"Bücher", "Krimi"}, {"Arbeit"}};
    // The time is given explicitly so that the column changed_at can be compared with a known
    // value.
    const std::string document = put(doc, "2024-02-02T12:00:00.000Z");
    const std::string revision = current(document);
    std::string small;
    std::string large;
    std::string error;
    ASSERT_TRUE(kb->putBlob(std::string(10, 'a'), small, error)) << error;
    ASSERT_TRUE(kb->putBlob(std::string(20, 'b'), large, error)) << error;
    // The two blobs are tied to the revision by hand, since the document has no block that refers
    // to them. The size of a row goes by these table rows, not by the content of the body.
    RawDb(path).exec("INSERT INTO revision_resources VALUES ('" + revision + "', '" + small + "'), ('" + revision +
                     "', '" + large + "')");
    // SQLite's LENGTH counts characters for text and bytes for a blob. The tags hold an umlaut, so
    // without the cast the expected size could fall short of the bytes stored.
    const std::int64_t bodyBytes =
        count("SELECT LENGTH(CAST(body AS BLOB)) FROM revisions WHERE revision_uuid = '" + revision + "'");

    std::vector<KbDocumentInfo> list = kb->listDocuments(kKbListAll);
    ASSERT_EQ(list.size(), 1u);
    KbDocumentInfo row = list.front();
    EXPECT_EQ(row.document_uuid, document);
    EXPECT_EQ(row.revision_uuid, revision);
    EXPECT_EQ(row.author, "Erika");
    EXPECT_EQ(row.changed_at, "2024-02-02T12:00:00.000Z");
    // The bytes of the body plus 10 and 20 for the two resources.
    EXPECT_EQ(row.size, bodyBytes + 30);
    EXPECT_EQ(row.tags, doc.tags);
    // A document starts out unread, even for the one who wrote it.
    EXPECT_TRUE(row.unread);
    EXPECT_FALSE(row.favorite || row.deleted || row.conflict || row.encrypted);

    ASSERT_TRUE(kb->setRead({document}, true, error)) << error;
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    // Sets the column alone; the body stays readable text. The flag in the list must therefore
    // come from the column and not from a look at the body.
    RawDb(path).exec("UPDATE revisions SET encryption = 'x25519-aes256gcm-v1' WHERE revision_uuid = '" + revision +
                     "'");
    row = kb->listDocuments(kKbListAll).front();
    EXPECT_FALSE(row.unread);
    EXPECT_TRUE(row.favorite && row.encrypted);

    // A new revision makes the document unread again.
    change(document, &doc);
    // The read mark names the revision that was read, so it no longer fits once another revision
    // is current. The mark does not have to be deleted for that.
    EXPECT_TRUE(kb->listDocuments(kKbListAll).front().unread);
}

TEST_F(ListsTest, AuthorAndTimeOfRenamedIdsAndArchivedCopies)
{
    const std::string mine = put(MakeDoc("Eigenes"));
    KbdDocument archived = MakeDoc("Archiviert");
    // The two archive fields take precedence over the author and the time of the revision that
    // holds them, so a copy shows who wrote the original and when.
    archived.setField("$ArchivedAuthor", "text", {"Otto"});
    archived.setField("$ArchivedChanged", "datetime", {"2001-01-01T00:00:00.000Z"});
    const std::string copy = put(archived);
    const std::string foreign = put(MakeDoc("Fremder Name"));
    // Changes the name in the stored revision behind the object's back, while the signer's ID
    // stays the owner's. That gives a revision whose written name and signer disagree.
    RawDb(path).exec("UPDATE revisions SET author = 'Unbekannt' WHERE document_uuid = '" + foreign + "'");
    // The columns a list shows are derived from the revisions. After a direct change to the table
    // they have to be rebuilt, here for this one document and inside a transaction.
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::reindexDocument(*kb, foreign); });

    // The ID is renamed: its documents show the new name.
    Identity renamed = owner;
    // Only the name changes. The ID stays the same, which is what ties the older documents to the
    // new name.
    renamed.name = "Erika Muster";
    // The old object is released before the file is opened again, so that just one knowledge base
    // holds it.
    kb.reset();
    kb = OpenKb(path, renamed);
    std::string error;
    // Makes the new name known in the base; the revisions written under the old name are not
    // rewritten.
    ASSERT_TRUE(kb->publishProfile(error)) << error;

    std::map<std::string, std::pair<std::string, std::string>> shown;
    for (const KbDocumentInfo& row : kb->listDocuments(kKbListAll)) {
        shown[row.document_uuid] = {row.author, row.changed_at};
    }
    // The revision was written as "Erika", a name this ID did carry, so the current name replaces
    // it without a note about the signer.
    EXPECT_EQ(shown[mine].first, "Erika Muster");
    EXPECT_EQ(shown[copy], std::make_pair(std::string("Otto"), std::string("2001-01-01T00:00:00.000Z")));
    // A name this ID never carried is shown with the signer's.
    EXPECT_EQ(shown[foreign].first, "Unbekannt (signiert von Erika Muster)");
}

TEST_F(ListsTest, OrderedByTitleIgnoringCaseThenUuid)
{
    // Two documents with the same title, whose order can only come from their random UUIDs. The
    // expectation therefore names the smaller and the larger of the two.
    const std::string first = put(MakeDoc("Gleich"));
    const std::string second = put(MakeDoc("Gleich"));
    // Compared by bytes, a lower-case "beta" would come after "Gleich". Ignoring case it comes
    // before it, which is the order expected here.
    const std::string beta = put(MakeDoc("beta"));
    const std::string alpha = put(MakeDoc("Alpha"));
    EXPECT_EQ(Uuids(kb->listDocuments(kKbListAll)),
              (std::vector<std::string>{alpha, beta, std::min(first, second), std::max(first, second)}));
}

TEST_F(ListsTest, SearchExpressionQuotesEveryWord)
{
    struct Case
    {
        const char* text;
        // The query text as the full-text search receives it, with quotes and stars included.
        const char* expression;
    };
    // Words end at the six ASCII white space characters. Each is put in quotes, with quotes inside
    // doubled, and a star behind the closing quote makes it a prefix: "hallo" typed with its
    // quotes becomes three quotes, hallo, three quotes and a star. A no-break space does not
    // split, so the last case stays one word. Its literals are broken up because the b would
    // otherwise be read as a further digit of the hex escape.
    for (const Case& c :
         {Case{"", ""}, Case{" \t\r\n\v\f", ""}, Case{"haus", R"("haus"*)"},
          Case{"  haus \t garten ", R"("haus"* "garten"*)"}, Case{R"(sag "hallo")", R"("sag"* """hallo"""*)"},
          Case{"NEAR(a", R"("NEAR(a"*)"}, Case{"title:x", R"("title:x"*)"}, Case{"*", R"("*"*)"},
          Case{"a\xc2\xa0"
               "b",
               "\"a\xc2\xa0"
               "b\"*"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SearchMatchExpression(c.text), c.expression);
    }
}

// Whatever is typed, every word must occur as a prefix: operators, column filters and quotes of the
// search syntax are searched for as text and never change the query.
TEST_F(ListsTest, SearchTreatsTypedSyntaxAsWords)
{
    // The two documents share the words Haus and Garten but differ in the rest: only the first has
    // "See", and only the second has "OR", "NEAR" and "title" as plain text. That shows whether
    // such a word was searched for or taken as an operator.
    const std::string house = put(MakeDoc("Haus am See", "Garten"));
    const std::string flat = put(MakeDoc("Wohnung", "Haus OR Garten NEAR title"));
    // This design document and the trashed one after it contain both common words, so they would
    // turn up in most of the cases if the search did not leave them out.
    KbdDocument design = MakeDoc("Haus Formular", "Garten");
    design.setField("$Design", "text", {"form"});
    put(design);
    change(put(MakeDoc("Haus im Papierkorb", "Garten")), nullptr);

    const std::vector<std::string> both = {house, flat};
    struct Case
    {
        const char* text;
        std::vector<std::string> found;
    };
    // Quoted syntax becomes ordinary words: "Haus OR Garten" asks for a third word "or", which
    // only the second document has, and "garten NOT see" finds nothing because no document
    // contains "not". A typed word that splits at punctuation must match as a phrase, so
    // "title:Haus" needs "title" directly followed by "haus". A lone quote, star or bracket leaves
    // nothing to search for and gives no hits, but beside a real word it does no harm.
    for (const Case& c : {
             Case{"haus", both},
             Case{"HAU", both},
             Case{"see garten", {house}},
             Case{"haus wohnung", {flat}},
             Case{"Haus OR Garten", {flat}},
             Case{"garten NOT see", {}},
             Case{"title:Haus", {}},
             Case{"{title}: haus", {flat}},
             Case{"NEAR(", {flat}},
             Case{"NEAR(haus garten)", {}},
             Case{R"(haus")", both},
             Case{R"(")", {}},
             Case{R"(haus " garten)", both},
             Case{"*", {}},
             Case{"-garten", both},
             Case{"(", {}},
             Case{"   ", {}},
         }) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> expected = c.found;
        std::vector<std::string> found = Uuids(kb->searchDocuments(c.text));
        // Both sides are sorted, since the cases are about which documents are found and not about
        // their order.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(ListsTest, FolderLinkAndTagLists)
{
    std::string error;
    std::string folderUuid;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folderUuid, error)) << error;
    const std::string filed = put(MakeDoc("Abgelegt"));
    const std::string trashed = put(MakeDoc("Weggeworfen"));
    KbdDocument designDoc = MakeDoc("Formular");
    designDoc.setField("$Design", "text", {"form"});
    // The design document carries the same tag path as a document further down, so the list by tag
    // has something to leave out.
    designDoc.tags = {{"Bücher", "Krimi"}};
    const std::string design = put(designDoc);
    for (const std::string& document : {filed, trashed, design}) {
        ASSERT_TRUE(kb->addToFolder(folderUuid, document, error)) << error;
    }
    change(trashed, nullptr);
    // The list of a folder does show its design document, unlike the counts below. The trashed
    // document is missing although its filing was not undone.
    EXPECT_EQ(Uuids(kb->documentsInFolder(folderUuid)), (std::vector<std::string>{filed, design}));
    // The counts leave out the design document as well as the trashed one, and an empty folder.
    std::string emptyFolder;
    // A folder without countable documents has no entry in the map, so callers must take a missing
    // folder as zero.
    ASSERT_TRUE(kb->createFolder("Leer", "", emptyFolder, error)) << error;
    std::string readFolder;
    ASSERT_TRUE(kb->createFolder("Gelesen", "", readFolder, error)) << error;
    const std::string read = put(MakeDoc("Gelesen"));
    // "Abgelegt" is now in two folders and counts in both of them.
    for (const std::string& document : {read, filed}) {
        ASSERT_TRUE(kb->addToFolder(readFolder, document, error)) << error;
    }
    ASSERT_TRUE(kb->setRead({read}, true, error)) << error;
    const std::map<std::string, KbListCounts> counts = kb->countDocumentsInFolders();
    // Three folders exist, but the empty one has no entry.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts.count(emptyFolder), 0u);
    ASSERT_EQ(counts.count(folderUuid), 1u);
    EXPECT_EQ(counts.at(folderUuid).total, 1);
    EXPECT_EQ(counts.at(folderUuid).unread, 1);
    ASSERT_EQ(counts.count(readFolder), 1u);
    EXPECT_EQ(counts.at(readFolder).total, 2);
    // "Gelesen" is read and "Abgelegt" is not, which leaves one of two.
    EXPECT_EQ(counts.at(readFolder).unread, 1);

    const std::string target = put(MakeDoc("Ziel"));
    KbdDocument here = MakeDoc("Verweist hierher");
    AddDocumentLink(here, kb->databaseUuid(), target);
    const std::string linking = put(here);
    KbdDocument there = MakeDoc("Verweist in andere Datenbank");
    // The same document UUID under another base's UUID is a different target. A lookup by document
    // alone would wrongly return this one as well.
    AddDocumentLink(there, Uuid::random().toString(), target);
    put(there);
    EXPECT_EQ(Uuids(kb->documentsLinkingTo(target)), std::vector<std::string>{linking});

    KbdDocument crime = MakeDoc("Krimi");
    crime.tags = {{"Bücher", "Krimi"}};
    const std::string tagged = put(crime);
    KbdDocument books = MakeDoc("Bücher");
    // Has the parent path "Bücher" but not "Bücher / Krimi". The lookup compares whole paths, so
    // this document is not found under the longer one.
    books.tags = {{"Bücher"}, {"Arbeit"}};
    put(books);
    EXPECT_EQ(Uuids(kb->documentsWithTag({"Bücher", "Krimi"})), std::vector<std::string>{tagged});
    // Ordered by the JSON text, where "," sorts before "]".
    EXPECT_EQ(kb->tagPaths(), (std::vector<std::vector<std::string>>{{"Arbeit"}, {"Bücher", "Krimi"}, {"Bücher"}}));
}

// Long lists are completed by reading whole tables, short ones row by row: both give the same rows.
TEST_F(ListsTest, LongAndShortListsAgree)
{
    std::string small;
    std::string error;
    // Four bytes, which the rows that carry this resource must show on top of their body.
    ASSERT_TRUE(kb->putBlob("Bild", small, error)) << error;
    std::vector<std::string> documents;
    // One transaction for the 1100 documents. The revisions are stored as records, which leaves
    // author, signer and time open to choice row by row; the differing divisors below mix the
    // special cases with each other.
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        for (int i = 0; i < 1100; ++i) {
            // Seven different titles for 1100 documents, so most neighbours in the list are
            // ordered by UUID alone.
            KbdDocument doc = MakeDoc("Dokument " + std::to_string(i % 7), "Text " + std::to_string(i));
            // Every document gets exactly one of three groups, so the three short lists further
            // down together cover the long one.
            doc.tags = {{"Gruppe", std::to_string(i % 3)}};
            if (i % 5 == 0) {
                doc.tags.push_back({"Fünf"});
            }
            if (i % 11 == 0) {
                doc.setField("$ArchivedAuthor", "text", {"Otto"});
                doc.setField("$ArchivedChanged", "datetime", {"2001-01-01T00:00:00.000Z"});
            }
            KbRecord rec;
            rec.kind = "rev";
            rec.uuid = Uuid::random().toString();
            rec.fields = {{"document_uuid", Uuid::random().toString()},
                          {"author", i % 2 ? "Erika" : "Fremd"},
                          {"replica_uuid", kb->replicaUuid()},
                          {"created_at", nextTime()},
                          {"deleted", "0"},
                          {"body", WriteKbdDocument(doc)}};
            // Without author_id the revision has no known signer. Such rows must come out the same
            // whether they are completed one by one or from whole tables.
            if (i % 13 != 0) {
                rec.fields["author_id"] = owner.id;
            }
            KnowledgeBaseTestAccess::storeRecord(*kb, rec);
            if (i % 4 == 0) {
                KnowledgeBaseTestAccess::exec(*kb, "INSERT INTO revision_resources VALUES ('" + rec.uuid + "', '" +
                                                       small + "')");
            }
            // Storing the record alone does not bring the derived rows up to date; the lists read
            // those, so each document is indexed right after its revision.
            KnowledgeBaseTestAccess::reindexDocument(*kb, rec.fields["document_uuid"]);
            documents.push_back(rec.fields["document_uuid"]);
        }
    });
    ASSERT_TRUE(kb->setRead({documents[0], documents[1], documents[2]}, true, error)) << error;
    ASSERT_TRUE(kb->setFavorite(documents[3], true, error)) << error;
    // A favourite no longer, and a read mark of another revision than the current one.
    ASSERT_TRUE(kb->setFavorite(documents[6], true, error)) << error;
    ASSERT_TRUE(kb->setFavorite(documents[6], false, error)) << error;
    // The mark exists but names a revision this document does not have, so the document must still
    // count as unread. Checking merely that a mark is there would show it as read.
    KnowledgeBaseTestAccess::exec(*kb, "INSERT INTO read_marks VALUES ('" + documents[6] + "', '" +
                                           Uuid::random().toString() + "')");

    const std::vector<KbDocumentInfo> all = kb->listDocuments(kKbListAll);
    ASSERT_EQ(all.size(), documents.size());
    // Points into the list above, so that list has to stay unchanged for as long as the map is
    // used.
    std::map<std::string, const KbDocumentInfo*> byUuid;
    for (const KbDocumentInfo& row : all) {
        byUuid[row.document_uuid] = &row;
    }
    std::size_t compared = 0;
    for (const char* group : {"0", "1", "2"}) {
        const std::vector<KbDocumentInfo> part = kb->documentsWithTag({"Gruppe", group});
        // Makes sure that the short way is really taken: each group has about 367 of the 1100
        // documents. With a group as long as the full list the comparison would prove nothing.
        ASSERT_LT(part.size(), 1000u);
        for (const KbDocumentInfo& row : part) {
            const KbDocumentInfo& same = *byUuid.at(row.document_uuid);
            SCOPED_TRACE(row.document_uuid);
            EXPECT_EQ(std::tie(row.revision_uuid, row.title, row.author, row.changed_at, row.tags, row.size),
                      std::tie(same.revision_uuid, same.title, same.author, same.changed_at, same.tags, same.size));
            EXPECT_EQ(std::vector<bool>({row.deleted, row.conflict, row.favorite, row.unread, row.encrypted}),
                      std::vector<bool>({same.deleted, same.conflict, same.favorite, same.unread, same.encrypted}));
            ++compared;
        }
    }
    // Each document was met once over the three groups, so no row escaped the comparison.
    EXPECT_EQ(compared, documents.size());
    // The long list is sorted like the short ones and shows what the rows hold.
    EXPECT_EQ(all.front().title, "Dokument 0");
    // Number 0 is divisible by 11, so the archive fields apply and hide the written name "Fremd".
    EXPECT_EQ(byUuid.at(documents[0])->author, "Otto");
    EXPECT_EQ(byUuid.at(documents[1])->author, "Erika");
    // An even number gives the foreign name, and 2 is not divisible by 13, so the signer is known
    // and is named beside it.
    EXPECT_EQ(byUuid.at(documents[2])->author, "Fremd (signiert von Erika)");
    EXPECT_FALSE(byUuid.at(documents[0])->unread);
    // The state of a favourite and that of a read document are independent: marking number 3 as a
    // favourite did not mark it read.
    EXPECT_TRUE(byUuid.at(documents[3])->favorite && byUuid.at(documents[3])->unread);
    EXPECT_TRUE(!byUuid.at(documents[6])->favorite && byUuid.at(documents[6])->unread);
    EXPECT_EQ(byUuid.at(documents[5])->tags, (std::vector<std::vector<std::string>>{{"Gruppe", "2"}, {"Fünf"}}));
    // Rows with the same tags share one list of them.
    EXPECT_EQ(byUuid.at(documents[5])->tags.identity(), byUuid.at(documents[20])->tags.identity());
    // Number 2 is in the same group but lacks the extra tag, so it must not share their list.
    EXPECT_NE(byUuid.at(documents[5])->tags.identity(), byUuid.at(documents[2])->tags.identity());
    // Number 4 is one of those with the resource, which adds the four bytes of "Bild" to its body.
    EXPECT_EQ(
        byUuid.at(documents[4])->size,
        count("SELECT LENGTH(CAST(body AS BLOB)) + 4 FROM revisions WHERE document_uuid = '" + documents[4] + "'"));

    // A search that hits every document gives the same rows as the list.
    const std::vector<KbDocumentInfo> hits = kb->searchDocuments("Text");
    // Each body starts with "Text", so the search is as long as the full list. The rows are then
    // compared place by place, which requires the same order too.
    ASSERT_EQ(hits.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].document_uuid);
        EXPECT_EQ(std::tie(hits[i].document_uuid, hits[i].author, hits[i].size, hits[i].tags, hits[i].unread),
                  std::tie(all[i].document_uuid, all[i].author, all[i].size, all[i].tags, all[i].unread));
    }

    // Inside a transaction the long list is read on the connection that writes, with the same rows.
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        const std::vector<KbDocumentInfo> inside = kb->listDocuments(kKbListAll);
        ASSERT_EQ(inside.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(all[i].document_uuid);
            EXPECT_EQ(std::tie(inside[i].document_uuid, inside[i].author, inside[i].size, inside[i].encrypted),
                      std::tie(all[i].document_uuid, all[i].author, all[i].size, all[i].encrypted));
        }
    });

    // Read by scans, a damaged tag row costs that tag alone.
    const std::vector<std::vector<std::string>> tagsBefore = byUuid.at(documents[7])->tags;
    // Written over another connection, since the text is no valid tag path. The document keeps its
    // real tag rows beside this one.
    RawDb(path).exec("INSERT INTO document_tags VALUES ('" + documents[7] + "', 'kein json')");
    const std::vector<KbDocumentInfo> again = kb->listDocuments(kKbListAll);
    ASSERT_EQ(again.size(), documents.size());
    for (const KbDocumentInfo& row : again) {
        if (row.document_uuid == documents[7]) {
            EXPECT_EQ(row.tags, tagsBefore);
        }
    }
}

// The token of the list of all documents stays while nothing is committed to the file, whoever
// commits, and is never given where it cannot be told.
TEST_F(ListsTest, TheListTokenMovesWithEveryCommit)
{
    const std::string document = put(MakeDoc("Notiz"));
    ASSERT_EQ(kb->listDocuments(kKbListAll).size(), 1u);
    // The state of the file that the last list of all documents showed. It is compared with the
    // current token to tell whether that list is still good.
    const std::int64_t listed = kb->lastAllListToken();
    // -1 stands for "cannot be told" and must not be taken as a token that two lists share.
    ASSERT_NE(listed, -1);
    EXPECT_EQ(kb->listToken(), listed);
    // Reading another list commits nothing, so it must not move the token.
    EXPECT_EQ(kb->listDocuments(kKbListTrash).size(), 0u);
    EXPECT_EQ(kb->listToken(), listed);

    std::string error;
    // Even a change that touches no revision moves the token, because the favourite is a column of
    // the list.
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    const std::int64_t afterOwnCommit = kb->listToken();
    EXPECT_NE(afterOwnCommit, listed);
    // Comes from outside the object, so the token cannot rest on a count of the object's own
    // writes alone.
    RawDb(path).exec("UPDATE documents SET title = 'Anders'");
    const std::int64_t afterOtherCommit = kb->listToken();
    EXPECT_NE(afterOtherCommit, afterOwnCommit);
    EXPECT_NE(afterOtherCommit, listed);
    ASSERT_EQ(kb->listDocuments(kKbListAll).at(0).title, "Anders");
    // Once the list is read again, its token and the current one agree.
    EXPECT_EQ(kb->lastAllListToken(), kb->listToken());

    // Another base on the same file has tokens of its own.
    std::unique_ptr<KnowledgeBase> other = KnowledgeBase::open(path, owner, error);
    ASSERT_TRUE(other) << error;
    ASSERT_EQ(other->listDocuments(kKbListAll).size(), 1u);
    EXPECT_NE(other->lastAllListToken(), -1);
    // The file is the same and has not changed in between, yet the tokens differ. They can
    // therefore be compared only within the object that gave them.
    EXPECT_NE(other->lastAllListToken(), kb->lastAllListToken());

    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        // While a transaction is open, the list may show changes that are not committed and may
        // yet be rolled back, so no token can name that state.
        EXPECT_EQ(kb->listToken(), -1);
        ASSERT_EQ(kb->listDocuments(kKbListAll).size(), 1u);
        // The list itself still works, but it replaces the earlier token by -1, so nothing later
        // is matched against it.
        EXPECT_EQ(kb->lastAllListToken(), -1);
    });
}

// Every column of every row, in list order.
std::vector<std::string> Columns(const std::vector<KbDocumentInfo>& list)
{
    std::vector<std::string> columns;
    for (const KbDocumentInfo& row : list) {
        // Ends a name with a slash and a path with a semicolon, so a path of two names and two
        // paths of one name give different texts.
        std::string tags;
        for (const std::vector<std::string>& path : row.tags) {
            for (const std::string& name : path) {
                tags += name + "/";
            }
            tags += ";";
        }
        columns.push_back(row.document_uuid + "|" + row.revision_uuid + "|" + row.title + "|" + row.author + "|" +
                          row.changed_at + "|" + std::to_string(row.size) + "|" + tags + "|" +
                          std::to_string(row.deleted) + std::to_string(row.conflict) + std::to_string(row.favorite) +
                          std::to_string(row.unread) + std::to_string(row.encrypted));
    }
    return columns;
}

// A design element stored by this connection with nothing else committed leaves the list of all
// documents standing: its token is carried over the commit. A commit of a document the list shows, a
// commit of several changes at once, or a commit by another connection before, during or after the
// write is never hidden behind the carried token.
TEST_F(ListsTest, AListOfAllIsCarriedOnlyOverADesignElementStoredAlone)
{
    const std::string note = put(MakeDoc("Notiz"));
    std::string error;
    // Links, a filing, the trash and a conflict for the counts beside the list.
    KbdDocument linking = MakeDoc("Verweist");
    // Gives the counts of documents without links and in no folder something to leave out, so that
    // a carried list is checked against more than empty sets.
    AddDocumentLink(linking, kb->databaseUuid(), note);
    const std::string linker = put(linking);
    std::string folderId;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folderId, error)) << error;
    ASSERT_TRUE(kb->addToFolder(folderId, linker, error)) << error;
    putConflict("Zwist", false);
    putConflict("Weg", true);
    const auto view = [](const std::string& title) {
        KbdDocument doc = MakeDoc(title);
        doc.setField("$Design", "text", {"view"});
        return doc;
    };
    // Goes through the public call for creating documents, and the saves below through the one for
    // saving, because the token is carried as part of such a write.
    const auto create = [&](const KbdDocument& doc) {
        std::string created;
        EXPECT_TRUE(kb->createDocument(doc, created, error)) << error;
        return created;
    };
    const auto save = [&](const std::string& document, const KbdDocument& doc) {
        std::string revision;
        // Saves on top of the current revision, looked up at the time of the call, so the save
        // makes no conflict.
        EXPECT_TRUE(kb->saveDocument(current(document), doc, revision, error)) << error;
    };
    std::string blob;
    ASSERT_TRUE(kb->putBlob("Bild", blob, error)) << error;
    KbdDocument viewWithImage = view("Mit Bild");
    RtBlock image;
    image.type = RtBlock::kImage;
    image.blob = blob;
    viewWithImage.body.blocks.push_back(image);
    // Makes sure the view really refers to the image; otherwise the case with the image would be
    // the same as that of a plain new view.
    ASSERT_EQ(viewWithImage.referencedBlobs().size(), 1u);
    KbdDocument viewWithLink = view("Mit Verweis");
    AddDocumentLink(viewWithLink, kb->databaseUuid(), put(MakeDoc("Unverknüpft")));

    // When the other connection commits: between the list and the write, while the write is held
    // up at carrying the token, or after the write has returned.
    enum class Other
    {
        None,
        Before,
        Within,
        After
    };
    struct Case
    {
        const char* name;
        std::function<void()> write;
        Other other;
        // Whether the list held from before the write may still be taken as current afterwards.
        bool carried;
    };
    // Set up before the loop, so their creation is already part of the list each case starts from
    // and only the change under test lies between list and check.
    const std::string savedView = create(view("Ansicht"));
    const std::string trashedView = create(view("Alt"));
    const std::string becomesNote = create(view("Wird Notiz"));
    const std::string becomesView = put(MakeDoc("Wird Ansicht"));
    // The token is carried for a view that is created, saved or trashed on its own. It is not when
    // a document enters or leaves the list of all, as when a view becomes a note or a note a view,
    // nor for a view that brings an image or a link along.
    const std::vector<Case> cases = {
        {"neue Ansicht", [&] { create(view("Neu")); }, Other::None, true},
        {"Ansicht gespeichert", [&] { save(savedView, view("Ansicht 2")); }, Other::None, true},
        {"Ansicht in den Papierkorb", [&] { EXPECT_TRUE(kb->moveToTrash(current(trashedView), error)) << error; },
         Other::None, true},
        {"neues Dokument", [&] { create(MakeDoc("Neu")); }, Other::None, false},
        {"Ansicht wird Dokument", [&] { save(becomesNote, MakeDoc("Wird Notiz")); }, Other::None, false},
        {"Dokument wird Ansicht", [&] { save(becomesView, view("Wird Ansicht")); }, Other::None, false},
        {"Ansicht mit Bild", [&] { create(viewWithImage); }, Other::None, false},
        {"Ansicht mit Verweis", [&] { create(viewWithLink); }, Other::None, false},
        {"Ansicht und Favorit zusammen",
         [&] {
             // Both changes go into one commit. The view alone would let the token be carried, but
             // the favourite changes a row the list shows.
             EXPECT_TRUE(kb->writeTogether(
                 [&] {
                     create(view("Zusammen"));
                     kb->setFavorite(note, true, error);
                 },
                 error))
                 << error;
         },
         Other::None, false},
        {"anderes Programm davor", [&] { create(view("Davor")); }, Other::Before, false},
        {"anderes Programm dabei", [&] { create(view("Dabei")); }, Other::Within, false},
        {"anderes Programm danach", [&] { create(view("Danach")); }, Other::After, false},
    };
    TestHooks& hooks = ActiveTestHooks();
    // Gives each of the other program's writes a new title, so every one of them really changes a
    // row of the list.
    int renamed = 0;
    const auto otherProgramWrites = [&] {
        RawDb(path).exec("UPDATE documents SET title = 'Notiz " + std::to_string(++renamed) +
                         "' WHERE document_uuid = '" + note + "'");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so a list that an earlier case made stale has no influence on
        // this one.
        const std::vector<KbDocumentInfo> heldRows = kb->listDocuments(kKbListAll);
        const std::vector<std::string> held = Columns(heldRows);
        const std::int64_t heldToken = kb->lastAllListToken();
        ASSERT_NE(heldToken, -1);
        // The counts can be taken from these rows as long as they are current. That has to hold
        // before the write, or the check after it would say nothing.
        ASSERT_TRUE(kb->countNavigationBeside(heldRows, heldToken).read);
        if (c.other == Other::Before) {
            otherProgramWrites();
        }
        std::thread within;
        if (c.other == Other::Within) {
            // The delay is set before the write starts. The thread waits until the counter shows
            // the write being held up, commits in between and then sets the delay back to 0 for
            // the cases that follow.
            hooks.allListCarryDelayMs = 10000;
            within = std::thread([&] {
                while (hooks.allListCarriesDelayed == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                otherProgramWrites();
                hooks.allListCarryDelayMs = 0;
            });
        }
        c.write();
        if (within.joinable()) {
            within.join();
            // Shows that the write did come to the point of carrying its token, and that the
            // foreign commit therefore fell into the gap.
            EXPECT_EQ(hooks.allListCarriesDelayed, 1);
            hooks.allListCarriesDelayed = 0;
        }
        if (c.other == Other::After) {
            otherProgramWrites();
        }
        // The token first held is followed through the carries made since. If the result is the
        // file's current token, the held rows count as current; a foreign commit leaves the two
        // different.
        const bool carried = kb->listToken() == kb->carriedAllListToken(heldToken);
        EXPECT_EQ(carried, c.carried);
        if (carried) {
            // A carried token claims that the old rows still hold. The counts built on them are
            // compared with a full pass over the file, including the design list and the trash,
            // which the write itself may have changed.
            const KbNavigationCounts beside = kb->countNavigationBeside(heldRows, heldToken);
            const KbNavigationCounts pass = kb->countNavigation(false);
            ASSERT_TRUE(beside.read);
            // Relies on the kinds being consecutive numbers from the list of all documents to the
            // design list.
            for (int kind = kKbListAll; kind <= kKbListDesign; ++kind) {
                SCOPED_TRACE(kind);
                EXPECT_EQ(std::tie(beside.kinds[kind].total, beside.kinds[kind].unread),
                          std::tie(pass.kinds[kind].total, pass.kinds[kind].unread));
            }
            EXPECT_EQ(beside.folders.size(), pass.folders.size());
            EXPECT_EQ(kb->countDocuments(kKbListAll).total, static_cast<int>(held.size()));
            // The strictest check: a fresh list must equal the held one in every column and in
            // order.
            EXPECT_EQ(Columns(kb->listDocuments(kKbListAll)), held);
        }
    }

    // Carried twice, the token first given still names the list, for the lists taken from it too.
    ASSERT_FALSE(kb->listDocuments(kKbListAll).empty());
    const std::int64_t first = kb->lastAllListToken();
    create(view("Eins"));
    create(view("Zwei"));
    EXPECT_NE(kb->lastAllListToken(), first);
    // Two commits lie between the first token and now, so the carries have to be followed as a
    // chain and not just one step back.
    EXPECT_EQ(kb->carriedAllListToken(first), kb->listToken());
    std::vector<std::string> leftOut;
    EXPECT_TRUE(kb->leftOutOfAllAt(kKbListInNoFolder, first, leftOut));
    otherProgramWrites();
    // The other program's commit ends the chain. The call must then refuse instead of answering
    // from a list that is out of date.
    EXPECT_FALSE(kb->leftOutOfAllAt(kKbListInNoFolder, first, leftOut));

    // A first write under a new name of the signer publishes it, which the authors shown follow.
    kb.reset();
    Identity renamedOwner = owner;
    renamedOwner.name = "Erika Neu";
    kb = OpenKb(path, renamedOwner);
    ASSERT_FALSE(kb->listDocuments(kKbListAll).empty());
    const std::int64_t beforeRename = kb->lastAllListToken();
    // The same kind of write that is carried above is not carried here: it also publishes the new
    // name, and with it the authors of older rows change.
    create(view("Umbenannt"));
    EXPECT_NE(kb->listToken(), kb->carriedAllListToken(beforeRename));
}

TEST_F(ListsTest, WholeListsOnASecondConnectionShowWhatThisOneShows)
{
    const Identity erika = MakeIdentity("Erika", true);
    const Identity bert = MakeIdentity("Bert", true);
    // The base the fixture made is replaced. The path has to be set along with it, because helpers
    // that open the file directly go by it.
    path = folder.path("geheim.kb");
    kb = CreateKb(path, erika);
    KbdDocument archived = MakeDoc("Archiviert", "alt");
    archived.setField("$ArchivedAuthor", "text", {"Otto"});
    archived.setField("$ArchivedChanged", "datetime", {"2001-01-01T00:00:00.000Z"});
    archived.tags = {{"Alt", "Kopie"}};
    put(archived);
    const std::string mine = put(MakeDoc("Eigenes", "neu"));
    const std::string foreign = put(MakeDoc("Fremder Name"));
    std::string blob;
    std::string error;
    ASSERT_TRUE(kb->putBlob("Bild", blob, error)) << error;
    ASSERT_TRUE(kb->setFavorite(mine, true, error)) << error;
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        // Damage, a resource and a foreign name are put in on purpose, so the comparison covers
        // the columns that take more than one table to complete.
        KnowledgeBaseTestAccess::exec(*kb, "INSERT INTO revision_resources VALUES ('" + current(mine) + "', '" + blob +
                                               "'); INSERT INTO document_tags VALUES ('" + mine +
                                               "', 'kein json'); UPDATE revisions SET author = 'Unbekannt' "
                                               "WHERE document_uuid = '" +
                                               foreign + "'");
        KnowledgeBaseTestAccess::reindexDocument(*kb, foreign);
    });
    // The state all later steps are measured against: encrypting, changing the key and decrypting
    // must not alter a single column.
    const std::vector<std::string> shown = Columns(kb->listDocuments(kKbListAll));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(kb->countDocuments(kKbListFavorites).total, 1);

    // Encrypting the file and giving it another ID's key need it to themselves; the lists follow.
    ASSERT_TRUE(kb->setEncrypted(true, error)) << error;
    EXPECT_EQ(Columns(kb->listDocuments(kKbListAll)), shown);
    // Inside a transaction a list is read on the connection that writes, so it shows what is not yet
    // committed, and the same rows as the second connection otherwise.
    try {
        KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
            EXPECT_EQ(Columns(kb->listDocuments(kKbListAll)), shown);
            // Not committed yet. A list read over another connection would still find the
            // favourite here.
            KnowledgeBaseTestAccess::exec(*kb, "UPDATE local_state SET favorite = 0");
            EXPECT_EQ(kb->listDocuments(kKbListFavorites).size(), 0u);
            EXPECT_EQ(kb->countDocuments(kKbListFavorites).total, 0);
            // Leaving the transaction by an exception rolls it back, which takes the change to the
            // favourites with it.
            throw std::runtime_error("zurück");
        });
    } catch (const std::runtime_error&) {
    }
    // The favourite is back, so the list is not stuck with what it showed inside the transaction.
    EXPECT_EQ(kb->listDocuments(kKbListFavorites).size(), 1u);
    ASSERT_TRUE(kb->rekeyToIdentity(bert, error)) << error;
    // The base now has another ID's key, but the rows, their authors included, stay the same.
    EXPECT_EQ(Columns(kb->listDocuments(kKbListAll)), shown);
    EXPECT_EQ(kb->countDocuments(kKbListFavorites).total, 1);

    ASSERT_TRUE(kb->setEncrypted(false, error)) << error;
    EXPECT_EQ(Columns(kb->listDocuments(kKbListAll)), shown);
}

// A long list reads the columns of its revisions on a connection of its own beside the list: when
// another program commits between the two, the list still shows the file as it was when it began.
TEST_F(ListsTest, ALongListShowsOneStateOfTheFileWhenACommitComesWhileItIsRead)
{
    // More than a thousand documents, so that the list is long enough to be completed over the
    // second connection.
    for (int i = 0; i < 1100; ++i) {
        put(MakeDoc("Notiz " + std::to_string(i), "Text " + std::to_string(i)));
    }
    const std::vector<std::string> before = Columns(kb->listDocuments(kKbListAll));
    ASSERT_EQ(before.size(), 1100u);

    TestHooks& hooks = ActiveTestHooks();
    // Holds up the reading of the revisions, which opens a gap between the two connections for the
    // commit below.
    hooks.listCompanionDelayMs = 10000;
    std::vector<KbDocumentInfo> during;
    std::thread lister([&] { during = kb->listDocuments(kKbListAll); });
    // Waits until the list has got as far as the delay. Committing earlier could change the file
    // before the list began, and then the new values would be right.
    while (hooks.listCompanionsDelayed == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every column the revisions give changes: the size, the signer and the sealing.
    RawDb(path).exec("UPDATE revisions SET body = '', author_id = NULL, encryption = 'x'");
    hooks.listCompanionDelayMs = 0;
    // The rows may be looked at only after the thread has ended, since it writes them.
    lister.join();
    hooks.listCompanionsDelayed = 0;
    EXPECT_EQ(Columns(during), before);

    const std::vector<KbDocumentInfo> after = kb->listDocuments(kKbListAll);
    // The counterpart: the commit did take effect and the next list shows it, so the old values
    // above came from the state being held and not from a lost write.
    ASSERT_EQ(after.size(), 1100u);
    EXPECT_TRUE(after.front().encrypted);
    // The body is now empty and these documents have no resources, so nothing is left to count.
    EXPECT_EQ(after.front().size, 0);
}

TEST_F(ListsTest, DamagedTagRowsCostOnlyTheirTagAndAreReportedOnce)
{
    std::vector<std::string> reports;
    // The reports are collected in a local vector that the function refers to, so it has to be
    // taken out again before the test ends.
    SetDamagedRowReport([&](const std::string& message) { reports.push_back(message); });
    KbdDocument doc = MakeDoc("Etwas", "Inhalt");
    doc.tags = {{"Arbeit"}};
    put(doc);
    KbdDocument damaged = MakeDoc("Kaputt", "Inhalt");
    damaged.tags = {{"Zeile"}};
    const std::string broken = put(damaged);
    // Text that is no JSON, JSON that is no path, a path of no names, a blob, a huge text and a path
    // nested a million deep.
    RawDb(path).exec("INSERT INTO document_tags VALUES ('" + broken + "', 'kein json'), ('" + broken + "', '5'), ('" +
                     broken + "', '[1, {}]'), ('" + broken + "', x'ff00fe'), ('" + broken +
                     "', '[' || printf('%.*c', 1000000, 'x')), ('" + broken +
                     "', printf('%.*c', 1000000, '[') || printf('%.*c', 1000000, ']'))");
    // The second round meets the same damaged rows and must show the same lists without adding a
    // report.
    for (int round = 0; round < 2; ++round) {
        const std::vector<KbDocumentInfo> all = kb->listDocuments(kKbListAll);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].title, "Etwas");
        // The array of a number and an object still gives a path, with both written out as text.
        // The other five damaged rows add no tag, and the valid one stays.
        EXPECT_EQ(all[1].tags, (std::vector<std::vector<std::string>>{{"Zeile"}, {"1", "{}"}}));
        EXPECT_EQ(kb->searchDocuments("inhalt").size(), 2u);
        EXPECT_EQ(kb->documentsWithTag({"Zeile"}).size(), 1u);
        // Stricter than the row of the document: the path made of a number and an object is left
        // out here.
        EXPECT_EQ(kb->tagPaths(), (std::vector<std::vector<std::string>>{{"Arbeit"}, {"Zeile"}}));
    }
    // Each damaged text once, in a short form, however often the lists met it.
    ASSERT_EQ(reports.size(), 6u);
    for (const std::string& report : reports) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(report.rfind("Beschädigte Tag-Zeile übergangen: ", 0), 0u) << report;
        // Two of the damaged texts are more than a million characters long, so a report cannot
        // quote them in full.
        EXPECT_LT(report.size(), 200u);
    }
    SetDamagedRowReport({});
}

TEST_F(ListsTest, FailingQueriesGiveEmptyLists)
{
    KbdDocument doc = MakeDoc("Etwas", "Inhalt");
    doc.tags = {{"Arbeit"}};
    put(doc);
    // Whether a row is unread is read from this table, so the queries for lists and counts fail
    // once it is gone, while the documents themselves are untouched.
    RawDb(path).exec("DROP TABLE read_marks");
    EXPECT_TRUE(kb->listDocuments(kKbListAll).empty());
    // A failed count gives zero, just as an empty list does; the caller cannot tell the two apart
    // by the number.
    EXPECT_EQ(kb->countDocuments(kKbListAll).total, 0);
    EXPECT_TRUE(kb->documentsWithTag({"Arbeit"}).empty());
}

} // namespace
