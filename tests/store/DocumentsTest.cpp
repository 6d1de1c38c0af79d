// Writing and reading documents: the new head after a save, conflicts from saves on an old base and
// their resolution, saves that change nothing and write nothing, the checks before a write, and what
// loading a document, a revision or a conflict gives back.

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

#include <sqlite3.h>

#include "DocumentFixture.h"
#include "core/Uuid.h"

namespace {

// The helpers write through kb and look at the result through RawDb, a connection of its own on
// the same file, so the checks see what was committed and not what kb holds in memory.
class Documents : public DocumentFixture
{
protected:
    // Everything a write leaves behind, counted.
    std::string footprint()
    {
        // Joins four row counts into one text. Equal texts before and after a call mean that no
        // row was added or removed in these tables; a row changed in place would not show.
        return RawDb(path).text(
            "SELECT (SELECT COUNT(*) FROM revisions) || '/' || (SELECT COUNT(*) FROM log) || '/' || "
            "(SELECT COUNT(*) FROM personal_marks) || '/' || (SELECT COUNT(*) FROM identity_profiles)");
    }

    // Sorted by UUID, so a comparison does not depend on the order in which the parents were
    // written.
    std::vector<std::string> parentsOf(const std::string& revision)
    {
        return RawDb(path).rows("SELECT parent_uuid FROM revision_parents WHERE revision_uuid = '" + revision +
                                "' ORDER BY parent_uuid");
    }

    // A document saved twice on its first revision: two heads.
    struct Conflict
    {
        std::string document;
        // The common parent of the two heads, itself no longer a head.
        std::string base;
        std::string mine;
        std::string theirs;
    };
    // The save of mine replaces base as head; the save of theirs names base again and so lands
    // beside mine instead of on top of it. A base that has been superseded is still accepted as a
    // parent.
    Conflict conflict()
    {
        Conflict made;
        made.document = create(MakeDoc("Basis"));
        made.base = currentRevision(made.document);
        made.mine = save(made.base, MakeDoc("Meins"));
        made.theirs = save(made.base, MakeDoc("Deins"));
        return made;
    }

    // Expects the refusal itself and returns the message, so callers compare just the text. It
    // passes a document, which leaves the way into the trash to the test that resolves with a null
    // pointer.
    std::string resolveError(const std::string& document, const std::vector<std::string>& revisions)
    {
        std::string error;
        const KbdDocument merged = MakeDoc("Zusammen");
        EXPECT_FALSE(kb->resolveConflict(document, &merged, revisions, error));
        return error;
    }
};

TEST_F(Documents, CreateWritesOneSignedLoggedRevision)
{
    const KbdDocument written = MakeDoc("Notiz", "Hallo Welt");
    const std::string document = create(written);
    const std::string revision = currentRevision(document);
    ASSERT_FALSE(revision.empty());

    // One expected row also says that a single revision was written. The closing 0, 1 and 64 stand
    // for not deleted, not encrypted and a signature of 64 bytes.
    EXPECT_EQ(RawDb(path).rows("SELECT author, author_id, replica_uuid, deleted, encryption IS NULL, LENGTH(signature) "
                               "FROM revisions"),
              (std::vector<std::string>{"Erika|" + owner.id + "|" + kb->replicaUuid() + "|0|1|64"}));
    EXPECT_EQ(kb->checkSignature("rev", revision).status, KbSignatureStatus::Valid);
    // The revision and the writer's read mark follow the database's own first records.
    std::vector<std::string> kinds;
    for (const KbLogEntry& entry : kb->logSince(0)) {
        kinds.push_back(entry.kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"prof", "ekey", "kbnm", "rev", "mark"}));
    EXPECT_EQ(text("SELECT revision_uuid FROM read_marks WHERE document_uuid = '" + document + "'"), revision);
    EXPECT_EQ(text("SELECT title || '|' || deleted || '|' || conflict FROM documents"), "Notiz|0|0");
    // Documents are compared in their written form, which covers every part that is stored without
    // naming the fields one by one.
    EXPECT_EQ(WriteKbdDocument(load(document)), WriteKbdDocument(written));
}

TEST_F(Documents, SaveOnHeadBecomesTheNewHeadAndEmptiesTheOldOne)
{
    const std::string document = create(MakeDoc("Eins"));
    const std::string first = currentRevision(document);
    const std::string second = save(first, MakeDoc("Zwei"));

    EXPECT_EQ(kb->heads(document), (std::vector<std::string>{second}));
    EXPECT_EQ(parentsOf(second), (std::vector<std::string>{first}));
    EXPECT_EQ(load(document).title, "Zwei");
    // The superseded content is gone under a signed purge record, and so is its log row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE revision_uuid = '" + first + "' AND body IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM log WHERE record_uuid = '" + first + "'"), 0);
    // Needs no WHERE: the save above is the single purge in this database.
    const std::string purge = text("SELECT record_uuid FROM purged_revisions");
    EXPECT_EQ(text("SELECT revisions FROM purged_revisions"), first);
    EXPECT_EQ(kb->checkSignature("prge", purge).status, KbSignatureStatus::Valid);
}

// A write rebuilds the document's derived rows once, also when it purges the body it superseded; its
// records keep their order in the log, where the purge logs the surviving revision again after itself.
TEST_F(Documents, EveryWriteRebuildsTheDerivedRowsOnce)
{
    int rebuilds = 0;
    // A trace reports the statements of one connection, so it has to be set on the handle of kb;
    // one on a RawDb would see none of its writes.
    sqlite3* connection = KnowledgeBaseTestAccess::handle(*kb);
    sqlite3_trace_v2(
        connection, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // The rebuild is recognised by the exact text of one of its statements, with the
            // placeholder unfilled as sqlite3_sql returns it. If the wording in the store changes,
            // the count stays 0 and this text must follow.
            const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            *static_cast<int*>(context) += sql == "DELETE FROM heads WHERE document_uuid = ?" ? 1 : 0;
            return 0;
        },
        &rebuilds);
    const std::string document = create(MakeDoc("Eins"));
    EXPECT_EQ(rebuilds, 1);
    const std::string second = save(currentRevision(document), MakeDoc("Zwei", "neu"));
    EXPECT_EQ(rebuilds, 2);
    // The callback writes through a pointer to the local rebuilds, while kb lives on until the
    // fixture is destroyed. Without this call a later statement could write to a variable that is
    // gone.
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);

    std::vector<std::string> kinds;
    for (const KbLogEntry& entry : kb->logSince(0)) {
        kinds.push_back(entry.kind);
    }
    // Creating logged rev and mark, saving logged rev, mark and prge. The purge took the first rev
    // row away and moved the second behind itself, which leaves mark, mark, prge, rev after the
    // three records of the new database.
    EXPECT_EQ(kinds, (std::vector<std::string>{"prof", "ekey", "kbnm", "mark", "mark", "prge", "rev"}));
    EXPECT_EQ(text("SELECT revision_uuid || '|' || title FROM documents"), second + "|Zwei");
    EXPECT_EQ(text("SELECT revision_uuid FROM read_marks"), second);
    EXPECT_EQ(kb->searchDocuments("neu").size(), 1u);
}

TEST_F(Documents, UnchangedSaveWritesNothing)
{
    const KbdDocument content = MakeDoc("Gleich", "Text");
    const std::string document = create(content);
    const std::string head = currentRevision(document);
    const std::string before = footprint();

    // An unchanged save succeeds and returns the base it was given, so a caller can go on with the
    // returned revision in either case.
    EXPECT_EQ(save(head, content), head);
    EXPECT_EQ(footprint(), before);

    // One field more is a change.
    KbdDocument changed = content;
    changed.setField("Status", "text", {"offen"});
    const std::string next = save(head, changed);
    EXPECT_NE(next, head);
    EXPECT_NE(footprint(), before);
}

// Every column of a list row, so that two rows compare as a whole.
std::string RowText(const KbDocumentInfo& row)
{
    // The five flags follow each other without a separator, which stays unambiguous because each
    // is a single 0 or 1.
    std::string text = row.document_uuid + "|" + row.revision_uuid + "|" + row.title + "|" + row.author + "|" +
                       row.changed_at + "|" + std::to_string(row.deleted) + std::to_string(row.conflict) +
                       std::to_string(row.favorite) + std::to_string(row.unread) + std::to_string(row.encrypted) + "|" +
                       std::to_string(row.size) + "|";
    // Closing each name with "/" and each path with ";" keeps nested and separate tags apart:
    // {"Bücher", "Krimi"} and {"Arbeit"} become "Bücher/Krimi/;Arbeit/;".
    for (const std::vector<std::string>& path : row.tags) {
        for (const std::string& name : path) {
            text += name + "/";
        }
        text += ";";
    }
    return text;
}

TEST_F(Documents, ASaveHandsBackTheRowThatReadingItAfterwardsGives)
{
    // Each case makes a document and gives the base and the content of the save under test.
    struct Case
    {
        const char* name;
        // Runs inside the loop below and not while the table is built, so a case meets the
        // database as the cases before it left it.
        std::function<std::pair<std::string, KbdDocument>()> prepare;
    };
    // Declared before the table because the lambdas hold it by reference.
    std::string error;
    const std::vector<Case> cases = {
        {"Titel", [&] { return std::make_pair(currentRevision(create(MakeDoc("Alt"))), MakeDoc("Neu", "Text")); }},
        {"Schlagwörter und Feld",
         [&] {
             KbdDocument content = MakeDoc("Mit Schlagwort");
             content.tags = {{"Bücher", "Krimi"}, {"Arbeit"}};
             content.setField("Status", "text", {"offen"});
             return std::make_pair(currentRevision(create(MakeDoc("Ohne"))), content);
         }},
        {"Favorit, ungelesen: die Speicherung liest es",
         [&] {
             // Creating marks the document read for its writer, so the mark is taken back here to
             // make the save under test start from an unread row.
             const std::string document = create(MakeDoc("Merken"));
             EXPECT_TRUE(kb->setFavorite(document, true, error)) << error;
             EXPECT_TRUE(kb->setRead({document}, false, error)) << error;
             return std::make_pair(currentRevision(document), MakeDoc("Gemerkt"));
         }},
        {"alte Basis: Konflikt",
         [&] {
             // The base is read before the first save, so the save under test comes second on it
             // and its row must show the conflict.
             const std::string base = currentRevision(create(MakeDoc("Basis")));
             save(base, MakeDoc("Zuerst"));
             return std::make_pair(base, MakeDoc("Danach"));
         }},
        {"unverändert: nichts geschrieben",
         [&] { return std::make_pair(currentRevision(create(MakeDoc("Gleich", "Text"))), MakeDoc("Gleich", "Text")); }},
        {"im Papierkorb: wieder da",
         [&] {
             // The tombstone becomes the base: after moveToTrash the current revision is no longer
             // the one that was created.
             const std::string document = create(MakeDoc("Weg"));
             EXPECT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
             return std::make_pair(currentRevision(document), MakeDoc("Wieder da"));
         }},
        {"mit Bild",
         [&] {
             // The image has to be stored first, since a save that names an unknown blob is
             // refused.
             std::string blobId;
             EXPECT_TRUE(kb->putBlob("PNG-Bytes", blobId, error)) << error;
             return std::make_pair(currentRevision(create(MakeDoc("Ohne Bild"))), ImageDocument("Bild", blobId));
         }},
        {"umbenannte ID",
         [&] {
             const std::string document = create(MakeDoc("Vorher"));
             // A copy of the owner with the same ID and keys; just the name differs, so the author
             // column of the row has to agree between both ways of reading.
             Identity renamed = owner;
             renamed.name = "Erika Muster";
             kb.reset();
             kb = OpenKb(path, renamed);
             return std::make_pair(currentRevision(document), MakeDoc("Nachher"));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto [base, content] = test.prepare();
        std::string revision;
        KbDocumentInfo row;
        ASSERT_TRUE(kb->saveDocument(base, content, revision, row, error)) << error;
        KbDocumentInfo after;
        // The cases hand over a revision, not a document, so the row that the save returned
        // supplies the UUID for reading it again.
        ASSERT_TRUE(kb->documentRow(row.document_uuid, after, error)) << error;
        EXPECT_EQ(RowText(row), RowText(after));
        EXPECT_EQ(row.title, content.title);
        // Holds in each case, also for the conflict, the unchanged save and the document marked
        // unread before: saving counts as reading for the writer.
        EXPECT_FALSE(row.unread);
    }

    // A save that fails hands back nothing.
    KbDocumentInfo untouched;
    // A marker value, so that any write to the row on the failing path would show.
    untouched.title = "unberührt";
    std::string revision;
    const std::string unknown = Uuid::random().toString();
    EXPECT_FALSE(kb->saveDocument(unknown, MakeDoc("x"), revision, untouched, error));
    EXPECT_EQ(error, "Revision nicht gefunden: " + unknown);
    EXPECT_EQ(untouched.title, "unberührt");
}

TEST_F(Documents, SaveOnOldBaseMakesConflictThatResolveEnds)
{
    const auto [document, base, mine, theirs] = conflict();
    EXPECT_EQ(kb->heads(document).size(), 2u);
    // Two heads of one document count as one conflict.
    EXPECT_EQ(kb->conflictCount(), 1);

    // On one head of a conflict: unchanged writes nothing, a change stays on that head alone.
    EXPECT_EQ(save(mine, MakeDoc("Meins")), mine);
    // The change replaces mine and leaves theirs alone, so saving on one side does not end the
    // conflict.
    const std::string mine2 = save(mine, MakeDoc("Meins 2"));
    EXPECT_EQ(parentsOf(mine2), (std::vector<std::string>{mine}));
    EXPECT_EQ(kb->heads(document).size(), 2u);

    std::vector<ConflictVersion> versions;
    std::string error;
    ASSERT_TRUE(kb->conflictVersions(document, versions, error)) << error;
    ASSERT_EQ(versions.size(), 2u);
    // The versions come in the order of heads(), so an index into one list fits the other.
    EXPECT_EQ(versions[0].revision.revision_uuid, kb->heads(document)[0]);
    EXPECT_EQ(versions[1].revision.revision_uuid, kb->heads(document)[1]);

    const KbdDocument merged = MakeDoc("Zusammen");
    // An empty list of revisions stands for the current heads, here mine2 and theirs.
    ASSERT_TRUE(kb->resolveConflict(document, &merged, {}, error)) << error;
    const std::vector<std::string> heads = kb->heads(document);
    ASSERT_EQ(heads.size(), 1u);
    // Revision UUIDs are random, so which parent sorts first changes from run to run; min and max
    // bring the expected pair into the order parentsOf returns.
    EXPECT_EQ(parentsOf(heads[0]), (std::vector<std::string>{std::min(mine2, theirs), std::max(mine2, theirs)}));
    EXPECT_EQ(load(document).title, "Zusammen");
    EXPECT_EQ(kb->conflictCount(), 0);
    // With one head left, a second attempt is refused, which is what someone who resolves late
    // gets to see.
    EXPECT_EQ(resolveError(document, {}), "Dokument hat keinen Konflikt (mehr)");
}

TEST_F(Documents, ResolveChecksTheRevisionsItJoins)
{
    const std::string other = create(MakeDoc("Anderes"));
    const auto [document, base, mine, theirs] = conflict();
    const std::string unknown = Uuid::random().toString();

    // The head of another document and a UUID that does not exist get the same message: neither is
    // a revision of this document.
    EXPECT_EQ(resolveError(document, {currentRevision(other)}),
              "Fassung gehört nicht zu diesem Dokument: " + currentRevision(other));
    EXPECT_EQ(resolveError(document, {unknown}), "Fassung gehört nicht zu diesem Dokument: " + unknown);
    // This revision does belong to the document but is no head any more. If none of the listed
    // revisions is still a head, the conflict counts as resolved elsewhere.
    EXPECT_EQ(resolveError(document, {base}), "Der Konflikt wurde inzwischen anderswo gelöst");
    EXPECT_EQ(kb->heads(document).size(), 2u);

    // One head among the listed revisions is enough; the other head stays beside the result.
    std::string error;
    const KbdDocument merged = MakeDoc("Zusammen");
    // Only mine is a head among the two, so the result takes its place while theirs, which was not
    // listed, stays a head: two before, two after.
    ASSERT_TRUE(kb->resolveConflict(document, &merged, {base, mine}, error)) << error;
    EXPECT_EQ(kb->heads(document).size(), 2u);
}

TEST_F(Documents, ResolveWithoutDocumentTrashes)
{
    const std::string document = conflict().document;

    std::string error;
    // A null document resolves to a tombstone that joins the heads, so the document ends up in the
    // trash and free of its conflict.
    ASSERT_TRUE(kb->resolveConflict(document, nullptr, {}, error)) << error;
    EXPECT_EQ(text("SELECT deleted || '|' || conflict FROM documents"), "1|0");
    ASSERT_EQ(kb->heads(document).size(), 1u);
    // A tombstone carries no content, hence neither a body nor an encryption entry.
    EXPECT_EQ(text("SELECT body IS NULL AND encryption IS NULL FROM revisions WHERE revision_uuid = '" +
                   currentRevision(document) + "'"),
              "1");
}

TEST_F(Documents, SaveOnTombstoneAlwaysWrites)
{
    const KbdDocument content = MakeDoc("Weg", "und wieder da");
    const std::string document = create(content);
    std::string error;
    ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
    const std::string tombstone = currentRevision(document);

    // The content equals that of the revision before the tombstone, and still a new revision is
    // written. Were this taken as unchanged, the document would stay in the trash.
    const std::string revived = save(tombstone, content);
    EXPECT_NE(revived, tombstone);
    EXPECT_EQ(text("SELECT deleted FROM documents"), "0");
}

TEST_F(Documents, NeverDatedBeforeAParent)
{
    const std::string document = Uuid::random().toString();
    std::string error;
    // Gives the parent a date far ahead of the clock, as a computer with a wrong clock would.
    ASSERT_TRUE(kb->createDocumentWithId(document, MakeDoc("Zukunft"), "2999-01-01T00:00:00.000Z", error)) << error;
    const std::string next = save(currentRevision(document), MakeDoc("Jetzt"));
    // The save takes over the parent's time exactly and adds nothing, so parent and child may
    // carry the same timestamp.
    EXPECT_EQ(text("SELECT created_at FROM revisions WHERE revision_uuid = '" + next + "'"),
              "2999-01-01T00:00:00.000Z");
}

TEST_F(Documents, CreateWithIdChecksUuidTimeAndExistence)
{
    const std::string taken = Uuid::random().toString();
    std::string error;
    ASSERT_TRUE(kb->createDocumentWithId(taken, MakeDoc("Erst"), "2020-02-03T04:05:06.007Z", error)) << error;
    EXPECT_EQ(text("SELECT created_at FROM revisions WHERE document_uuid = '" + taken + "'"),
              "2020-02-03T04:05:06.007Z");

    std::string upper = Uuid::random().toString();
    for (char& c : upper) {
        // The inner cast keeps the argument in the range toupper accepts; a negative char would be
        // undefined.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string unhyphenated = Uuid::random().toString();
    std::erase(unhyphenated, '-');
    const std::string fine = Uuid::random().toString();
    const std::string time = "2020-02-03T04:05:06.007Z";
    struct Case
    {
        std::string uuid;
        std::string time;
        std::string error;
    };
    const std::string badUuid = "Ungültige Dokument-UUID (klein geschrieben, mit Bindestrichen): ";
    const std::string badTime = "Zeitpunkt nicht im Format JJJJ-MM-TTThh:mm:ss.mmmZ: ";
    // The UUID must be lower case, hyphenated and not the zero UUID, the time must have its T and
    // must not be empty. A message ends with the value it refuses, so the one for the empty time
    // stops after the colon. The last case has a valid UUID and time and fails on existence alone.
    for (const Case& c :
         {Case{upper, time, badUuid + upper},
          Case{"00000000-0000-0000-0000-000000000000", time, badUuid + "00000000-0000-0000-0000-000000000000"},
          Case{unhyphenated, time, badUuid + unhyphenated}, Case{fine, "", badTime},
          Case{fine, "2020-02-03 04:05:06.007Z", badTime + "2020-02-03 04:05:06.007Z"},
          Case{taken, time, "Dokument gibt es schon: " + taken}}) {
        SCOPED_TRACE(c.uuid + " " + c.time);
        EXPECT_FALSE(kb->createDocumentWithId(c.uuid, MakeDoc("Zweit"), c.time, error));
        EXPECT_EQ(error, c.error);
    }
    // The one revision is that of the first call; the refused ones left nothing behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions"), 1);
}

TEST_F(Documents, RefusesWhatItCannotWrite)
{
    const std::string document = create(MakeDoc("Da"));
    const std::string head = currentRevision(document);
    KbdDocument newer = MakeDoc("Neuer");
    newer.version = 2;
    KbdDocument closed = MakeDoc("Zu");
    closed.encrypted = true;
    // Has the form of a blob ID, but nothing is stored under it, so the refusal comes from the
    // lookup.
    const std::string missingBlob = "sha256:" + std::string(64, 'a');
    const std::string newerText = "Dokument aus einer neueren Version kann nicht gespeichert werden";

    std::string uuid;
    std::string revision;
    std::string error;
    // Creating, saving and resolving each make this check. The document has no conflict here, yet
    // resolving reports the version: the content is checked before the heads are.
    for (const KbdDocument* refused : {&newer, &closed}) {
        EXPECT_FALSE(kb->createDocument(*refused, uuid, error));
        EXPECT_EQ(error, newerText);
        EXPECT_FALSE(kb->saveDocument(head, *refused, revision, error));
        EXPECT_EQ(error, newerText);
        EXPECT_FALSE(kb->resolveConflict(document, refused, {}, error));
        EXPECT_EQ(error, newerText);
    }
    EXPECT_FALSE(kb->saveDocument(head, ImageDocument("Bild", missingBlob), revision, error));
    EXPECT_EQ(error, "Bild oder Anhang fehlt in der Datenbank: " + missingBlob);
    const std::string unknown = Uuid::random().toString();
    EXPECT_FALSE(kb->saveDocument(unknown, MakeDoc("x"), revision, error));
    EXPECT_EQ(error, "Revision nicht gefunden: " + unknown);
    // Still just the revision from the start, so each refusal came before a write.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions"), 1);

    // A stored image is fine, and the revision names it as a resource.
    std::string blobId;
    ASSERT_TRUE(kb->putBlob("PNG-Bytes", blobId, error)) << error;
    revision = save(head, ImageDocument("Bild", blobId));
    EXPECT_EQ(text("SELECT blob_id FROM revision_resources WHERE revision_uuid = '" + revision + "'"), blobId);
}

TEST_F(Documents, ReadOnlyWithoutUnlockedId)
{
    kb.reset();
    struct Case
    {
        Identity identity;
        const char* error;
    };
    // A locked ID and no ID at all both let the database open and differ in the reason given when
    // a write is tried.
    for (const Case& c :
         {Case{Locked(owner), "Nur lesbar: die ID ist gesperrt"}, Case{Identity(), "Nur lesbar: keine ID geladen"}}) {
        std::unique_ptr<KnowledgeBase> readOnly = OpenKb(path, c.identity);
        // The pointer is used right below, so the test must stop here if opening failed.
        ASSERT_TRUE(readOnly);
        std::string uuid;
        std::string error;
        EXPECT_FALSE(readOnly->createDocument(MakeDoc("Nein"), uuid, error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions"), 0);
}

TEST_F(Documents, BodyOfSixteenMiBAtMost)
{
    // Carried-along data fills the body without going into the search index.
    KbdDocument big = MakeDoc("Groß");
    // Adding the entry costs 12 bytes besides its value: 8 for the quoted key, 1 for the colon, 2
    // for the quotes of the value and 1 for a comma. Taking these and the size of the document
    // without it from 16777216 gives the length that fills the body to the last byte.
    big.body.extra = json::object({{"anhang", std::string(16777216 - WriteKbdDocument(big).size() - 12, 'x')}});
    // Guards the sum above: if the written form gains or loses a byte, the test stops here instead
    // of trying a size beside the limit.
    ASSERT_EQ(WriteKbdDocument(big).size(), 16777216u);
    EXPECT_FALSE(create(big).empty());

    // Appends in place through the reference. An 'x' needs no escaping, so the body is exactly one
    // byte over the limit.
    big.body.extra["anhang"].get_ref<std::string&>() += 'x';
    std::string uuid;
    std::string error;
    EXPECT_FALSE(kb->createDocument(big, uuid, error));
    EXPECT_EQ(error, "Dokument größer als 16 MiB");
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions"), 1);
}

TEST_F(Documents, LoadRevisionShowsProvenance)
{
    const std::string document = conflict().document;
    std::string error;
    const KbdDocument merged = MakeDoc("Zusammen");
    ASSERT_TRUE(kb->resolveConflict(document, &merged, {}, error)) << error;
    const std::string joined = currentRevision(document);
    KbdDocument loaded;
    KbRevisionInfo info;
    // Read while it is still the head, so its content is there; after the later save the same call
    // gives an empty document.
    ASSERT_TRUE(kb->loadRevision(joined, loaded, info, error)) << error;
    EXPECT_EQ(info.signature.status, KbSignatureStatus::Valid);
    EXPECT_EQ(loaded.title, "Zusammen");

    // The author renames; the earlier revisions now show the new name.
    Identity renamed = owner;
    renamed.name = "Erika Neu";
    // The right side is evaluated first, so the new instance opens the file before the old one is
    // closed.
    kb = OpenKb(path, renamed);
    save(joined, MakeDoc("Später"));

    ASSERT_TRUE(kb->loadRevision(joined, loaded, info, error)) << error;
    EXPECT_EQ(info.document_uuid, document);
    // The row keeps the name it was signed with; the shown one comes from the latest profile of
    // author_id, which stays the same through a renaming.
    EXPECT_EQ(info.author, "Erika Neu");
    EXPECT_EQ(info.author_id, owner.id);
    EXPECT_EQ(info.replica_uuid, kb->replicaUuid());
    EXPECT_FALSE(info.deleted);
    EXPECT_EQ(info.parents, parentsOf(joined));
    EXPECT_EQ(info.parents.size(), 2u);
    EXPECT_TRUE(std::is_sorted(info.parents.begin(), info.parents.end()));
    // Its content was superseded by the later save: an emptied revision loads as an empty document.
    EXPECT_EQ(WriteKbdDocument(loaded), WriteKbdDocument(KbdDocument()));

    // A stored name that no profile of the ID ever carried is shown with the signer's.
    RawDb(path).exec("UPDATE revisions SET author = 'Fremd' WHERE revision_uuid = '" + joined + "'");
    ASSERT_TRUE(kb->loadRevision(joined, loaded, info, error)) << error;
    EXPECT_EQ(info.author, "Fremd (signiert von Erika Neu)");
}

TEST_F(Documents, LoadingUnknownAndDamagedLeavesOutputsAlone)
{
    // Marker values in the outputs: a failing load must leave them as they are, so a caller keeps
    // what it showed before.
    KbdDocument loaded = MakeDoc("Vorher");
    KbDocumentInfo info;
    info.title = "Vorher";
    KbRevisionInfo revisionInfo;
    revisionInfo.author = "Vorher";
    const std::string unknown = Uuid::random().toString();
    std::string error;
    EXPECT_FALSE(kb->loadDocument(unknown, loaded, info, error));
    EXPECT_EQ(error, "Dokument nicht gefunden: " + unknown);
    EXPECT_FALSE(kb->loadRevision(unknown, loaded, revisionInfo, error));
    EXPECT_EQ(error, "Revision nicht gefunden: " + unknown);
    EXPECT_EQ(loaded.title, "Vorher");
    EXPECT_EQ(info.title, "Vorher");
    EXPECT_EQ(revisionInfo.author, "Vorher");

    // Starts with one element to show that an unknown document is no failure here: the call
    // succeeds and empties the list.
    std::vector<ConflictVersion> versions(1);
    ASSERT_TRUE(kb->conflictVersions(unknown, versions, error)) << error;
    EXPECT_TRUE(versions.empty());
    const std::string document = create(MakeDoc("Eins"));
    ASSERT_TRUE(kb->conflictVersions(document, versions, error)) << error;
    // A document without a conflict gives its single head, so callers tell a conflict by the size
    // and not by the return value.
    EXPECT_EQ(versions.size(), 1u);

    // One head that is no document fails the whole list.
    const std::string base = currentRevision(document);
    save(base, MakeDoc("Meins"));
    const std::string theirs = save(base, MakeDoc("Deins"));
    // Damages the stored body past the checks of kb, which would not write such content itself.
    RawDb(path).exec("UPDATE revisions SET body = 'kaputt' WHERE revision_uuid = '" + theirs + "'");
    EXPECT_FALSE(kb->conflictVersions(document, versions, error));
    // The one entry is left from the call before. The readable head is not handed out alone,
    // because a list with one version would look like a document without a conflict.
    EXPECT_EQ(versions.size(), 1u);
    EXPECT_FALSE(kb->loadRevision(theirs, loaded, revisionInfo, error));
    EXPECT_EQ(loaded.title, "Vorher");
}

} // namespace
