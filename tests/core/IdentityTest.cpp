// The ID in memory: derived UUID and fingerprint, the password envelope and its bounds, signatures and
// the keys derived from the private key.
#include "Hex.h"
#include "IdentityTestSupport.h"

#include "core/Base64.h"
#include "core/Identity.h"

#include <cstdlib>
#include <regex>

#include <openssl/evp.h>

// Exercises an Identity through its states: created or rebuilt from a private key, protected by a
// password, locked and unlocked again. The public key yields the UUID and the fingerprint; the
// private key yields signatures, the database key and the X25519 pair, and these stop working
// while the ID is locked. setPassword seals the private key into salt, nonce and ciphertext, which
// unlock and verifyPassword open again. It needs the private key in memory, so it has to come
// before lock. Failing calls report through a shared error string, which is compared right after
// the call that set it.
TEST(Identity, CreateGivesNewKeysAndFromPrivateKeyIsDeterministic)
{
    // Both get the same name, so the differences below come from the keys.
    const Identity first = NewIdentity("Anna");
    const Identity second = NewIdentity("Anna");
    EXPECT_NE(first.publicKey, second.publicKey);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(Fingerprint(first.publicKey), Fingerprint(second.publicKey));
    EXPECT_EQ(first.privateKey.size(), 32u);
    EXPECT_FALSE(first.isProtected);
    EXPECT_EQ(first.createdAt.size(), 24u);

    Identity again;
    std::string error;
    ASSERT_TRUE(Identity::fromPrivateKey("Anna", first.privateKey, again, error)) << error;
    EXPECT_EQ(again.publicKey, first.publicKey);
    EXPECT_EQ(again.id, first.id);

    // One byte short, one byte long and empty: a private key has to be exactly 32 bytes.
    for (const std::string& bad : {std::string(31, 'x'), std::string(33, 'x'), std::string()}) {
        // Starts as a filled ID to show that a refused key leaves the caller's object as it was.
        Identity untouched = first;
        EXPECT_FALSE(Identity::fromPrivateKey("x", bad, untouched, error));
        EXPECT_EQ(error, "ungültiger privater Schlüssel");
        EXPECT_EQ(untouched.id, first.id);
    }
}

TEST(Identity, UuidAndFingerprintComeFromTheKeyDigest)
{
    // Known answer: the key of this seed has the SHA-256 digest 47c16f7cc02f64d93dc77e2c7ab8c9ab…
    std::string publicKey;
    ASSERT_TRUE(Base64Decode("cw5tPV3J5sKulUTFcKhc6dUleN7JVX7ltW11HrHgq3c=", publicKey));
    // The UUID is the first 16 digest bytes with two digits altered: the version digit makes 64d9
    // into 84d9, and the variant bits 10 turn the 3 of 3dc7 (0011) into b (1011). The fingerprint
    // keeps the same 16 bytes unaltered.
    EXPECT_EQ(IdentityUuidFromKey(publicKey), "47c16f7c-c02f-84d9-bdc7-7e2c7ab8c9ab");
    EXPECT_EQ(Fingerprint(publicKey), "47c1 6f7c c02f 64d9 3dc7 7e2c 7ab8 c9ab");

    const std::regex uuidShape("[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::regex fingerprintShape("([0-9a-f]{4} ){7}[0-9a-f]{4}");
    // Repeated over random keys because the variant digit takes one of four values, depending on
    // the digest.
    for (int i = 0; i < 20; ++i) {
        const Identity identity = NewIdentity("x");
        EXPECT_TRUE(std::regex_match(identity.id, uuidShape)) << identity.id;
        const std::string fingerprint = Fingerprint(identity.publicKey);
        EXPECT_TRUE(std::regex_match(fingerprint, fingerprintShape)) << fingerprint;
        // The first eight digits are untouched by version and variant, so they must agree;
        // position 4 of the fingerprint is a blank and is skipped, as in 47c1 + 6f7c = 47c16f7c.
        EXPECT_EQ(identity.id.substr(0, 8), fingerprint.substr(0, 4) + fingerprint.substr(5, 4));
    }
}

TEST(Identity, Argon2Bounds)
{
    struct Case
    {
        Argon2Params params;
        bool accepted;
    };
    // The values are memory in KiB, passes and lanes. The cases fit a ceiling of 1048576 on memory
    // times passes: 65536 * 16 meets it exactly, 65536 * 17 = 1114112 exceeds it. Passes start at
    // 1, lanes run from 1 to 64, and each lane needs 8 KiB, so 4 lanes accept 32 but refuse 31.
    for (const Case& c :
         {Case{{1048576, 1, 4}, true}, Case{{1048577, 1, 4}, false}, Case{{65536, 0, 4}, false},
          Case{{65536, 1, 4}, true}, Case{{65536, 16, 4}, true}, Case{{65536, 17, 4}, false},
          Case{{1048576, 2, 4}, false}, Case{{262144, 4, 4}, true}, Case{{10240, 100, 4}, true},
          Case{{65536, 101, 4}, false}, Case{{65536, 3, 0}, false}, Case{{65536, 3, 64}, true},
          Case{{65536, 3, 65}, false}, Case{{31, 3, 4}, false}, Case{{32, 3, 4}, true}, Case{{7, 1, 1}, false}}) {
        SCOPED_TRACE(std::to_string(c.params.memcost) + "/" + std::to_string(c.params.iterations) + "/" +
                     std::to_string(c.params.lanes));
        EXPECT_EQ(Argon2ParamsAccepted(c.params), c.accepted);
    }
    Identity identity = NewIdentity("Anna");
    std::string error;
    // setPassword applies the same bounds itself, and a refusal leaves the ID unprotected.
    EXPECT_FALSE(identity.setPassword("geheim", error, Argon2Params{65536, 101, 4}));
    EXPECT_EQ(error, "Werte für Argon2 außerhalb der Grenzen");
    EXPECT_FALSE(identity.isProtected);
}

// The published Argon2id (version 1.3) vector for the password "password", the salt "somesalt", 2
// passes, 256 KiB and one lane: parameters in the wrong places give another key.
TEST(Identity, Argon2idKnownAnswer)
{
    std::string derived;
    ASSERT_TRUE(Argon2idDerive("password", "somesalt", Argon2Params{256, 2, 1}, derived));
    EXPECT_EQ(ToHex(derived), "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe");
    // Filled beforehand to show that a failed derivation empties its output, so no stale key can
    // be mistaken for a result.
    std::string key = "old";
    EXPECT_FALSE(Argon2idDerive("password", "short", kCheapArgon2, key)); // salt below 8 bytes
    EXPECT_TRUE(key.empty());
}

TEST(Identity, PasswordProtectLockUnlock)
{
    Identity identity = NewIdentity("Anna");
    const std::string privateKey = identity.privateKey;
    std::string error;
    ASSERT_TRUE(identity.setPassword("geheim", error, kCheapArgon2)) << error;
    EXPECT_TRUE(identity.isProtected);
    EXPECT_EQ(identity.salt.size(), 16u);
    EXPECT_EQ(identity.nonce.size(), 12u);
    // The sealed form is 16 bytes longer than the 32-byte private key: 32 + 16 = 48.
    EXPECT_EQ(identity.ciphertext.size(), 48u);
    EXPECT_EQ(identity.argon2, kCheapArgon2);

    std::string signature;
    // Setting a password does not lock the ID; the key stays usable until lock is called.
    EXPECT_TRUE(identity.sign("nach dem Schützen", signature, error)) << error;

    // From here each use of the private key must fail: signing, both derivations and the OpenSSL
    // key, which comes back as null.
    identity.lock();
    EXPECT_FALSE(identity.isUnlocked());
    EXPECT_FALSE(identity.sign("x", signature, error));
    EXPECT_EQ(error, "ID ist gesperrt");
    std::string key;
    EXPECT_FALSE(identity.databaseKey(key));
    std::string x25519Private;
    std::string x25519Public;
    EXPECT_FALSE(identity.x25519KeyPair(x25519Private, x25519Public));
    EXPECT_EQ(identity.evpPrivateKey(), nullptr);

    // A failed attempt must leave the ID locked, and the right password must still work
    // afterwards.
    EXPECT_FALSE(identity.unlock("falsch", error));
    EXPECT_EQ(error, "falsches Passwort");
    EXPECT_FALSE(identity.isUnlocked());

    ASSERT_TRUE(identity.unlock("geheim", error)) << error;
    EXPECT_EQ(identity.privateKey, privateKey);

    // Already unlocked: unlock does not look at the password, verifyPassword always does.
    EXPECT_TRUE(identity.unlock("falsch", error));
    EXPECT_FALSE(identity.verifyPassword("falsch", error));
    EXPECT_EQ(error, "falsches Passwort");
    EXPECT_TRUE(identity.verifyPassword("geheim", error)) << error;
    identity.lock();
    // Works on a locked ID too, since the password is tested against the envelope and not against
    // a key in memory.
    EXPECT_TRUE(identity.verifyPassword("geheim", error)) << error;
    EXPECT_FALSE(identity.isUnlocked()); // confirming a password unlocks nothing
}

TEST(Identity, VerifyPasswordNeedsAProtectedIdentity)
{
    Identity identity = NewIdentity("Anna");
    std::string error;
    // An unprotected ID does not count as one with an empty password: the check fails instead of
    // matching.
    EXPECT_FALSE(identity.verifyPassword("", error));
    EXPECT_EQ(error, "ID ist nicht mit einem Passwort geschützt");
    EXPECT_FALSE(Identity().verifyPassword("x", error));
    EXPECT_EQ(error, "keine Identität");
    Identity empty;
    EXPECT_FALSE(empty.unlock("x", error));
    EXPECT_EQ(error, "keine Identität");
    // The same empty ID gives a different message here: setPassword reports it as locked, while
    // unlock and verifyPassword report that there is no identity.
    EXPECT_FALSE(empty.setPassword("x", error, kCheapArgon2));
    EXPECT_EQ(error, "ID ist gesperrt");
}

TEST(Identity, ReprotectAndRemovePassword)
{
    Identity identity = NewIdentity("Anna");
    std::string error;
    ASSERT_TRUE(identity.setPassword("erstes", error, kCheapArgon2)) << error;
    const std::string firstSalt = identity.salt;
    const std::string firstCiphertext = identity.ciphertext;
    const Argon2Params other{128, 2, 2};
    // An unlocked ID takes a new password without being asked for the old one. The change draws a
    // new salt and replaces the stored parameters, so the first password no longer opens the
    // envelope.
    ASSERT_TRUE(identity.setPassword("zweites", error, other)) << error;
    EXPECT_NE(identity.salt, firstSalt);
    EXPECT_NE(identity.ciphertext, firstCiphertext);
    EXPECT_EQ(identity.argon2, other);
    EXPECT_FALSE(identity.verifyPassword("erstes", error));
    EXPECT_TRUE(identity.verifyPassword("zweites", error)) << error;

    // A refused change leaves the earlier protection in force.
    EXPECT_FALSE(identity.setPassword("drittes", error, Argon2Params{65536, 3, 65}));
    EXPECT_TRUE(identity.verifyPassword("zweites", error)) << error;

    // An empty password removes the protection: the envelope fields are cleared, while the private
    // key stays in memory.
    ASSERT_TRUE(identity.setPassword("", error, kCheapArgon2)) << error;
    EXPECT_FALSE(identity.isProtected);
    EXPECT_TRUE(identity.salt.empty());
    EXPECT_TRUE(identity.nonce.empty());
    EXPECT_TRUE(identity.ciphertext.empty());
    EXPECT_EQ(identity.argon2, other); // kept for the next protection
    EXPECT_TRUE(identity.isUnlocked());

    // With the envelope gone, locking leaves this object nothing to unlock from, and setPassword
    // has no key to seal.
    identity.lock();
    EXPECT_FALSE(identity.setPassword("neu", error, kCheapArgon2));
    EXPECT_EQ(error, "ID ist gesperrt");
}

TEST(Identity, EnvelopeIsBoundToTheIdentityUuid)
{
    Identity identity = NewIdentity("Anna");
    std::string error;
    ASSERT_TRUE(identity.setPassword("geheim", error, kCheapArgon2)) << error;
    identity.name = "Anderer Name"; // not bound
    identity.lock();
    EXPECT_TRUE(identity.unlock("geheim", error)) << error;

    // Picks a digit that differs from the present one whatever it is, so the UUID is sure to
    // change.
    identity.id[0] = identity.id[0] == 'a' ? 'b' : 'a';
    // Needed before the attempt, because unlock on an unlocked ID succeeds without opening the
    // envelope.
    identity.lock();
    EXPECT_FALSE(identity.unlock("geheim", error));
    // A changed UUID and a wrong password give the same message.
    EXPECT_EQ(error, "falsches Passwort");
}

TEST(Identity, EnvelopeWithAnotherKeyInsideIsRefused)
{
    Identity identity = NewIdentity("Anna");
    const Identity other = NewIdentity("Bert");
    std::string error;
    ASSERT_TRUE(identity.setPassword("geheim", error, kCheapArgon2)) << error;
    // An envelope that opens but holds a key of another ID.
    Identity swapped = other;
    // Sealing under the UUID of the first ID lets the envelope open there, although the key inside
    // belongs to the other one. Without this line the attempt would already fail as a wrong
    // password.
    swapped.id = identity.id;
    ASSERT_TRUE(swapped.setPassword("geheim", error, kCheapArgon2)) << error;
    // The Argon2 parameters need no copying, as both IDs were protected with the same ones.
    identity.salt = swapped.salt;
    identity.nonce = swapped.nonce;
    identity.ciphertext = swapped.ciphertext;
    identity.lock();
    // Password and UUID fit, so the envelope opens; the refusal comes from comparing the key
    // inside with the public key. The ID must then stay locked.
    EXPECT_FALSE(identity.unlock("geheim", error));
    EXPECT_EQ(error, "privater Schlüssel passt nicht zum öffentlichen");
    EXPECT_FALSE(identity.isUnlocked());
}

TEST(Identity, SignAndVerify)
{
    const Identity identity = NewIdentity("Anna");
    std::string error;
    std::string signature;
    ASSERT_TRUE(identity.sign("Nachricht", signature, error)) << error;
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_TRUE(VerifySignature(identity.publicKey, "Nachricht", signature));

    std::string emptySignature;
    // An empty message is valid input and gets a signature of its own.
    ASSERT_TRUE(identity.sign("", emptySignature, error)) << error;
    EXPECT_TRUE(VerifySignature(identity.publicKey, "", emptySignature));

    struct Case
    {
        const char* what;
        std::string key;
        std::string message;
        std::string signature;
    };
    const std::string key = identity.publicKey;
    // Key and signature are tried one byte short and one byte long; the last two cases have
    // correct lengths and fail on content, one of them by a single letter's case.
    for (const Case& c : {Case{"31-byte key", key.substr(0, 31), "Nachricht", signature},
                          Case{"33-byte key", key + "x", "Nachricht", signature},
                          Case{"63-byte signature", key, "Nachricht", signature.substr(0, 63)},
                          Case{"65-byte signature", key, "Nachricht", signature + "x"},
                          Case{"changed message", key, "nachricht", signature},
                          Case{"other key", NewIdentity("B").publicKey, "Nachricht", signature}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(VerifySignature(c.key, c.message, c.signature));
    }
}

TEST(Identity, DerivedKeysDependOnThePrivateKeyOnly)
{
    const Identity identity = NewIdentity("Anna");
    Identity twin;
    std::string error;
    // The twin shares the private key but not the name, so equal results show that the name plays
    // no part.
    ASSERT_TRUE(Identity::fromPrivateKey("Zwilling", identity.privateKey, twin, error)) << error;
    std::string keyA;
    std::string keyB;
    ASSERT_TRUE(identity.databaseKey(keyA));
    ASSERT_TRUE(twin.databaseKey(keyB));
    EXPECT_EQ(keyA.size(), 32u);
    EXPECT_EQ(keyA, keyB);
    std::string privateA, publicA, privateB, publicB;
    ASSERT_TRUE(identity.x25519KeyPair(privateA, publicA));
    ASSERT_TRUE(twin.x25519KeyPair(privateB, publicB));
    EXPECT_EQ(publicA, publicB);
    EXPECT_EQ(privateA, privateB);

    // The caller owns the returned key and has to free it.
    EVP_PKEY* key = identity.evpPrivateKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_id(key), EVP_PKEY_ED25519);
    EVP_PKEY_free(key);
}

TEST(Identity, CopiesAreIndependent)
{
    Identity original = NewIdentity("Anna");
    Identity copy = original;
    original.lock();
    EXPECT_TRUE(copy.isUnlocked());
    // Assignment carries the locked state over as well: the copy loses the private key it still
    // held, but keeps the UUID.
    copy = original;
    EXPECT_FALSE(copy.isUnlocked());
    EXPECT_EQ(copy.id, original.id);
}

TEST(Identity, DefaultNameFromEnvironment)
{
    // USERNAME, else the login name of USER or LOGNAME, else "unbekannt"; empty values count as unset.
    const char* names[] = {"USERNAME", "USER", "LOGNAME"};
    // An optional tells an unset variable from an empty one, so that each can be put back as it
    // was. The values are copied, because later setenv calls may invalidate what getenv returned.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    struct Case
    {
        const char* username;
        const char* user;
        const char* logname;
        const char* expected;
    };
    for (const Case& c :
         {Case{"Greta", "greta", "g", "Greta"}, Case{"", "greta", "g", "greta"}, Case{nullptr, nullptr, "g", "g"},
          Case{"", "", "", "unbekannt"}, Case{nullptr, nullptr, nullptr, "unbekannt"}}) {
        // Same order as names, since the loop pairs the two by index; null means unset.
        const char* values[] = {c.username, c.user, c.logname};
        for (size_t i = 0; i < 3; ++i) {
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        }
        // EXPECT rather than ASSERT matters here: a mismatch must not leave the test before the
        // environment is restored.
        EXPECT_EQ(DefaultIdentityName(), c.expected);
    }
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the values of the last case.
    for (size_t i = 0; i < 3; ++i) {
        saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
    }
}
