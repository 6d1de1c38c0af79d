// The derived rows of a document (heads, list row, tags, links, field values, full-text row), the
// reads of the revision graph and the one-time rebuild of the full-text index.

#include <algorithm>

#include "DerivedFixture.h"

namespace {

using IndexTest = DerivedFixture;

TEST_F(IndexTest, LiveDocumentGetsEveryDerivedRow)
{
    const std::string target = Uuid::random().toString();
    KbdDocument doc = MakeDoc("Bericht", "Erster Absatz");
    doc.tags = {{"Bücher", "Krimi"}, {"Arbeit"}, {"Bücher", "Krimi"}};
    AddDocumentLink(doc, kb->databaseUuid(), target);
    AddDocumentLink(doc, kb->databaseUuid(), target);
    doc.setField("Anzahl", "number", {3});
    doc.setField("Erledigt", "bool", {true});
    doc.setField("Namen", "text", {"Anna", "Bernd"});
    const std::string document = put(doc, "2024-03-01T09:00:00.000Z");
    const std::string revision = current(document);

    EXPECT_EQ(rows("SELECT revision_uuid, title, author, changed_at, deleted, conflict FROM documents"),
              std::vector<std::string>{revision + "|Bericht|Erika|2024-03-01T09:00:00.000Z|0|0"});
    EXPECT_EQ(rows("SELECT revision_uuid FROM heads"), std::vector<std::string>{revision});
    // A repeated tag gives one row; tags keep their order and non-ASCII names stay UTF-8.
    EXPECT_EQ(rows("SELECT path FROM document_tags ORDER BY rowid"),
              (std::vector<std::string>{R"(["Bücher","Krimi"])", R"(["Arbeit"])"}));
    // Links keep duplicates.
    EXPECT_EQ(rows("SELECT target_database, target_document FROM links"),
              (std::vector<std::string>{kb->databaseUuid() + "|" + target, kb->databaseUuid() + "|" + target}));
    EXPECT_EQ(rows("SELECT name, name_key, position, type, quote(text_value), quote(number_value) FROM field_values "
                   "ORDER BY rowid"),
              (std::vector<std::string>{"Anzahl|anzahl|0|number|NULL|3.0", "Erledigt|erledigt|0|bool|'ja'|NULL",
                                        "Namen|namen|0|text|'Anna'|NULL", "Namen|namen|1|text|'Bernd'|NULL"}));
    EXPECT_EQ(rows("SELECT document_uuid, title, text FROM search_index"),
              std::vector<std::string>{document + "|Bericht|" + SearchText(doc)});
}

TEST_F(IndexTest, SearchTextHoldsBodyTagsAndFields)
{
    KbdDocument doc = MakeDoc("Titel", "Text");
    doc.tags = {{"A", "B"}, {}};
    doc.setField("Feld", "number", {3, 0.5});
    doc.setField("Ja", "bool", {true});
    EXPECT_EQ(SearchText(doc), doc.plainText() + "\nA B\n\nFeld 3 0.5\nJa ja");
}

TEST_F(IndexTest, TombstoneKeepsOnlyHeadAndListRow)
{
    KbdDocument doc = MakeDoc("Alt", "Inhalt");
    doc.tags = {{"Weg"}};
    doc.setField("Zahl", "number", {1});
    const std::string document = put(doc);
    const std::string tombstone = change(document, nullptr);

    EXPECT_EQ(rows("SELECT revision_uuid, title, deleted, conflict FROM documents"),
              std::vector<std::string>{tombstone + "|Alt|1|0"});
    EXPECT_EQ(rows("SELECT changed_at FROM documents"),
              rows("SELECT created_at FROM revisions WHERE revision_uuid = '" + tombstone + "'"));
    for (const char* table : {"document_tags", "links", "field_values", "search_index"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
}

TEST_F(IndexTest, TwoHeadsMakeAConflictAndTheLaterOneIsCurrent)
{
    const std::string document = put(MakeDoc("Basis"));
    const std::string base = current(document);
    const std::string later =
        putRevision(document, {base}, WriteKbdDocument(MakeDoc("Später")), "2024-05-02T00:00:00.000Z");
    putRevision(document, {base}, WriteKbdDocument(MakeDoc("Früher")), "2024-05-01T00:00:00.000Z");
    EXPECT_EQ(rows("SELECT revision_uuid, title, conflict FROM documents"),
              std::vector<std::string>{later + "|Später|1"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM heads"), 2);

    // With equal times the greater revision UUID is current.
    const std::string other = put(MakeDoc("Basis"));
    const std::string otherBase = current(other);
    const std::string a = putRevision(other, {otherBase}, WriteKbdDocument(MakeDoc("A")), "2024-06-01T00:00:00.000Z");
    const std::string b = putRevision(other, {otherBase}, WriteKbdDocument(MakeDoc("B")), "2024-06-01T00:00:00.000Z");
    EXPECT_EQ(current(other), std::max(a, b));
    EXPECT_EQ(kb->heads(other), (std::vector<std::string>{std::max(a, b), std::min(a, b)}));
}

TEST_F(IndexTest, PurgedLeafIsNoHeadAndLeavesNoRows)
{
    const std::string document = put(MakeDoc("Erst"));
    const KbdDocument next = MakeDoc("Dann");
    const std::string leaf = change(document, &next);
    RawDb(path).exec("UPDATE revisions SET body = NULL WHERE revision_uuid = '" + leaf + "'");
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::reindexDocument(*kb, document); });
    EXPECT_TRUE(kb->heads(document).empty());
    for (const char* table : {"heads", "documents", "search_index"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
}

TEST_F(IndexTest, UnparsableBodyGivesAnEmptyContentDocument)
{
    const std::string document = Uuid::random().toString();
    putRevision(document, {}, std::string("{kein json"));
    EXPECT_EQ(rows("SELECT title, deleted FROM documents"), std::vector<std::string>{"|0"});
    EXPECT_EQ(rows("SELECT title, text FROM search_index"), std::vector<std::string>{"|"});
}

// The full-text row is found again by the document's row, so saving many times keeps exactly one
// entry, and the old words are gone.
TEST_F(IndexTest, ReindexReplacesTheSearchEntry)
{
    const std::string document = put(MakeDoc("Eins", "Apfelbaum"));
    const std::string neighbour = put(MakeDoc("Zwei", "Apfelbaum"));
    KbdDocument changed = MakeDoc("Eins", "Birnbaum");
    change(document, &changed);
    change(document, &changed);
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::reindexDocument(*kb, document); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index WHERE document_uuid = '" + document + "'"), 1);
    EXPECT_EQ(Uuids(kb->searchDocuments("apfel")), std::vector<std::string>{neighbour});
    EXPECT_EQ(Uuids(kb->searchDocuments("birn")), std::vector<std::string>{document});
    // Trashed, the document leaves the index; restored, it comes back once.
    change(document, nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index"), 1);
    change(document, &changed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index"), 2);
}

// Compacting a file may renumber the rows the entries are kept under; entries are still found, and
// no document's entry is overwritten by another's.
TEST_F(IndexTest, SearchEntriesSurviveRenumberedRows)
{
    const std::string a = put(MakeDoc("A", "Ahorn"));
    const std::string b = put(MakeDoc("B", "Buche"));
    const std::string c = put(MakeDoc("C", "Kastanie"));
    // Entries at 1, 2, 3; the rows move to A 5, B 1, C 2, so A's next row lands on C's entry.
    RawDb(path).exec("UPDATE documents SET rowid = 5 WHERE document_uuid = '" + a +
                     "'; UPDATE documents SET rowid = 1 WHERE document_uuid = '" + b +
                     "'; UPDATE documents SET rowid = 2 WHERE document_uuid = '" + c + "'");

    const KbdDocument newA = MakeDoc("A", "Akazie");
    change(a, &newA);
    EXPECT_EQ(Uuids(kb->searchDocuments("kastanie")), std::vector<std::string>{c});
    const KbdDocument newB = MakeDoc("B", "Birke");
    change(b, &newB);
    const KbdDocument newC = MakeDoc("C", "Kiefer");
    change(c, &newC);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index"), 3);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT document_uuid) FROM search_index"), 3);
    for (const auto& [word, document] :
         {std::pair<std::string, std::string>{"akazie", a}, {"birke", b}, {"kiefer", c}}) {
        EXPECT_EQ(Uuids(kb->searchDocuments(word)), std::vector<std::string>{document}) << word;
    }
    for (const char* gone : {"ahorn", "buche", "kastanie"}) {
        EXPECT_TRUE(kb->searchDocuments(gone).empty()) << gone;
    }
}

// A purge removes the document's rows before the rebuild; its full-text entry must still go.
TEST_F(IndexTest, DocumentWithoutRevisionsLosesItsSearchEntry)
{
    const std::string document = put(MakeDoc("Weg", "verschwindet"));
    const std::string revision = current(document);
    RawDb(path).exec("DELETE FROM heads; DELETE FROM documents; DELETE FROM revisions WHERE revision_uuid = '" +
                     revision + "'");
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::reindexDocument(*kb, document); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index"), 0);
}

TEST_F(IndexTest, SearchIndexIsRebuiltOnceWhenItsVersionIsOld)
{
    const std::string live = put(MakeDoc("Lebt", "Zitrone"));
    const std::string gone = put(MakeDoc("Weg", "Zitrone"));
    change(gone, nullptr);
    kb.reset();
    RawDb(path).exec("DELETE FROM search_index; INSERT OR REPLACE INTO local_settings VALUES ('search_index', '1')");
    kb = OpenKb(path, owner);
    EXPECT_EQ(rows("SELECT document_uuid, title FROM search_index"), std::vector<std::string>{live + "|Lebt"});
    EXPECT_EQ(rows("SELECT value FROM local_settings WHERE key = 'search_index'"), std::vector<std::string>{"2"});
    EXPECT_EQ(Uuids(kb->searchDocuments("zitr")), std::vector<std::string>{live});

    // With version 2 recorded the index is left as it is.
    kb.reset();
    RawDb(path).exec("DELETE FROM search_index");
    kb = OpenKb(path, owner);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index"), 0);
}

// A new file's index is current from the start: its first open must not read every document again,
// which after an import of many documents took as long as the import.
TEST_F(IndexTest, NewDatabaseIsNotReindexedAtItsFirstOpen)
{
    put(MakeDoc("Neu", "Quitte"));
    kb.reset();
    RawDb(path).exec("DELETE FROM search_index");
    kb = OpenKb(path, owner);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index"), 0);
}

TEST_F(IndexTest, ContentRevisionObsoleteBodiesAndCreationTime)
{
    const std::string document = put(MakeDoc("V1"), "2024-01-01T00:00:00.000Z");
    const std::string first = current(document);
    const std::string second = putRevision(document, {first}, WriteKbdDocument(MakeDoc("V2")));
    const std::string tombstone = putRevision(document, {second}, std::nullopt);

    EXPECT_EQ(KnowledgeBaseTestAccess::contentRevision(*kb, second), second);
    EXPECT_EQ(KnowledgeBaseTestAccess::contentRevision(*kb, tombstone), second);
    // The tombstone shows the second revision's content, so only the first body is obsolete.
    EXPECT_EQ(KnowledgeBaseTestAccess::obsoleteBodies(*kb, document), std::vector<std::string>{first});
    const auto all = KnowledgeBaseTestAccess::allObsoleteBodies(*kb);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, document);
    EXPECT_EQ(kb->createdAt(document), "2024-01-01T00:00:00.000Z");

    // Without any body behind it a tombstone has no content revision.
    RawDb(path).exec("UPDATE revisions SET body = NULL WHERE document_uuid = '" + document + "'");
    EXPECT_EQ(KnowledgeBaseTestAccess::contentRevision(*kb, tombstone), "");
    RawDb(path).exec("UPDATE revisions SET created_at = '' WHERE document_uuid = '" + document + "'");
    EXPECT_EQ(kb->createdAt(document), "");
}

} // namespace
