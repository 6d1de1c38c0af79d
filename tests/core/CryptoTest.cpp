// The primitives against published vectors (RFC 5869, RFC 7748, the GCM test cases of McGrew and
// Viega), the content layout with its tamper cases, and the identity-derived keys.
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "Hex.h"
#include "core/Crypto.h"

TEST(Hkdf, Rfc5869)
{
    struct Case
    {
        const char* name;
        std::string ikm, salt, info;
        std::size_t length;
        const char* okm;
    };
    const std::string ikm(22, '\x0b');
    // The output length of 42 is more than one 32-byte SHA-256 block, so the expansion has to
    // chain into a second block and cut it after 10 bytes.
    const Case cases[] = {
        {"test case 1", ikm, FromHex("000102030405060708090a0b0c"), FromHex("f0f1f2f3f4f5f6f7f8f9"), 42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"test case 3, empty salt and info", ikm, "", "", 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
        {"zero salt acts as empty salt", ikm, std::string(32, '\0'), "", 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_TRUE(HkdfSha256(c.ikm, c.salt, c.info, c.length, out));
        EXPECT_EQ(ToHex(out), c.okm);
    }
}

TEST(X25519, Rfc7748)
{
    // Section 6.1: both sides' public keys and the shared secret.
    const std::string alice = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const std::string bob = FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    std::string alicePublic;
    std::string bobPublic;
    ASSERT_TRUE(X25519PublicKey(alice.data(), alice.size(), alicePublic));
    ASSERT_TRUE(X25519PublicKey(bob.data(), bob.size(), bobPublic));
    EXPECT_EQ(ToHex(alicePublic), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(ToHex(bobPublic), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    std::string s1;
    std::string s2;
    // Each side combines its own private key with the other's public key. The first result is held
    // against the published value and the second against the first, so a mix-up of the arguments
    // cannot pass unnoticed.
    ASSERT_TRUE(X25519SharedSecret(alice, bobPublic, s1));
    ASSERT_TRUE(X25519SharedSecret(bob, alicePublic, s2));
    EXPECT_EQ(ToHex(s1), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(s1, s2);

    // Section 5.2: scalar and u-coordinate in, u-coordinate out.
    std::string out;
    // Here the function serves as plain scalar multiplication. The scalar begins with a5, whose
    // low three bits are not clear, so the published result only comes out if the scalar is
    // clamped first.
    ASSERT_TRUE(X25519SharedSecret(FromHex("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"),
                                   FromHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"), out));
    EXPECT_EQ(ToHex(out), "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
}

TEST(X25519, RefusesBadKeys)
{
    const std::string own = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    // The starting text shows whether a refusal writes to the output. A key of the wrong length
    // leaves it as it was, whereas a refused low-order point further down empties it.
    std::string secret = "unberührt";
    EXPECT_FALSE(X25519SharedSecret(own, std::string(31, '\x01'), secret));
    EXPECT_EQ(secret, "unberührt");
    // This time the private key is the one that is a byte short, with a public key of full length.
    EXPECT_FALSE(X25519SharedSecret(own.substr(1), own, secret));
    // Low-order points give an all-zero secret and are refused.
    EXPECT_FALSE(X25519SharedSecret(own, std::string(32, '\0'), secret));
    EXPECT_TRUE(secret.empty());
    std::string one(32, '\0');
    // Coordinates are little-endian, so setting the first byte makes u = 1, another low-order
    // point.
    one[0] = 1;
    EXPECT_FALSE(X25519SharedSecret(own, one, secret));

    std::string publicKey = "alt";
    // The buffer holds 32 bytes, but the length passed says 31; the refusal must come from that
    // length, and the old output stays.
    EXPECT_FALSE(X25519PublicKey(own.data(), 31, publicKey));
    EXPECT_EQ(publicKey, "alt");

    std::string ephemeralPrivate;
    std::string ephemeralPublic;
    ASSERT_TRUE(NewEphemeralX25519(ephemeralPrivate, ephemeralPublic));
    EXPECT_EQ(ephemeralPrivate.size(), 32u);
    EXPECT_EQ(ephemeralPublic.size(), 32u);
}

TEST(AesGcm, PublishedVectors)
{
    struct Case
    {
        const char* name;
        const char* key;
        const char* nonce;
        const char* aad;
        const char* plaintext;
        const char* sealed; // ciphertext then tag
    };
    // The second case has 20 bytes of associated data and 60 bytes of plaintext, which is three
    // full blocks and 12 bytes, so it also covers a partial last block. Its sealed form is 60 + 16
    // = 76 bytes.
    const Case cases[] = {
        {"test case 14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"test case 16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5"
         "aa0de657ba637b39",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
         "93ba7a0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sealed;
        ASSERT_TRUE(AesGcmSeal(FromHex(c.key), FromHex(c.nonce), FromHex(c.aad), FromHex(c.plaintext), sealed));
        EXPECT_EQ(ToHex(sealed), c.sealed);
        std::string opened;
        // Opens what the seal call has just produced, with the same nonce and associated data; GCM
        // cannot verify the tag if either differs.
        ASSERT_TRUE(AesGcmOpen(FromHex(c.key), FromHex(c.nonce), FromHex(c.aad), sealed, opened));
        EXPECT_EQ(ToHex(opened), c.plaintext);
    }
}

TEST(AesGcm, SizesAndEmptyPlaintext)
{
    const std::string key(32, 'k');
    const std::string nonce(12, 'n');
    std::string tagOnly;
    ASSERT_TRUE(AesGcmSeal(key, nonce, "", "", tagOnly));
    // With nothing to encrypt, the result is the 16-byte tag alone.
    EXPECT_EQ(tagOnly.size(), 16u);
    std::string out = "alt";
    // Three inputs that are each one byte short: a 31-byte key, an 11-byte nonce, and a sealed
    // text of 15 bytes that cannot even hold a tag. The output must survive them all unchanged.
    EXPECT_FALSE(AesGcmSeal(key.substr(1), nonce, "", "x", out));
    EXPECT_FALSE(AesGcmSeal(key, nonce.substr(1), "", "x", out));
    EXPECT_FALSE(AesGcmOpen(key, nonce, "", std::string(15, 'x'), out));
    EXPECT_EQ(out, "alt");
}

TEST(ContentSealing, RoundTripAndLayout)
{
    std::string key;
    ASSERT_TRUE(RandomBytes(32, key));
    for (const std::string& plaintext : {std::string(), std::string("Grüße"), std::string(100000, 'z')}) {
        SCOPED_TRACE(plaintext.size());
        std::string sealed;
        ASSERT_TRUE(EncryptContent(key, "aad", plaintext, sealed));
        // The overhead is 12 bytes of nonce in front and 16 bytes of tag behind. "Grüße" is 7
        // bytes in UTF-8 and so becomes 35; an empty plaintext becomes 28.
        EXPECT_EQ(sealed.size(), plaintext.size() + 28);
        std::string opened = "alt";
        ASSERT_TRUE(DecryptContent(key, "aad", sealed, opened));
        EXPECT_EQ(opened, plaintext);
    }
    std::string a;
    std::string b;
    ASSERT_TRUE(EncryptContent(key, "", "gleich", a));
    ASSERT_TRUE(EncryptContent(key, "", "gleich", b));
    // The nonce is the first 12 bytes of the sealed text. Using one twice under the same key would
    // break GCM, revealing the XOR of the two plaintexts and making forged tags possible.
    EXPECT_NE(a.substr(0, 12), b.substr(0, 12)) << "nonce must be fresh";

    std::string sealed = "alt";
    EXPECT_FALSE(EncryptContent(key.substr(1), "", "x", sealed));
    EXPECT_EQ(sealed, "alt");
    std::string opened;
    // One byte less than nonce and tag need together, so there is nothing that could be decrypted.
    EXPECT_FALSE(DecryptContent(key, "", std::string(27, '\0'), opened));
}

TEST(ContentSealing, EveryChangedBitFails)
{
    std::string key;
    ASSERT_TRUE(RandomBytes(32, key));
    const std::string plaintext = "geheimer Inhalt";
    std::string sealed;
    ASSERT_TRUE(EncryptContent(key, "dok|titel", plaintext, sealed));
    // Walks through nonce, ciphertext and tag alike: 15 bytes of plaintext give 43 sealed bytes,
    // and flipping the lowest and the highest bit of each makes 86 attempts.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        for (int bit : {0, 7}) {
            std::string damaged = sealed;
            damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
            // Filled beforehand, so that an empty string afterwards can only come from
            // DecryptContent clearing it.
            std::string opened = "alt";
            EXPECT_FALSE(DecryptContent(key, "dok|titel", damaged, opened)) << "byte " << i;
            EXPECT_TRUE(opened.empty()) << "partial plaintext left at byte " << i;
        }
    }
    std::string opened;
    // The associated data is not stored in the sealed text; the caller must supply it again
    // exactly, and one capital letter is enough to fail.
    EXPECT_FALSE(DecryptContent(key, "dok|Titel", sealed, opened));
    EXPECT_FALSE(DecryptContent(key, "", sealed, opened));
    std::string otherKey = key;
    otherKey[0] = static_cast<char>(otherKey[0] ^ 1);
    EXPECT_FALSE(DecryptContent(otherKey, "dok|titel", sealed, opened));
    // Without its last byte the final 16 bytes no longer line up with the tag.
    EXPECT_FALSE(DecryptContent(key, "dok|titel", sealed.substr(0, sealed.size() - 1), opened));
}

// Callers reuse one buffer for many bodies: whatever it held before, it ends holding exactly the new
// plaintext, no byte of an earlier, longer plaintext stays in its slack, and a failure empties it.
TEST(ContentSealing, ReusedOutputHoldsOnlyTheNewPlaintext)
{
    std::string key;
    ASSERT_TRUE(RandomBytes(32, key));
    struct Step
    {
        std::string plaintext;
        bool damaged;
    };
    // The order matters: equal size, then much shorter, then a failure, then growth past the old
    // capacity, then empty, and finally a failure on a tiny body after one of 7000 bytes. Each
    // step meets the storage that the previous one left behind.
    const Step steps[] = {{std::string(5000, 'A'), false},
                          {std::string(5000, 'B'), false},
                          {"kurz", false},
                          {std::string(3000, 'C'), true},
                          {std::string(20000, 'D'), false},
                          {"", false},
                          {std::string(7000, 'E'), false},
                          {"x", true}};
    // Declared outside the loop on purpose, since the buffer has to carry over from one step to
    // the next.
    std::string opened = "alt";
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        std::string sealed;
        ASSERT_TRUE(EncryptContent(key, "aad", steps[i].plaintext, sealed));
        if (steps[i].damaged) {
            // The tag is at the end, so this damages only the tag and leaves the ciphertext
            // intact.
            sealed.back() = static_cast<char>(sealed.back() ^ 1);
        }
        EXPECT_EQ(DecryptContent(key, "aad", sealed, opened), !steps[i].damaged);
        EXPECT_EQ(opened, steps[i].damaged ? std::string() : steps[i].plaintext);
        // The buffer's storage behind the text, read directly: it must not keep an earlier body.
        const std::string slack(opened.data() + opened.size(), opened.capacity() - opened.size());
        EXPECT_EQ(slack.find_first_not_of('\0'), std::string::npos);
    }
}

TEST(RandomBytes, Sizes)
{
    std::string out = "alt";
    // A request for zero bytes succeeds and still replaces the old content, here with nothing.
    EXPECT_TRUE(RandomBytes(0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(RandomBytes(48, out));
    EXPECT_EQ(out.size(), 48u);
}

TEST(SecureWipe, EmptiesAndSecretStringWipesMovedFrom)
{
    std::string secret = "streng geheimer Schlüssel, länger als der Puffer";
    SecureWipe(secret);
    EXPECT_TRUE(secret.empty());

    SecretString a{std::string(32, 'k')};
    SecretString b = std::move(a);
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move): moved-from must hold nothing
    EXPECT_EQ(b.bytes(), std::string(32, 'k'));
    SecretString c;
    // Copying must leave the source usable, which the comparison with b checks; the next
    // assignment then puts a shorter secret over the 32-byte one, and nothing of the longer text
    // may remain in the result.
    c = b;
    EXPECT_EQ(c.bytes(), b.bytes());
    c = SecretString{std::string("kurz")};
    EXPECT_EQ(c.bytes(), "kurz");
}
