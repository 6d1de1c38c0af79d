// Content-key wrapping for one reader and the keys derived from an identity's private key.
#include <gtest/gtest.h>

#include "Hex.h"
#include "core/Crypto.h"

namespace {

// The entry holds the reader's public key and the private half stays beside it, so a test can wrap
// to the entry and then open the result.
struct Reader
{
    std::string privateKey;
    WrappedKey entry;
};

Reader MakeReader(const std::string& identity)
{
    Reader reader;
    // Checked with EXPECT because ASSERT returns without a value and so does not compile in a
    // function that returns a Reader.
    EXPECT_TRUE(NewEphemeralX25519(reader.privateKey, reader.entry.recipientPublicKey));
    reader.entry.identity = identity;
    reader.entry.ekey = "ekey-record";
    return reader;
}

const char kDocument[] = "3f1c2a9e-0d4b-4c6f-9a1e-5b7d8c9e0f12";
const char kReader[] = "8a5b1c2d-3e4f-8a6b-9c7d-0e1f2a3b4c5d";

} // namespace

TEST(KeyWrap, RoundTripWithFreshEphemeral)
{
    std::string contentKey;
    ASSERT_TRUE(RandomBytes(32, contentKey));
    Reader reader = MakeReader(kReader);
    // Both copies start from the same unwrapped entry, so any difference after wrapping comes from
    // the wrapping itself.
    WrappedKey first = reader.entry;
    WrappedKey second = reader.entry;
    ASSERT_TRUE(WrapContentKey(contentKey, kDocument, first));
    ASSERT_TRUE(WrapContentKey(contentKey, kDocument, second));
    // 32 bytes of encrypted content key plus the 16-byte GCM tag make 48.
    EXPECT_EQ(first.wrapped.size(), 48u);
    EXPECT_EQ(first.ephemeral.size(), 32u);
    EXPECT_EQ(first.ekey, "ekey-record");
    // Each call makes its own ephemeral key pair, so wrapping the same content key twice for the
    // same reader and document gives different bytes, and both still open.
    EXPECT_NE(first.ephemeral, second.ephemeral);
    EXPECT_NE(first.wrapped, second.wrapped);
    for (const WrappedKey& entry : {first, second}) {
        std::string opened;
        ASSERT_TRUE(UnwrapContentKey(entry, kDocument, reader.privateKey, opened));
        EXPECT_EQ(opened, contentKey);
    }
}

TEST(KeyWrap, TamperingFails)
{
    std::string contentKey;
    ASSERT_TRUE(RandomBytes(32, contentKey));
    Reader reader = MakeReader(kReader);
    ASSERT_TRUE(WrapContentKey(contentKey, kDocument, reader.entry));
    // Same identity text but another key pair, so the case using it fails because of the private
    // key alone.
    Reader stranger = MakeReader(kReader);

    struct Case
    {
        const char* name;
        WrappedKey entry;
        std::string context;
        std::string privateKey;
    };
    // Applies one change to a copy of the valid entry and leaves the original intact, so each case
    // differs from a working one in a single point.
    auto changed = [&](auto change) {
        WrappedKey entry = reader.entry;
        change(entry);
        return entry;
    };
    // In the 48 wrapped bytes, 0 to 31 are the encrypted key and 32 to 47 the tag: index 5 hits
    // the key, index 47 the last tag byte. Cut to 15 bytes, the entry cannot even hold a tag. The
    // identity case turns the leading 8 into 9, which must fail although the identity is no part
    // of the encrypted key.
    const Case cases[] = {
        {"other context", reader.entry, "anderes-dokument", reader.privateKey},
        {"other identity", changed([](WrappedKey& e) { e.identity[0] = '9'; }), kDocument, reader.privateKey},
        {"other reader key", reader.entry, kDocument, stranger.privateKey},
        {"changed wrapped", changed([](WrappedKey& e) { e.wrapped[5] ^= 1; }), kDocument, reader.privateKey},
        {"changed tag", changed([](WrappedKey& e) { e.wrapped[47] ^= 0x80; }), kDocument, reader.privateKey},
        {"changed ephemeral", changed([](WrappedKey& e) { e.ephemeral[3] ^= 1; }), kDocument, reader.privateKey},
        {"short wrapped", changed([](WrappedKey& e) { e.wrapped.resize(15); }), kDocument, reader.privateKey},
        {"short reader key", reader.entry, kDocument, reader.privateKey.substr(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so the check for empty proves that a failed unwrap clears the output
        // and no stale key is left for the caller.
        std::string opened = "alt";
        EXPECT_FALSE(UnwrapContentKey(c.entry, c.context, c.privateKey, opened));
        EXPECT_TRUE(opened.empty());
    }
}

TEST(KeyWrap, RefusesBadInput)
{
    Reader reader = MakeReader(kReader);
    WrappedKey entry = reader.entry;
    // One byte short of the 32 a content key must have.
    EXPECT_FALSE(WrapContentKey(std::string(31, 'k'), kDocument, entry));
    entry.recipientPublicKey = std::string(32, '\0'); // low-order point
    // The content key has the right length this time, so the refusal can only come from the
    // recipient's public key.
    EXPECT_FALSE(WrapContentKey(std::string(32, 'k'), kDocument, entry));
    EXPECT_TRUE(entry.ephemeral.empty());
    EXPECT_TRUE(entry.wrapped.empty());

    // A wrapped key of another length than 32 bytes is not a content key.
    std::string sealedShort;
    // WrapContentKey refuses a key that is not 32 bytes long, so this entry is put together by
    // hand from the lower-level calls, with the reader's identity as the authenticated data.
    std::string shared;
    std::string wrapKey;
    std::string ephemeralPrivate;
    std::string ephemeralPublic;
    ASSERT_TRUE(NewEphemeralX25519(ephemeralPrivate, ephemeralPublic));
    ASSERT_TRUE(X25519SharedSecret(ephemeralPrivate, reader.entry.recipientPublicKey, shared));
    ASSERT_TRUE(DeriveWrapKey(shared, ephemeralPublic, reader.entry.recipientPublicKey, kDocument, wrapKey));
    // Sealing 16 key bytes yields 16 + 16 = 32 bytes, long enough to contain a tag, so the length
    // of the key inside is what is wrong here.
    ASSERT_TRUE(AesGcmSeal(wrapKey, std::string(12, '\0'), kReader, std::string(16, 'k'), sealedShort));
    WrappedKey shortEntry = reader.entry;
    shortEntry.ephemeral = ephemeralPublic;
    shortEntry.wrapped = sealedShort;
    std::string opened;
    EXPECT_FALSE(UnwrapContentKey(shortEntry, kDocument, reader.privateKey, opened));
}

TEST(IdentityKeys, DeterministicAndDistinct)
{
    const std::string identityKey = FromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    std::string x1;
    std::string p1;
    std::string x2;
    std::string p2;
    // Two derivations from one identity key must agree, since a key that came out differently
    // later could no longer open what was wrapped for the first one.
    ASSERT_TRUE(DeriveX25519KeyPair(identityKey, x1, p1));
    ASSERT_TRUE(DeriveX25519KeyPair(identityKey, x2, p2));
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(p1, p2);
    std::string derivedPublic;
    // Recomputes the public half from the private one, which shows that the pair belongs together
    // and not merely that it is repeatable.
    ASSERT_TRUE(X25519PublicKey(x1.data(), x1.size(), derivedPublic));
    EXPECT_EQ(derivedPublic, p1);

    std::string expected;
    // The label is part of the derivation: changing it, or the hash, gives every identity another
    // key pair. The private key is the derived 32 bytes exactly as they come out.
    ASSERT_TRUE(HkdfSha256(identityKey, "", "Tovix X25519 v1", 32, expected));
    EXPECT_EQ(x1, expected);
    std::string databaseKey;
    ASSERT_TRUE(DeriveDatabaseKey(identityKey, databaseKey));
    ASSERT_TRUE(HkdfSha256(identityKey, "", "Tovix Datenbankdatei v1", 32, expected));
    EXPECT_EQ(databaseKey, expected);
    // Both keys come from the same identity key, and only the label keeps them apart.
    EXPECT_NE(databaseKey, x1);

    std::string untouched = "alt";
    std::string untouchedPublic = "alt";
    EXPECT_FALSE(DeriveDatabaseKey("", untouched)); // a locked identity has no private key
    // 31 bytes instead of 32. Unlike UnwrapContentKey, the derivations leave their outputs as they
    // were on failure.
    EXPECT_FALSE(DeriveX25519KeyPair(identityKey.substr(1), untouched, untouchedPublic));
    EXPECT_EQ(untouched, "alt");
    EXPECT_EQ(untouchedPublic, "alt");
}
