// A database handed over from one ID to another: documents encrypted for the old ID come out
// encrypted for the new one (in the trash too), those it cannot open stay as they are and are
// counted, the hand-over and the new profile are recorded, and the file opens only with the new key.

#include <set>

#include <nlohmann/json.hpp>

#include "DocumentFixture.h"
#include "core/Crypto.h"
#include "core/IdentitySuccession.h"
#include "model/Json.h"

// Moves a database that already holds documents from one ID to another, either directly through
// switchIdentity or afterwards through adoptPredecessors. The constructor creates the file under
// Erika's identity and lets Clara publish her profile in it, so both can be readers. A test then
// stores documents, obtains a hand-over from handOver, makes the change, and compares head
// revisions, envelope recipients and the two counts with what was there before. Checks of who can
// open the file come last, after the test has released its own handle.
class IdentityChange : public DocumentFixture
{
protected:
    IdentityChange()
    {
        std::string failure;
        secretKb = KnowledgeBase::create(secretPath, "Geheim", erika, failure, {}, true);
        EXPECT_TRUE(secretKb) << failure;
        // The handle opened as Clara is a temporary that closes at the end of this statement; her
        // profile stays behind in the file.
        EXPECT_TRUE(OpenKb(secretPath, clara)->publishProfile(failure)) << failure;
    }

    // The given IDs are the whole reader list: {clara.id} leaves Erika out and yields a document
    // that her switch has to pass over.
    KbdDocument secret(const std::string& title, std::vector<std::string> readers)
    {
        KbdDocument document = MakeDoc(title, "vertraulich");
        document.readers = std::move(readers);
        return document;
    }

    // A document of Erika's whose only revision is an envelope with these recipients, stored as a
    // peer would have sent it.
    std::string envelopeDocument(const std::string& recipients)
    {
        const std::string document = Uuid::random().toString();
        const std::string body = R"({"body":[],"encrypted":{"ciphertext":"AAAA","recipients":)" + recipients +
                                 R"(,"scheme":"x25519-aes256gcm-v1"},"format":"KBD","title":"Fremd","version":2})";
        const std::string createdAt = "2024-03-01T10:00:00.000Z";
        // The last empty braces are the parent list, which makes this a first revision.
        KbRecord rec{"rev", Uuid::random().toString(), {}, {}};
        rec.fields = {{"document_uuid", document},
                      {"author", erika.name},
                      {"replica_uuid", secretKb->replicaUuid()},
                      {"created_at", createdAt},
                      {"deleted", "0"},
                      {"body", body},
                      {"author_id", erika.id},
                      {"encryption", kKbEncryptionScheme}};
        // Signed after the other fields are in place, because the signature has to match the
        // record as it is stored.
        rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(*secretKb, rec);
        KnowledgeBaseTestAccess::inTransaction(*secretKb, [&] {
            KnowledgeBaseTestAccess::storeRecord(*secretKb, rec);
            KnowledgeBaseTestAccess::appendLog(*secretKb, "rev", rec.uuid);
            KnowledgeBaseTestAccess::reindexDocument(*secretKb, document);
        });
        return document;
    }

    // The stored record; the file is page-encrypted, so it is read through the object.
    KbRecord revisionRecord(const std::string& revision, KnowledgeBase* from = nullptr)
    {
        KbRecord rec;
        // With from left null this reads secretKb, so a test that has reset secretKb must pass the
        // handle it reopened.
        EXPECT_TRUE((from ? from : secretKb.get())->exportRecord("rev", revision, rec, error)) << error;
        return rec;
    }

    // Collects the identities named in the stored envelope, as a set, so their order does not
    // matter. An unencrypted body gives an empty set: the non-const operator[] inserts null
    // values, and a loop over null visits nothing.
    std::set<std::string> recipientsOf(const std::string& revision, KnowledgeBase* from = nullptr)
    {
        json body;
        std::string ignored;
        EXPECT_TRUE(ParseJsonText(revisionRecord(revision, from).fields["body"], body, ignored));
        std::set<std::string> identities;
        for (const json& recipient : body["encrypted"]["recipients"]) {
            identities.insert(recipient["identity"].get<std::string>());
        }
        return identities;
    }

    std::size_t revisionCount()
    {
        std::size_t revisions = 0;
        for (const KbLogEntry& entry : secretKb->logSince(0)) {
            revisions += entry.kind == "rev" ? 1 : 0;
        }
        return revisions;
    }

    // Needs a document that has a head, since front() on an empty vector is undefined. For a
    // trashed document the head is its tombstone, not the content.
    std::string headOf(const std::string& document) { return secretKb->heads(document).front(); }

    IdentitySuccession handOver(const Identity& from, const Identity& to)
    {
        IdentitySuccession succession;
        EXPECT_TRUE(from.makeSuccession(to, succession, error)) << error;
        return succession;
    }

    Identity erika = MakeIdentity("Erika", true);
    Identity renewed = MakeIdentity("Erika neu", true);
    Identity clara = MakeIdentity("Clara");
    // The base class is constructed before these members, so folder is ready for use here.
    std::string secretPath = folder.path("geheim.kb");
    std::unique_ptr<KnowledgeBase> secretKb;
    std::string error;
    // Index 0 counts the documents re-encrypted, index 1 those addressed to the old ID that could
    // not be opened. No real count is -1, so entries left unset fail the expectations.
    int counts[2] = {-1, -1};
};

TEST_F(IdentityChange, SwitchReencryptsForTheNewIdAndRekeysTheFile)
{
    std::string imageId;
    ASSERT_TRUE(secretKb->putBlob("PNG-Bytes", imageId, error)) << error;
    KbdDocument withImage = ImageDocument("Gemeinsam", imageId);
    withImage.readers = {erika.id, clara.id};
    const std::string shared = create(withImage, secretKb.get());
    const std::string trashed = create(secret("Papierkorb", {erika.id}), secretKb.get());
    ASSERT_TRUE(secretKb->moveToTrash(headOf(trashed), error)) << error;
    const std::string trashedAt = revisionRecord(headOf(trashed)).fields["created_at"];
    const std::string forClara = create(secret("Für Clara", {clara.id}), OpenKb(secretPath, clara).get());
    const std::string plain = create(MakeDoc("Offen"), secretKb.get());
    // For Erika, but not to be opened: a number where a text belongs, and a key that does not unwrap.
    const std::string damaged =
        envelopeDocument(R"([{"ekey":"","ephemeral":5,"identity":")" + erika.id + R"(","wrapped":""}])");
    const std::string closed =
        envelopeDocument(R"([{"ekey":"","ephemeral":"AAAA","identity":")" + erika.id + R"(","wrapped":"AAAA"}])");
    // Heads are noted before the switch: a document written anew would get another head revision,
    // so an equal head afterwards shows it was left alone.
    std::map<std::string, std::string> untouched;
    for (const std::string& document : {forClara, plain, damaged, closed}) {
        untouched[document] = headOf(document);
    }

    const IdentitySuccession succession = handOver(erika, renewed);
    ASSERT_TRUE(secretKb->switchIdentity(renewed, succession, counts, error)) << error;
    // The two re-encrypted are shared and trashed, the two left over are damaged and closed. The
    // document for Clara does not name Erika and the plain one has no envelope, so neither is
    // counted.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(secretKb->identity().id, renewed.id);
    EXPECT_TRUE(secretKb->hasRecord("succ", succession.record));
    EXPECT_EQ(secretKb->checkSignature("succ", succession.record).status, KbSignatureStatus::Valid);

    // Only Erika's place in the envelope changes hands; Clara must remain a reader.
    EXPECT_EQ(recipientsOf(headOf(shared)), (std::set<std::string>{renewed.id, clara.id}));
    const KbdDocument opened = load(shared, secretKb.get());
    EXPECT_FALSE(opened.encrypted);
    EXPECT_EQ(opened.plainText(), withImage.plainText());
    std::string image;
    EXPECT_TRUE(secretKb->readBlob(imageId, image, error)) << error;
    EXPECT_EQ(image, "PNG-Bytes");

    // Still in the trash, with its trash time, and readable for the new ID.
    const std::vector<KbDocumentInfo> trash = secretKb->listDocuments(kKbListTrash);
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0].document_uuid, trashed);
    // The head is a tombstone without the content, so the recipients are checked on its single
    // parent, the revision that restoring would need.
    const KbRecord tombstone = revisionRecord(headOf(trashed));
    EXPECT_EQ(tombstone.fields.at("created_at"), trashedAt);
    ASSERT_EQ(tombstone.parents.size(), 1u);
    EXPECT_EQ(recipientsOf(tombstone.parents[0]), std::set<std::string>{renewed.id});
    EXPECT_FALSE(load(trashed, secretKb.get()).encrypted);

    for (const auto& [document, head] : untouched) {
        EXPECT_EQ(headOf(document), head);
    }
    // Released first, so the following checks open the file afresh instead of beside a live
    // handle.
    secretKb.reset();
    EXPECT_FALSE(OpensOnlyWith(secretPath, erika));
    EXPECT_TRUE(OpensOnlyWith(secretPath, renewed));
}

TEST_F(IdentityChange, HandOverIsStoredOnlyWhenItNamesBothIds)
{
    const std::size_t revisions = revisionCount();
    const IdentitySuccession foreign = handOver(clara, renewed);
    // Switching to the ID already in use succeeds and touches nothing, whatever hand-over comes
    // with it.
    ASSERT_TRUE(secretKb->switchIdentity(erika, foreign, counts, error)) << error;
    EXPECT_EQ(counts[0] + counts[1], 0);
    EXPECT_EQ(secretKb->identity().id, erika.id);

    EXPECT_FALSE(secretKb->switchIdentity(Locked(renewed), foreign, counts, error));
    EXPECT_EQ(error, "Die neue ID ist nicht entsperrt");

    // The switch itself goes through, but this hand-over leads from Clara, not Erika, and is
    // therefore not stored. No document exists to re-encrypt, so the revision count stays the
    // same.
    ASSERT_TRUE(secretKb->switchIdentity(renewed, foreign, counts, error)) << error;
    EXPECT_FALSE(secretKb->hasRecord("succ", foreign.record));
    EXPECT_EQ(revisionCount(), revisions);
}

TEST_F(IdentityChange, NewIdFinishesWhatItsPredecessorLeft)
{
    const std::string document = create(secret("Alt", {erika.id}), secretKb.get());
    secretKb.reset();
    // The new ID's file carries Erika's private key sealed for it.
    IdentitySuccession succession = handOver(erika, renewed);
    std::string sealingKey;
    // The sealing key comes from the new private key and the new ID, and the old ID is bound in as
    // additional data, so the sealed key fits only this pair.
    ASSERT_TRUE(HkdfSha256(renewed.privateKey, std::string(), kPredecessorKeyInfo + renewed.id, 32, sealingKey));
    ASSERT_TRUE(EncryptContent(sealingKey, PredecessorKeyAad(erika.id), erika.privateKey, succession.oldPrivateKey));
    renewed.successions.push_back(succession);

    std::unique_ptr<KnowledgeBase> reopened = OpenKb(secretPath, renewed);
    // Opening alone does not convert anything: the document stays closed to the new ID until
    // adoptPredecessors has run.
    EXPECT_TRUE(load(document, reopened.get()).encrypted);
    EXPECT_FALSE(reopened->adoptPredecessors(erika, counts, error));
    EXPECT_EQ(error, "Die Datenbank ist mit einer anderen ID geöffnet");
    ASSERT_TRUE(reopened->adoptPredecessors(renewed, counts, error)) << error;
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 0);
    EXPECT_TRUE(reopened->hasRecord("succ", succession.record));
    EXPECT_FALSE(load(document, reopened.get()).encrypted);
    EXPECT_EQ(recipientsOf(reopened->heads(document).front(), reopened.get()), std::set<std::string>{renewed.id});
    reopened.reset();
    EXPECT_FALSE(OpensOnlyWith(secretPath, erika));
    EXPECT_TRUE(OpensOnlyWith(secretPath, renewed));
}
