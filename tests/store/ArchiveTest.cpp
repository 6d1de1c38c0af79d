// The archive database: its derived UUID and title, which documents a plan takes and what it refuses,
// the move of documents with their files, folders and answers, encrypted documents readable only by
// the archiving ID, and a second run after a failed one that must not lose changes made meanwhile.

#include "DocumentFixture.h"
#include "core/Paths.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBaseArchive.h"

namespace {

// Adds helpers for answers, conflicts and archive runs to the document fixture. They share one
// error string, which the assertions print when a call fails.
class Archive : public DocumentFixture
{
protected:
    // An answer is an ordinary document whose $Ref field holds the UUID of the document it
    // answers. Without a target, null is passed on to create.
    std::string answer(const std::string& title, const std::string& parent, KnowledgeBase* target = nullptr)
    {
        KbdDocument doc = MakeDoc(title);
        doc.setField("$Ref", "text", {parent});
        return create(doc, target);
    }

    // Two saves on the same base leave the document in conflict.
    void dispute(const std::string& document)
    {
        // The base is read once, before the loop. Read again for each save, it would make the
        // second version follow the first and there would be no conflict.
        const std::string base = currentRevision(document);
        for (const char* text : {"eins", "zwei"}) {
            KbdDocument version = load(document);
            // Only the body is replaced, so the document keeps the title that the plan's messages
            // name.
            version.body = MakeDoc("", text).body;
            save(base, version);
        }
    }

    bool archive(const std::vector<std::string>& selection, ArchiveResult& result)
    {
        // The plan is made anew on each call, so it sees the documents as they are at that moment.
        return ArchiveDocuments(*kb, folder.path(), PlanArchive(*kb, selection), result, error);
    }

    KbDocumentInfo info(const std::string& document, KnowledgeBase& base)
    {
        KbdDocument doc;
        KbDocumentInfo row;
        // A message of its own keeps this lookup from overwriting error, which a test may still
        // want to check.
        std::string ignored;
        base.loadDocument(document, doc, row, ignored);
        return row;
    }

    static std::string FieldText(const KbdDocument& doc, const std::string& name)
    {
        // A missing field and a field without values both read as an empty string. The first value
        // has to be a JSON string, since get throws on another type.
        const KbdField* field = doc.findField(name);
        return field && !field->values.empty() ? field->values.front().get<std::string>() : std::string();
    }

    std::string error;
};

TEST(ArchiveNames, DerivedUuidAndTitle)
{
    // A fixed pair pins the derivation: the archive's UUID depends on the source's UUID alone, and
    // archives that exist already carry a UUID made this way.
    EXPECT_EQ(ArchiveDatabaseUuid("3f2c1a9e-1111-4222-8333-444455556666"), "e2a525fa-a809-4d68-8b25-7c060a1e5a62");
    const std::string other = ArchiveDatabaseUuid(Uuid::random().toString());
    // In the text form of a UUID, character 14 is the version digit and character 19 holds the
    // variant, which is 8, 9, a or b.
    EXPECT_EQ(other[14], '4');
    EXPECT_NE(std::string("89ab").find(other[19]), std::string::npos);
    EXPECT_EQ(ArchiveTitle("Akten"), "Akten \xE2\x80\x93 Archiv");
}

TEST_F(Archive, PlanTakesGroupsWholeOrNotAtAll)
{
    const Identity bert = MakeIdentity("Bert");
    const std::unique_ptr<KnowledgeBase> bertsView = OpenKb(path, bert);
    // The profile is published before the documents below name the second ID as a reader.
    ASSERT_TRUE(bertsView->publishProfile(error)) << error;

    // A chain of two levels: the follow-up answers the reply, not the top document.
    const std::string top = create(MakeDoc("Frage"));
    const std::string reply = answer("Antwort", top);
    const std::string followUp = answer("Nachtrag", reply);
    const std::string other = create(MakeDoc("Anderes"));
    const std::string disputed = create(MakeDoc("Streit"));
    dispute(disputed);
    const std::string gone = create(MakeDoc("Weg"));
    ASSERT_TRUE(kb->moveToTrash(currentRevision(gone), error)) << error;
    KbdDocument forBert = MakeDoc("Für Bert");
    forBert.readers = {bert.id};
    // Created through the other ID's view and with that ID as its only reader, so the owner's
    // knowledge base cannot open it.
    const std::string sealed = create(forBert, bertsView.get());
    KbdDocument forBoth = MakeDoc("Für beide");
    // Created by the owner for the other ID, so both can read it. It is planned and counted in
    // encryptedForOthers.
    forBoth.readers = {bert.id};
    const std::string shared = create(forBoth);
    KbdDocument forMe = MakeDoc("Für mich");
    // Encrypted too, but with the owner as the only reader, so it does not count as encrypted for
    // others.
    forMe.readers = {owner.id};
    const std::string mine = create(forMe);
    const std::string groupTop = create(MakeDoc("Gruppe"));
    const std::string groupReply = answer("Streitantwort", groupTop);
    // The conflict is in the answer alone; the top document by itself could be archived.
    dispute(groupReply);
    // Two documents answering each other go together, whichever is selected.
    const std::string loopA = create(MakeDoc("Kreis A"));
    const std::string loopB = answer("Kreis B", loopA);
    // The first document can name the second only after that one exists, so the circle is closed
    // by a later save.
    KbdDocument closing = load(loopA);
    closing.setField("$Ref", "text", {loopB});
    save(currentRevision(loopA), closing);
    const std::string unknown = Uuid::random().toString();

    struct Case
    {
        const char* name;
        std::vector<std::string> selection;
        // Compared as a vector, so the order of the plan counts and not just its content.
        std::vector<std::string> documents;
        // Counts the planned documents that answer another one, even if that other one is not in
        // the plan.
        int responses;
        int encryptedForOthers;
        std::vector<std::string> problems;
    };
    // A selected document brings along everything below it but not what it answers: reply alone
    // gives reply and followUp, and both count as responses. Selecting followUp before top still
    // gives the thread once, from the top down. A problem in one member keeps its group out and is
    // reported under that member's title, while unrelated documents still go. In the loop each
    // document answers the other, so both count, and the walk has to stop when it returns to the
    // selected one.
    const Case cases[] = {
        {"thread", {top, reply}, {top, reply, followUp}, 2, 0, {}},
        {"answer alone", {reply}, {reply, followUp}, 2, 0, {}},
        {"answer first", {followUp, top}, {top, reply, followUp}, 2, 0, {}},
        {"twice", {other, other}, {other}, 0, 0, {}},
        {"conflict", {disputed}, {}, 0, 0, {"Streit: Konflikt, erst lösen"}},
        {"trash", {gone}, {}, 0, 0, {"Weg: im Papierkorb"}},
        {"not ours", {sealed}, {}, 0, 0, {"Für Bert: nicht für diese ID verschlüsselt"}},
        {"encrypted", {shared, mine}, {shared, mine}, 0, 1, {}},
        {"group blocked", {groupTop, other}, {other}, 0, 0, {"Streitantwort: Konflikt, erst lösen"}},
        {"loop", {loopB}, {loopB, loopA}, 2, 0, {}},
        {"unknown", {unknown}, {}, 0, 0, {unknown + ": Dokument nicht gefunden: " + unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchivePlan plan = PlanArchive(*kb, c.selection);
        EXPECT_EQ(plan.documents, c.documents);
        EXPECT_EQ(plan.responses, c.responses);
        EXPECT_EQ(plan.encryptedForOthers, c.encryptedForOthers);
        EXPECT_EQ(plan.problems, c.problems);
    }
}

TEST_F(Archive, MovesDocumentsWithFilesFoldersAndAnswers)
{
    // Switched on in the source so that the archive can be seen to take the setting over.
    ASSERT_TRUE(kb->setNetReplication(true, error)) << error;
    std::string imageId;
    ASSERT_TRUE(kb->putBlob("Bild des Berichts", imageId, error)) << error;
    const std::string report = create(ImageDocument("Bericht", imageId));
    // The answer is not selected below. It goes along with the report, which makes two archived
    // documents and one response.
    const std::string reply = answer("Antwort", report);
    std::string projects;
    std::string year;
    ASSERT_TRUE(kb->createFolder("Projekte", "", projects, error)) << error;
    ASSERT_TRUE(kb->createFolder("2024", projects, year, error)) << error;
    ASSERT_TRUE(kb->addToFolder(year, report, error)) << error;
    // Row and creation time have to be read now, because archiving purges the document from the
    // source.
    const KbDocumentInfo before = info(report, *kb);
    const std::string createdAt = kb->createdAt(report);

    ArchiveResult result;
    ASSERT_TRUE(archive({report}, result)) << error;
    EXPECT_TRUE(result.created);
    EXPECT_EQ(result.title, "Test – Archiv");
    // The file is named after the archive's title and lies in the folder given to the run.
    EXPECT_EQ(result.archive, folder.path("Test – Archiv.kb"));
    EXPECT_EQ(result.archived, 2);
    EXPECT_EQ(result.responses, 1);
    EXPECT_TRUE(result.messages.empty());

    for (const std::string& document : {report, reply}) {
        // The source is purged, not just moved to the trash, and what is left must not appear in
        // the full list either.
        EXPECT_TRUE(kb->isPurgedDocument(document));
    }
    EXPECT_TRUE(kb->listDocuments(kKbListAll).empty());

    std::unique_ptr<KnowledgeBase> archived = OpenKb(result.archive, owner);
    EXPECT_EQ(archived->databaseUuid(), ArchiveDatabaseUuid(kb->databaseUuid()));
    EXPECT_EQ(archived->name(), "Test – Archiv");
    EXPECT_TRUE(archived->netReplication());
    const KbdDocument copy = load(report, archived.get());
    EXPECT_EQ(copy.title, "Bericht");
    EXPECT_EQ(FieldText(copy, "$ArchivedAuthor"), "Erika");
    // The copy is written by the archiving run, so the time of the last change in the source is
    // carried in a field.
    EXPECT_EQ(FieldText(copy, "$ArchivedChanged"), before.changed_at);
    // The timestamps are UTC text of fixed width, so comparing them as strings compares them in
    // time.
    EXPECT_GE(FieldText(copy, "$Archived"), before.changed_at);
    // The creation time is that of the source document, not the time of the copy.
    EXPECT_EQ(archived->createdAt(report), createdAt);
    std::string image;
    ASSERT_TRUE(archived->readBlob(imageId, image, error)) << error;
    EXPECT_EQ(image, "Bild des Berichts");
    EXPECT_EQ(load(reply, archived.get()).title, "Antwort");
    std::map<std::string, KbFolder> folderMap;
    for (const KbFolder& f : archived->folders()) {
        folderMap[f.folder_uuid] = f;
    }
    ASSERT_EQ(archived->foldersOf(report).size(), 1u);
    // The folder path is compared by names from the top down, so the check does not rely on the
    // source's folder UUIDs.
    EXPECT_EQ(FolderPathNames(folderMap, archived->foldersOf(report).front()),
              (std::vector<std::string>{"Projekte", "2024"}));
    // Closes the test's own handle before the next run writes to the same file.
    archived.reset();

    // The next run fills the same archive and re-uses its folders.
    const std::string second = create(MakeDoc("Zweiter"));
    ASSERT_TRUE(kb->addToFolder(year, second, error)) << error;
    ASSERT_TRUE(archive({second}, result)) << error;
    // The result variable is reused, so created has to be set back to false by the run.
    EXPECT_FALSE(result.created);
    EXPECT_EQ(result.archive, folder.path("Test – Archiv.kb"));
    archived = OpenKb(result.archive, owner);
    // Still the two folders of the first run, and the second document lies in the same inner one.
    EXPECT_EQ(archived->folders().size(), 2u);
    EXPECT_EQ(archived->foldersOf(second), archived->foldersOf(report));
}

TEST_F(Archive, EncryptedDocumentOnlyForTheArchivingId)
{
    const Identity bert = MakeIdentity("Bert");
    ASSERT_TRUE(OpenKb(path, bert)->publishProfile(error)) << error;
    std::string imageId;
    ASSERT_TRUE(kb->putBlob("geheimes Bild", imageId, error)) << error;
    KbdDocument secret = ImageDocument("Geheim", imageId);
    // The second ID can read the document in the source. The checks on the archive show that this
    // does not carry over.
    secret.readers = {bert.id};
    const std::string document = create(secret);

    ArchiveResult result;
    ASSERT_TRUE(archive({document}, result)) << error;
    EXPECT_EQ(result.archived, 1);

    // No plain copy of the file stays in the archive; only the sealed one for Erika.
    EXPECT_EQ(RawDb(result.archive).integer("SELECT COUNT(*) FROM blobs WHERE blob_id = '" + imageId + "'"), 0);
    // The one remaining row is stored under an ID other than the image's own.
    EXPECT_EQ(RawDb(result.archive).integer("SELECT COUNT(*) FROM blobs"), 1);
    std::unique_ptr<KnowledgeBase> archived = OpenKb(result.archive, owner);
    const KbdDocument copy = load(document, archived.get());
    // For a reader who can open the document, encrypted is false after loading; the last check
    // relies on it staying true for the other ID.
    EXPECT_FALSE(copy.encrypted);
    EXPECT_EQ(copy.readers, std::vector<std::string>{owner.id});
    std::string image;
    // The image is still read by its original ID, although the blobs table has no row under it.
    ASSERT_TRUE(archived->readBlob(imageId, image, error)) << error;
    EXPECT_EQ(image, "geheimes Bild");
    EXPECT_TRUE(load(document, OpenKb(result.archive, bert).get()).encrypted);
}

TEST_F(Archive, RefusedRuns)
{
    const std::string document = create(MakeDoc("Bleibt"));
    ArchiveResult result;
    // An empty plan counts as a failure with its own message, not as a run that moved nothing.
    EXPECT_FALSE(ArchiveDocuments(*kb, folder.path(), ArchivePlan{}, result, error));
    EXPECT_EQ(error, "Nichts zu archivieren");

    // With a locked ID the plan can still be made; the run itself is what refuses.
    const std::unique_ptr<KnowledgeBase> readOnly = OpenKb(path, Locked(owner));
    EXPECT_FALSE(ArchiveDocuments(*readOnly, folder.path(), PlanArchive(*readOnly, {document}), result, error));
    EXPECT_EQ(error, "Nur lesbar: zum Archivieren die ID entsperren");
    // Checked after both refusals: neither may leave an archive file behind or touch the document.
    EXPECT_FALSE(PathExists(folder.path("Test – Archiv.kb")));
    EXPECT_FALSE(info(document, *kb).deleted);
}

// A run that fails while copying leaves the source whole; the next run removes what the archive got,
// but a document changed in between stays here, because purging it would lose the change.
TEST_F(Archive, RerunRemovesOnlyWhatTheArchiveHolds)
{
    ArchiveResult result;
    // A first run creates the archive, so that a purged document can be planted in it.
    ASSERT_TRUE(archive({create(MakeDoc("Erster"))}, result)) << error;
    const std::string unchanged = create(MakeDoc("Eins", "alt"));
    const std::string changed = create(MakeDoc("Zwei", "alt"));
    const std::string blocked = create(MakeDoc("Blockiert"));
    {
        // The archive purged a document of that UUID before: the run stops there.
        std::unique_ptr<KnowledgeBase> archived = OpenKb(result.archive, owner);
        // Creating, trashing and purging under the same UUID leaves the archive with a record that
        // this document was deleted for good.
        ASSERT_TRUE(archived->createDocumentWithId(blocked, MakeDoc("Blockiert"), NowUtcTimestamp(), error)) << error;
        ASSERT_TRUE(archived->moveToTrash(archived->heads(blocked).front(), error)) << error;
        int purged = 0;
        ASSERT_TRUE(archived->purgeDocuments({blocked}, purged, error)) << error;
    }
    // The blocked document comes last in the selection, so the other two are already copied when
    // the run stops. Nothing may be deleted in the source by then.
    EXPECT_FALSE(archive({unchanged, changed, blocked}, result));
    EXPECT_EQ(error, "Im Archiv endgültig gelöscht: Blockiert");
    EXPECT_FALSE(info(unchanged, *kb).deleted);
    EXPECT_FALSE(info(changed, *kb).deleted);

    save(currentRevision(changed), MakeDoc("Zwei", "neu"));
    ASSERT_TRUE(archive({unchanged, changed}, result)) << error;
    // One document is removed. The changed one is reported in messages, and the run still
    // succeeds.
    EXPECT_EQ(result.archived, 1);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Zwei: seit dem Archivieren geändert, bleibt hier"});
    EXPECT_TRUE(kb->isPurgedDocument(unchanged));
    EXPECT_EQ(load(changed).body.blocks.front().runs.front().text, "neu");
    EXPECT_FALSE(info(changed, *kb).deleted);

    std::unique_ptr<KnowledgeBase> archived = OpenKb(result.archive, owner);
    // One head and one revision show that the rerun recognised the copy and did not store it a
    // second time.
    EXPECT_EQ(archived->heads(unchanged).size(), 1u);
    EXPECT_EQ(RawDb(result.archive).integer("SELECT COUNT(*) FROM revisions WHERE document_uuid = '" + unchanged + "'"),
              1);
    // The archive keeps the text of the failed run; the newer version exists only in the source.
    EXPECT_EQ(load(changed, archived.get()).body.blocks.front().runs.front().text, "alt");
}

TEST_F(Archive, FolderPaths)
{
    // Each entry holds UUID, parent and name. c and d are each other's parent, and the parent of e
    // does not exist.
    const std::map<std::string, KbFolder> folders = {
        {"a", {"a", "", "A"}},  {"b", {"b", "a", "B"}},     {"c", {"c", "d", "C"}},
        {"d", {"d", "c", "D"}}, {"e", {"e", "fehlt", "E"}},
    };
    struct Case
    {
        const char* folder;
        std::vector<std::string> names;
    };
    // From c the walk goes up to d, meets c again and stops, which gives D, C. A missing parent
    // ends the path at the folder itself, and an unknown folder gives an empty path.
    for (const Case& c : {Case{"b", {"A", "B"}}, Case{"c", {"D", "C"}}, Case{"e", {"E"}}, Case{"x", {}}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(FolderPathNames(folders, c.folder), c.names);
    }

    std::string existing;
    ASSERT_TRUE(kb->createFolder("Ä", "", existing, error)) << error;
    // The outer folder exists already and is used as it is, so only B is created. Asking again
    // returns the same UUID, which leaves two folders in all.
    const std::string inner = EnsureFolderPath(*kb, {"Ä", "B"}, error);
    ASSERT_FALSE(inner.empty()) << error;
    EXPECT_EQ(EnsureFolderPath(*kb, {"Ä", "B"}, error), inner);
    // No names mean no folder, so the empty result is not a failure here. A caller has to tell the
    // two apart.
    EXPECT_EQ(EnsureFolderPath(*kb, {}, error), "");
    std::map<std::string, KbFolder> now;
    for (const KbFolder& f : kb->folders()) {
        now[f.folder_uuid] = f;
    }
    EXPECT_EQ(now.size(), 2u);
    EXPECT_EQ(now[inner].parent, existing);
}

TEST(ArchiveFields, SetDocumentFieldMatchesTheExactName)
{
    KbdDocument doc = MakeDoc("Feld");
    // The two names differ only in the case of one letter, so a lookup that ignores case would
    // change the first field instead of the second.
    doc.fields = {KbdField{"$archived", "text", {json("klein")}, json()},
                  KbdField{"$Archived", "text", {json("alt"), json("zwei")}, json()}};
    // An existing field gets the new type, and all its values are replaced: two become one.
    SetDocumentField(doc, "$Archived", "datetime", "2024-05-01T10:00:00.000Z");
    // A name that is not there yet is appended, which makes three fields.
    SetDocumentField(doc, "$ArchivedAuthor", "text", "Erika");
    ASSERT_EQ(doc.fields.size(), 3u);
    EXPECT_EQ(doc.fields[0].values, std::vector<json>{json("klein")});
    EXPECT_EQ(doc.fields[1].type, "datetime");
    EXPECT_EQ(doc.fields[1].values, std::vector<json>{json("2024-05-01T10:00:00.000Z")});
    EXPECT_EQ(doc.fields[2].name, "$ArchivedAuthor");
}

} // namespace
