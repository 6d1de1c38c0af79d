// Deletions for good: purging trashed documents with every row they left, refusing one whose conflict
// still holds live content, emptying superseded revisions under 'prge' records (placeholders for
// unknown ones, heads kept, blobs freed unless still needed) and the one-time pruning of a file.

#include <algorithm>
#include <functional>

#include "DocumentFixture.h"
#include "core/Uuid.h"

namespace {

// The tests build documents or raw revision chains, remove content by one of several routes, and
// then count by SQL which rows, log entries and blobs remain. The routes are purging whole trashed
// documents, purging listed revisions inside a transaction, ordinary saves that empty what they
// supersede, and the one-time pruning. Whatever the route, a revision that loses its content stays
// as a row without body and signature, while heads keep theirs. The fixture's error and purged
// members take the results of the calls.
class Purge : public DocumentFixture
{
protected:
    // EXPECT and not ASSERT, because the fatal macros return without a value and so cannot be used
    // in a function that returns one.
    std::string blob(const std::string& bytes)
    {
        std::string id;
        EXPECT_TRUE(kb->putBlob(bytes, id, error)) << error;
        return id;
    }

    // Returns the document's UUID, not that of the tombstone, which becomes its current revision.
    std::string trashed(const KbdDocument& document)
    {
        const std::string uuid = create(document);
        EXPECT_TRUE(kb->moveToTrash(currentRevision(uuid), error)) << error;
        return uuid;
    }

    // Adds up the document's rows over all eight tables, so 0 would mean no trace in any of them.
    // The UUID is pasted into the SQL unescaped; pass nothing but generated IDs.
    std::int64_t rowsOf(const std::string& document)
    {
        std::int64_t rows = 0;
        for (const char* table : {"revisions", "documents", "heads", "folder_entries", "personal_marks", "search_index",
                                  "document_tags", "field_values"}) {
            rows += count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE document_uuid = '" + document + "'");
        }
        return rows;
    }

    // A chain of raw revisions (no pruning) with current derived rows.
    std::vector<std::string> chain(const std::string& document, int length)
    {
        std::vector<std::string> revisions;
        // The index becomes the last digit of the seconds, so length may be at most 10: index 10
        // would give "00:00:010". The rising times also let tests sort the chain by created_at.
        for (int i = 0; i < length; ++i) {
            // The first revision has no parent and each later one names the one before it, which
            // leaves the last as the only head.
            revisions.push_back(WriteRevision(
                *kb, document,
                revisions.empty() ? std::vector<std::string>{} : std::vector<std::string>{revisions.back()},
                "Stand " + std::to_string(i), "2024-01-01T00:00:0" + std::to_string(i) + ".000Z"));
        }
        EXPECT_TRUE(kb->rebuildIndex(error)) << error;
        return revisions;
    }

    // Works on live documents too, as it goes past the trash check that purgeDocuments makes. The
    // list is handed on as given, with its order and duplicates.
    void purgeRevisions(const std::string& document, const std::vector<std::string>& revisions)
    {
        KnowledgeBaseTestAccess::inTransaction(
            *kb, [&] { KnowledgeBaseTestAccess::purgeRevisions(*kb, document, revisions); });
    }

    // Gives 0 for a record without a log row; the tests use that to show that a record has left
    // the log.
    std::int64_t logSeq(const std::string& record)
    {
        return count("SELECT seq FROM log WHERE record_uuid = '" + record + "'");
    }

    std::string error;
    // Starts at -1 so that a 0 written by the call can be told from a value never set.
    int purged = -1;
};

TEST_F(Purge, ErasesTrashedDocumentsWithEverythingTheyLeft)
{
    const std::string shared = blob("geteilt");
    const std::string own = blob("eigen");
    const std::string keeper = create(ImageDocument("Bleibt", shared));
    KbdDocument withBoth = ImageDocument("Weg", shared);
    // Borrows the image block of a throwaway document, so that this one shows both a shared blob
    // and one of its own.
    withBoth.body.blocks.push_back(ImageDocument("", own).body.blocks.back());
    withBoth.tags = {{"Etikett"}};
    const std::string document = create(withBoth);
    std::string folderUuid;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folderUuid, error)) << error;
    ASSERT_TRUE(kb->addToFolder(folderUuid, document, error)) << error;
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
    // Gathered before the purge, since these rows are the only source for the list of records that
    // must be refused afterwards.
    const std::vector<std::string> former = RawDb(path).rows(
        "SELECT 'rev|' || revision_uuid FROM revisions WHERE document_uuid = '" + document +
        "' UNION SELECT 'fent|' || entry_uuid FROM folder_entries WHERE document_uuid = '" + document +
        "' UNION SELECT 'mark|' || record_uuid FROM personal_marks WHERE document_uuid = '" + document + "'");
    ASSERT_GE(former.size(), 5u);
    // Once trashed, the document's current revision is the tombstone. The prefix "rev|" is four
    // characters long, hence substr(4) further down.
    const std::string tombstone = "rev|" + currentRevision(document);

    ASSERT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
    EXPECT_EQ(purged, 1);
    // Only the tombstone stays, on an empty placeholder of what it stood on, for partners to see the
    // trash by; nothing shows the document here.
    EXPECT_EQ(rowsOf(document), 2);
    // Leaves out the tombstone, so a count of 0 means that the other remaining revision has
    // neither body nor signature.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE document_uuid = '" + document +
                    "' AND (body IS NOT NULL OR signature IS NOT NULL) AND revision_uuid <> '" + tombstone.substr(4) +
                    "'"),
              0);
    EXPECT_TRUE(kb->heads(document).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM folder_documents"), 0);
    std::vector<std::string> refused = former;
    // The tombstone is the one former record that is not refused. It is sure to be found, being a
    // revision of the document when the list was read.
    refused.erase(std::find(refused.begin(), refused.end(), tombstone));
    EXPECT_EQ(RawDb(path).rows("SELECT kind || '|' || record_uuid FROM rejected_records "
                               "WHERE reason = 'endgültig gelöscht' ORDER BY 1"),
              refused);
    for (const std::string& record : refused) {
        EXPECT_EQ(logSeq(record.substr(record.find('|') + 1)), 0) << record;
    }
    EXPECT_GT(logSeq(tombstone.substr(4)), 0);
    EXPECT_EQ(kb->checkSignature("rev", tombstone.substr(4)).status, KbSignatureStatus::Valid);
    const std::string purge = text("SELECT record_uuid FROM purged_documents WHERE document_uuid = '" + document + "'");
    // The purge record stands behind the tombstone in the log, so whoever reads by seq meets the
    // tombstone first.
    EXPECT_GT(logSeq(purge), logSeq(tombstone.substr(4)));
    EXPECT_EQ(kb->checkSignature("purg", purge).status, KbSignatureStatus::Valid);
    // The blob another document still shows stays; the one only this document had goes.
    EXPECT_TRUE(kb->hasBlob(shared));
    EXPECT_FALSE(kb->hasBlob(own));
    EXPECT_EQ(load(keeper).title, "Bleibt");
}

TEST_F(Purge, ChecksEveryDocumentBeforeChangingAny)
{
    const std::string inTrash = trashed(MakeDoc("Papierkorb"));
    const std::string live = create(MakeDoc("Lebt"));
    const std::string unknown = Uuid::random().toString();
    struct Case
    {
        std::vector<std::string> documents;
        std::string error;
    };
    // The purgeable document comes first in both lists. A loop that purged while it checked would
    // have erased it before reaching the bad one, and the row checks after the loop would fail.
    for (const Case& c : {Case{{inTrash, live}, "Nur Dokumente im Papierkorb lassen sich endgültig löschen"},
                          Case{{inTrash, unknown}, "Dokument nicht gefunden: " + unknown}}) {
        EXPECT_FALSE(kb->purgeDocuments(c.documents, purged, error));
        EXPECT_EQ(error, c.error);
        // A refused call sets the count to 0 as well; it does not leave the old value.
        EXPECT_EQ(purged, 0);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM purged_documents"), 0);
    EXPECT_GT(rowsOf(inTrash), 0);

    EXPECT_TRUE(kb->purgeDocuments({}, purged, error)) << error;
    EXPECT_EQ(purged, 0);
    kb = OpenKb(path, Identity());
    // The document is in the trash and would qualify, so the refusal comes from the missing ID
    // alone.
    EXPECT_FALSE(kb->purgeDocuments({inTrash}, purged, error));
    EXPECT_EQ(error, "Nur lesbar: keine ID geladen");
}

TEST_F(Purge, RefusesWhileAConflictHoldsLiveContent)
{
    // Trashed here, edited elsewhere earlier: the newest head is the tombstone, the edit is live.
    const std::string document = create(MakeDoc("Basis"));
    const std::string base = currentRevision(document);
    ASSERT_TRUE(kb->moveToTrash(base, error)) << error;
    // Saving on base once more gives it a second child beside the tombstone, and so the document
    // has two heads.
    const std::string edit = save(base, MakeDoc("Bearbeitet"));
    // The early date makes the tombstone the newest head. The change bypasses the derived rows, so
    // the index is rebuilt before "1|1" (deleted and in conflict) can be read.
    RawDb(path).exec("UPDATE revisions SET created_at = '2000-01-01T00:00:00.000Z' WHERE revision_uuid = '" + edit +
                     "'");
    ASSERT_TRUE(kb->rebuildIndex(error)) << error;
    ASSERT_EQ(text("SELECT deleted || '|' || conflict FROM documents"), "1|1");

    EXPECT_FALSE(kb->purgeDocuments({document}, purged, error));
    EXPECT_EQ(error,
              "Dokument hat im Konflikt noch eine nicht gelöschte Fassung; erst den Konflikt lösen: " + document);
    // The refusal must leave the live edit whole, since its content may exist nowhere else.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE revision_uuid = '" + edit + "' AND body IS NOT NULL"), 1);

    // Deleting the conflict away makes it purgeable.
    ASSERT_TRUE(kb->resolveConflict(document, nullptr, {}, error)) << error;
    ASSERT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
    EXPECT_EQ(purged, 1);
}

TEST_F(Purge, RecordListsRevisionsCanonicallyAndPlacesUnknownOnes)
{
    const std::string document = create(MakeDoc("Eins"));
    std::string a = Uuid::random().toString();
    std::string b = Uuid::random().toString();
    // Puts the random UUIDs in ascending order, so the expected texts below can be written with a
    // before b.
    if (b < a) {
        std::swap(a, b);
    }
    // Unsorted and with b twice on purpose: the stored list must read "a,b", sorted and each ID
    // once.
    purgeRevisions(document, {b, a, b});

    const std::string record = text("SELECT record_uuid FROM purged_revisions");
    EXPECT_EQ(text("SELECT revisions FROM purged_revisions"), a + "," + b);
    EXPECT_EQ(kb->checkSignature("prge", record).status, KbSignatureStatus::Valid);
    EXPECT_GT(logSeq(record), 0);
    // Revisions never received become placeholders that later children can name as parent.
    EXPECT_EQ(RawDb(path).rows("SELECT revision_uuid || '|' || author || '|' || created_at || '|' || (body IS NULL) "
                               "FROM revisions WHERE document_uuid = '" +
                               document + "' AND author = '' ORDER BY 1"),
              (std::vector<std::string>{a + "|||1", b + "|||1"}));
    // The placeholders have no children, yet must not count as heads; otherwise the document would
    // appear to be in conflict.
    EXPECT_EQ(kb->heads(document).size(), 1u);
}

TEST_F(Purge, EmptiesListedRevisionsButNeverHeads)
{
    const std::string document = Uuid::random().toString();
    const std::vector<std::string> revisions = chain(document, 3);
    const std::string other = create(MakeDoc("Anderes"));
    const std::string otherRevision = currentRevision(other);
    const std::int64_t headSeq = logSeq(revisions[2]);

    // One of each case: a superseded revision that is emptied, a head that is kept, and a revision
    // of another document that is left alone. The oldest revision is not listed and so keeps its
    // content.
    purgeRevisions(document, {revisions[1], revisions[2], otherRevision});
    // The first digit stands for a missing body, the second for a missing signature. The emptied
    // revision still sorts second, which shows that it keeps its created_at.
    EXPECT_EQ(RawDb(path).rows("SELECT (body IS NULL) || (signature IS NULL) FROM revisions WHERE document_uuid = '" +
                               document + "' ORDER BY created_at"),
              (std::vector<std::string>{"00", "11", "00"}));
    EXPECT_EQ(logSeq(revisions[1]), 0);
    // The head moves behind the record that emptied its parent.
    EXPECT_GT(logSeq(revisions[2]), headSeq);
    EXPECT_EQ(load(other).title, "Anderes");

    // A second record adds to the first; applying them again changes nothing.
    purgeRevisions(document, {revisions[0]});
    // The two are revisions[1] from the first record and revisions[0] from this one; the head
    // still has its body.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE document_uuid = '" + document + "' AND body IS NULL"), 2);
    // Starts as true, so the check below passes only if the call really reports that nothing
    // changed.
    bool changed = true;
    KnowledgeBaseTestAccess::inTransaction(
        *kb, [&] { changed = KnowledgeBaseTestAccess::applyPurgedRevisions(*kb, document); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(load(document).title, "Stand 2");
}

// A save applies only its own list and what earlier lists named while it was a head: afterwards every
// list applied again finds nothing left to do, whatever came before.
TEST_F(Purge, ASaveLeavesNothingForTheWholeListsToDo)
{
    // Each run builds its own history and returns the document's UUID. All of them work on the
    // same file, so counts inside a run must be limited to their document.
    struct Session
    {
        const char* name;
        std::function<std::string()> run;
    };
    const Session sessions[] = {
        {"zwölf Speicherungen",
         [&] {
             const std::string document = create(MakeDoc("Eins"));
             // With the first version that makes 13 revisions, of which only the newest may still
             // have a body.
             for (int i = 0; i < 12; ++i) {
                 save(currentRevision(document), MakeDoc("Stand " + std::to_string(i)));
             }
             EXPECT_EQ(
                 count("SELECT COUNT(*) FROM revisions WHERE body IS NOT NULL AND document_uuid = '" + document + "'"),
                 1);
             return document;
         }},
        {"eine frühere Liste nannte den Kopf",
         [&] {
             const std::string document = Uuid::random().toString();
             const std::vector<std::string> revisions = chain(document, 2);
             // The listed revision is the head at this point and is spared. The save that follows
             // supersedes it, and must then empty it because of this older list.
             purgeRevisions(document, {revisions[1]});
             save(revisions[1], MakeDoc("Weiter"));
             return document;
         }},
        // The tombstone's save supersedes the oldest content alone; the head an earlier list named
        // now stands behind the tombstone and goes with it, as when every list is applied again.
        {"der genannte Kopf kommt in den Papierkorb",
         [&] {
             const std::string document = Uuid::random().toString();
             const std::vector<std::string> revisions = chain(document, 2);
             purgeRevisions(document, {revisions[1]});
             EXPECT_TRUE(kb->moveToTrash(revisions[1], error)) << error;
             return document;
         }},
        {"unbekannte und fremde Fassungen genannt",
         [&] {
             const std::string document = create(MakeDoc("Eins"));
             const std::string other = create(MakeDoc("Anderes"));
             const std::string unknown = Uuid::random().toString();
             // The unknown revision gets a placeholder in this document, while the foreign one
             // must keep its content through the saves below.
             purgeRevisions(document, {unknown, currentRevision(other)});
             save(currentRevision(document), MakeDoc("Zwei"));
             save(currentRevision(document), MakeDoc("Drei"));
             EXPECT_EQ(load(other).title, "Anderes");
             EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE revision_uuid = '" + unknown + "'"), 1);
             return document;
         }},
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.name);
        const std::string document = session.run();
        // Applies every stored list of the document once more; true would mean that the save had
        // left work undone.
        bool changed = true;
        KnowledgeBaseTestAccess::inTransaction(
            *kb, [&] { changed = KnowledgeBaseTestAccess::applyPurgedRevisions(*kb, document); });
        EXPECT_FALSE(changed);
    }
}

TEST_F(Purge, FreedBlobsGoUnlessStillNeeded)
{
    const std::string kept = blob("bleibt auf Wunsch");
    const std::string dropped = blob("geht");
    const std::string inUse = blob("noch gezeigt");
    std::vector<std::string> asked;
    // Returning true keeps a blob that would otherwise be freed. Every question is recorded so
    // that the number of calls can be checked.
    kb->setBlobStillNeeded([&](const std::string& blobId) {
        asked.push_back(blobId);
        return blobId == kept;
    });
    KbdDocument first = ImageDocument("Bilder", inUse);
    for (const std::string& id : {kept, dropped}) {
        first.body.blocks.push_back(ImageDocument("", id).body.blocks.back());
    }
    const std::string document = create(first);
    // Supersedes the version with three images by one with a single image. Emptying the old
    // version leaves only inUse shown, so the callback alone decides for kept.
    save(currentRevision(document), ImageDocument("Bilder", inUse));

    EXPECT_TRUE(kb->hasBlob(kept));
    EXPECT_FALSE(kb->hasBlob(dropped));
    EXPECT_TRUE(kb->hasBlob(inUse));
    // Three is the number of blobs in the emptied version; asking more or less often would fail
    // here.
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(Purge, PruningOnceEmptiesOldHistory)
{
    const std::string document = Uuid::random().toString();
    // Written raw, so no save has emptied the older two and the pruning has something to do.
    const std::vector<std::string> revisions = chain(document, 3);
    int documents = -1;
    int emptied = -1;

    // Without an unlocked ID nothing happens, and the next call tries again.
    std::unique_ptr<KnowledgeBase> locked = OpenKb(path, Locked(owner));
    // Doing nothing still counts as success here. The missing setting is what lets a later call
    // with an unlocked ID do the work.
    ASSERT_TRUE(locked->pruneOldRevisionsOnce(documents, emptied, error)) << error;
    EXPECT_EQ(text("SELECT value FROM local_settings WHERE key = 'only_current'"), "");

    ASSERT_TRUE(kb->pruneOldRevisionsOnce(documents, emptied, error)) << error;
    EXPECT_EQ(documents, 1);
    // Of the three revisions the head is kept, which leaves two to empty in one document.
    EXPECT_EQ(emptied, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE body IS NOT NULL"), 1);
    EXPECT_EQ(text("SELECT value FROM local_settings WHERE key = 'only_current'"), "1");
    EXPECT_EQ(load(document).title, "Stand 2");

    // Taken after the first pruning, so equal counts prove that the second call wrote no further
    // records.
    const std::int64_t logRows = count("SELECT COUNT(*) FROM log");
    ASSERT_TRUE(kb->pruneOldRevisionsOnce(documents, emptied, error)) << error;
    EXPECT_EQ(documents, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM log"), logRows);
}

TEST_F(Purge, PruningCurrentFileWritesOnlyTheSetting)
{
    create(MakeDoc("Eins"));
    // Counted after the document is created, so a difference could come only from the pruning. A
    // document with one revision has nothing to empty, but the setting is written all the same.
    const std::int64_t logRows = count("SELECT COUNT(*) FROM log");
    int documents = -1;
    int emptied = -1;
    ASSERT_TRUE(kb->pruneOldRevisionsOnce(documents, emptied, error)) << error;
    EXPECT_EQ(documents, 0);
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM log"), logRows);
    EXPECT_EQ(text("SELECT value FROM local_settings WHERE key = 'only_current'"), "1");
}

} // namespace
