// The trash: a tombstone revision puts a document there, a revision with its last content takes it
// out again; the content behind the tombstone survives pruning, and an encrypted document comes back
// encrypted for the same readers or not at all. A restore names the revision that wrote its content,
// here and on every partner, though pruning empties the tombstone it stands on.

#include "ImportFixture.h"
#include "core/Uuid.h"

namespace {

class Trash : public DocumentFixture
{
protected:
    bool trash(const std::string& revision) { return kb->moveToTrash(revision, error); }
    bool restore(const std::string& document) { return kb->restoreFromTrash(document, error); }

    std::string error;
};

TEST_F(Trash, TrashAndRestoreKeepTheLastContent)
{
    const std::string document = create(MakeDoc("Eins"));
    const std::string first = currentRevision(document);
    const std::string last = save(first, MakeDoc("Zwei", "letzter Stand"));
    ASSERT_TRUE(trash(last)) << error;
    const std::string tombstone = currentRevision(document);

    EXPECT_EQ(text("SELECT deleted || '|' || (body IS NULL) || '|' || (encryption IS NULL) FROM revisions "
                   "WHERE revision_uuid = '" +
                   tombstone + "'"),
              "1|1|1");
    EXPECT_EQ(kb->checkSignature("rev", tombstone).status, KbSignatureStatus::Valid);
    EXPECT_EQ(count("SELECT COUNT(*) FROM revision_resources WHERE revision_uuid = '" + tombstone + "'"), 0);
    // The content behind the tombstone survives pruning; the revision before it does not.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE revision_uuid = '" + last + "' AND body IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM revisions WHERE revision_uuid = '" + first + "' AND body IS NOT NULL"), 0);

    KbdDocument loaded;
    KbDocumentInfo info;
    ASSERT_TRUE(kb->loadDocument(document, loaded, info, error)) << error;
    EXPECT_TRUE(info.deleted);
    EXPECT_EQ(loaded.title, "Zwei");

    ASSERT_TRUE(restore(document)) << error;
    ASSERT_TRUE(kb->loadDocument(document, loaded, info, error)) << error;
    EXPECT_FALSE(info.deleted);
    EXPECT_EQ(WriteKbdDocument(loaded), WriteKbdDocument(MakeDoc("Zwei", "letzter Stand")));
    EXPECT_EQ(kb->heads(document).size(), 1u);
}

TEST_F(Trash, RefusalsNameTheState)
{
    const std::string document = create(MakeDoc("Eins"));
    const std::string unknown = Uuid::random().toString();
    EXPECT_FALSE(restore(document));
    EXPECT_EQ(error, "Dokument ist nicht im Papierkorb");
    EXPECT_FALSE(restore(unknown));
    EXPECT_EQ(error, "Dokument nicht gefunden: " + unknown);
    EXPECT_FALSE(trash(unknown));
    EXPECT_EQ(error, "Revision nicht gefunden: " + unknown);
    ASSERT_TRUE(trash(currentRevision(document))) << error;
    EXPECT_FALSE(trash(currentRevision(document)));
    EXPECT_EQ(error, "Dokument ist schon im Papierkorb");

    // A tombstone with no content behind it has nothing to bring back.
    RawDb(path).exec("UPDATE revisions SET body = NULL WHERE deleted = 0");
    EXPECT_FALSE(restore(document));
    EXPECT_EQ(error, "kein Inhalt zum Wiederherstellen");
}

TEST_F(Trash, OnlyTheNewestHeadDecides)
{
    // A deletion here and an edit elsewhere on the same revision leave two heads.
    const std::string document = create(MakeDoc("Basis"));
    const std::string base = currentRevision(document);
    ASSERT_TRUE(trash(base)) << error;
    const std::string tombstone = currentRevision(document);
    const std::string edit = save(base, MakeDoc("Bearbeitet"));
    ASSERT_EQ(kb->heads(document).size(), 2u);

    // The edit is the newer head: the document is not in the trash.
    RawDb(path).exec("UPDATE revisions SET created_at = '2999-01-01T00:00:00.000Z' WHERE revision_uuid = '" + edit +
                     "'");
    EXPECT_FALSE(restore(document));
    EXPECT_EQ(error, "Dokument ist nicht im Papierkorb");

    // The deletion is the newer head: restoring puts content over it, the conflict stays.
    RawDb(path).exec("UPDATE revisions SET created_at = '2000-01-01T00:00:00.000Z' WHERE revision_uuid = '" + edit +
                     "'");
    ASSERT_TRUE(restore(document)) << error;
    const std::vector<std::string> heads = kb->heads(document);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(RawDb(path).rows("SELECT parent_uuid FROM revision_parents WHERE revision_uuid = '" + heads[0] + "'"),
              (std::vector<std::string>{tombstone}));
    EXPECT_EQ(load(document).title, "Basis");
    EXPECT_EQ(text("SELECT deleted || '|' || conflict FROM documents"), "0|1");
}

TEST_F(Trash, EncryptedComesBackForTheSameReadersOnly)
{
    const Identity bert = MakeIdentity("Bert");
    ASSERT_TRUE(OpenKb(path, bert)->publishProfile(error)) << error;
    KbdDocument secret = MakeDoc("Geheim", "Inhalt");
    secret.readers = {bert.id};
    const std::string document = create(secret);
    ASSERT_TRUE(trash(currentRevision(document))) << error;
    const std::string envelope =
        text("SELECT body FROM revisions WHERE body IS NOT NULL AND document_uuid = '" + document + "'");

    // Someone who cannot open it cannot bring it back.
    const std::unique_ptr<KnowledgeBase> outsider = OpenKb(path, MakeIdentity("Clara"));
    EXPECT_FALSE(outsider->restoreFromTrash(document, error));
    EXPECT_EQ(error, "verschlüsselt: nur ein Empfänger kann es wiederherstellen");

    kb = OpenKb(path, bert);
    ASSERT_TRUE(restore(document)) << error;
    const KbdDocument restored = load(document);
    EXPECT_EQ(restored.title, "Geheim");
    EXPECT_EQ(restored.readers, (std::vector<std::string>{owner.id, bert.id}));
    const std::string current =
        text("SELECT body FROM revisions WHERE revision_uuid = '" + currentRevision(document) + "'");
    EXPECT_NE(current.find("x25519-aes256gcm-v1"), std::string::npos);
    // Same readers, same content key: the restored envelope wraps the key the trashed one did.
    json before;
    json after;
    ASSERT_TRUE(ParseJsonText(envelope, before, error));
    ASSERT_TRUE(ParseJsonText(current, after, error));
    std::string beforeKey;
    std::string afterKey;
    ASSERT_TRUE(UnwrapForIdentity(bert, before["encrypted"], document, beforeKey));
    ASSERT_TRUE(UnwrapForIdentity(bert, after["encrypted"], document, afterKey));
    EXPECT_EQ(beforeKey, afterKey);
}

class TrashAndPartner : public ImportRecords
{
};

TEST_F(TrashAndPartner, ARestoreNamesTheRevisionThatWroteItsContent)
{
    const std::string document = create(MakeDoc("Eins"));
    const std::string written = save(currentRevision(document), MakeDoc("Zwei", "vom Autor"));
    KbImportStats ignored;
    ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
    ASSERT_TRUE(kb->moveToTrash(written, error)) << error;
    const std::string tombstone = currentRevision(document);
    ASSERT_TRUE(kb->restoreFromTrash(document, error)) << error;
    const std::string restored = currentRevision(document);
    // Pruned: nothing of the tombstone tells it was one.
    EXPECT_EQ(text("SELECT deleted || '|' || (body IS NULL) || '|' || (signature IS NULL) FROM revisions "
                   "WHERE revision_uuid = '" +
                   tombstone + "'"),
              "0|1|1");

    KbRevisionInfo origin;
    ASSERT_TRUE(kb->restoredOrigin(restored, origin));
    EXPECT_EQ(origin.revision_uuid, written);
    // Trashed and restored again, it still carries what the first revision wrote.
    ASSERT_TRUE(kb->moveToTrash(restored, error)) << error;
    const std::string secondTombstone = currentRevision(document);
    ASSERT_TRUE(kb->restoreFromTrash(document, error)) << error;
    const std::string again = currentRevision(document);
    ASSERT_TRUE(kb->restoredOrigin(again, origin));
    EXPECT_EQ(origin.revision_uuid, written);

    // A partner that has the author's revision knows the restore too; one that came later, when only an
    // empty stand-in of that revision was left to send, is told no name it cannot check.
    ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
    std::string failure;
    std::unique_ptr<KnowledgeBase> fresh =
        KnowledgeBase::create(folder.path("fresh.kb"), "", MakeIdentity("Clara"), failure, kb->databaseUuid());
    ASSERT_TRUE(fresh) << failure;
    for (const KbLogEntry& entry : kb->logSince(0)) {
        KbRecord rec;
        ASSERT_TRUE(kb->exportRecord(entry.kind, entry.recordUuid, rec, error)) << error;
        ASSERT_TRUE(fresh->importRecords(PartnerOf(*kb), {rec}, entry, FetchFrom(*kb), ignored, error))
            << entry.kind << " " << error;
    }
    ASSERT_TRUE(peerKb->restoredOrigin(again, origin));
    EXPECT_EQ(origin.revision_uuid, written);
    EXPECT_EQ(origin.replica_uuid, kb->replicaUuid());
    EXPECT_EQ(origin.author, "Erika");
    EXPECT_FALSE(fresh->restoredOrigin(again, origin));

    // An edit is no restore, here or on the partner that made it, though it carries the restore's note
    // along as a version that does not know it does.
    KbdDocument edit = MakeDoc("Drei");
    edit.body.extra = json{{"restored", {{"origin", written}, {"tombstone", secondTombstone}}}};
    const std::string edited = save(again, edit, peerKb.get());
    EXPECT_FALSE(peerKb->restoredOrigin(edited, origin));
    ASSERT_TRUE(Pull(*peerKb, *kb, ignored, error)) << error;
    for (const std::string& revision : {edited, written}) {
        EXPECT_FALSE(kb->restoredOrigin(revision, origin)) << revision;
    }
    // Nor does the restore's own note show in the document or stop a save of it unchanged.
    EXPECT_EQ(WriteKbdDocument(load(document)), WriteKbdDocument(MakeDoc("Drei")));
}

} // namespace
