// Encryption keys for documents: which published keys are offered (latest per ID, validly signed,
// not handed over to an ID with a key of its own) and how an envelope's content key is opened by
// the current ID or a predecessor.

#include <nlohmann/json.hpp>

#include "StoreTestSupport.h"
#include "core/Base64.h"
#include "core/CanonicalBytes.h"
#include "core/Crypto.h"
#include "core/Uuid.h"

namespace {

// The fixture creates a new file owned by `owner` for each test, and the first test shows that
// this already publishes the owner's key. Declaration order matters: `folder` and `owner` must
// exist before `kb` is built from them, and `kb` is destroyed before the folder.
class Keys : public ::testing::Test
{
protected:
    // Keeps the order of encryptionKeys(), so comparisons with a list check the order too.
    std::vector<std::string> offeredIds()
    {
        std::vector<std::string> ids;
        for (const KbEncryptionKey& key : kb->encryptionKeys()) {
            ids.push_back(key.identityUuid);
        }
        return ids;
    }

    static std::string X25519Public(const Identity& identity)
    {
        std::string privateKey;
        std::string publicKey;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure here is
        // recorded and the test runs on.
        EXPECT_TRUE(identity.x25519KeyPair(privateKey, publicKey));
        return publicKey;
    }

    // One "recipients" entry with `contentKey` wrapped for `reader`.
    static nlohmann::json RecipientEntry(const Identity& reader, const std::string& document,
                                         const std::string& contentKey)
    {
        // The ID and public key go in first; WrapContentKey then fills `ephemeral` and `wrapped`,
        // with the document UUID as context.
        WrappedKey entry;
        entry.identity = reader.id;
        entry.recipientPublicKey = X25519Public(reader);
        EXPECT_TRUE(WrapContentKey(contentKey, document, entry));
        return {{"identity", reader.id},
                {"ekey", "e"},
                {"ephemeral", Base64Encode(entry.ephemeral)},
                {"wrapped", Base64Encode(entry.wrapped)}};
    }

    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(folder.path("k.kb"), owner);
    const std::string document = Uuid::random().toString();
    const std::string contentKey = std::string(32, '\x5a');
};

TEST_F(Keys, OnlyTheLatestValidKeyOfAnIdIsOffered)
{
    const std::vector<KbEncryptionKey> keys = kb->encryptionKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].identityUuid, owner.id);
    EXPECT_EQ(keys[0].name, "Erika");
    EXPECT_EQ(keys[0].publicKey, X25519Public(owner));

    // A later key record of the same ID replaces the first.
    const std::string record = Uuid::random().toString();
    // Far in the future, so this record is later than the one stored when the file was created.
    const std::string later = "2999-01-01T00:00:00.000Z";
    const std::string newKey(32, 'n');
    std::string signature;
    std::string error;
    // The signature covers the database, the record UUID and these fields in this order. The
    // stored record must carry the same values, or the key would not count as validly signed.
    ASSERT_TRUE(owner.sign(CanonicalRecordBytes("ekey", kb->databaseUuid(), record, {owner.id, newKey, later}),
                           signature, error));
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        KnowledgeBaseTestAccess::storeRecord(
            *kb,
            KbRecord{
                "ekey",
                record,
                {{"identity_uuid", owner.id}, {"public_key", newKey}, {"created_at", later}, {"signature", signature}},
                {}});
    });
    ASSERT_EQ(kb->encryptionKeys().size(), 1u);
    EXPECT_EQ(kb->encryptionKeys()[0].recordUuid, record);

    RawDb(folder.path("k.kb"))
        .exec("UPDATE encryption_keys SET signature = zeroblob(64) WHERE record_uuid = '" + record + "'");
    // The first key is still stored and its signature is untouched, yet nothing is offered: a bad
    // latest record does not bring back an older one.
    EXPECT_TRUE(kb->encryptionKeys().empty());
}

TEST_F(Keys, HandedOverIdIsOfferedOnlyWhileItsSuccessorHasNoKey)
{
    Identity successor = MakeIdentity("Erika neu");
    IdentitySuccession handOver;
    std::string error;
    ASSERT_TRUE(owner.makeSuccession(successor, handOver, error)) << error;
    kb = OpenKb(folder.path("k.kb"), successor);
    ASSERT_TRUE(kb->publishProfile(error)) << error;
    EXPECT_EQ(offeredIds(), (std::vector<std::string>{successor.id, owner.id}));

    // Making the succession changed nothing in the file; the owner's key drops out only once the
    // record is inserted.
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::insertSuccession(*kb, handOver); });
    EXPECT_EQ(offeredIds(), std::vector<std::string>{successor.id});

    // The succession stays stored, so the owner's return depends only on the successor's missing
    // key.
    RawDb(folder.path("k.kb")).exec("DELETE FROM encryption_keys WHERE identity_uuid = '" + successor.id + "'");
    EXPECT_EQ(offeredIds(), std::vector<std::string>{owner.id});
}

TEST_F(Keys, EnvelopeOpensForTheCurrentIdOrAPredecessor)
{
    const Identity other = MakeIdentity("Fremd");
    // Valid Base64 around bytes that are no real wrap. It stands before the good entry for the
    // same ID, so unwrapping must go on after a failed attempt.
    nlohmann::json damaged = RecipientEntry(owner, document, contentKey);
    damaged["wrapped"] = Base64Encode(std::string(48, 'x'));
    const nlohmann::json envelope = {
        {"recipients",
         {RecipientEntry(other, document, contentKey), damaged, RecipientEntry(owner, document, contentKey)}}};
    EXPECT_EQ(KnowledgeBaseTestAccess::unwrapContentKey(*kb, document, envelope), contentKey);
    // The document UUID is the wrap's context.
    EXPECT_EQ(KnowledgeBaseTestAccess::unwrapContentKey(*kb, Uuid::random().toString(), envelope), "");
    EXPECT_EQ(KnowledgeBaseTestAccess::unwrapContentKey(*kb, document, nlohmann::json::object()), "");

    const nlohmann::json forOther = {{"recipients", {RecipientEntry(other, document, contentKey)}}};
    EXPECT_EQ(KnowledgeBaseTestAccess::unwrapContentKey(*kb, document, forOther), "");
    // The same envelope gave an empty key just before, so the predecessor's key alone opens it.
    KnowledgeBaseTestAccess::setPredecessors(*kb, {other});
    EXPECT_EQ(KnowledgeBaseTestAccess::unwrapContentKey(*kb, document, forOther), contentKey);

    // A locked ID cannot unwrap at all.
    std::string key;
    // The envelope holds a good entry for this ID, so the failure comes from the lock alone.
    EXPECT_FALSE(UnwrapForIdentity(Locked(owner), envelope, document, key));
    EXPECT_EQ(key, "");
}

} // namespace
