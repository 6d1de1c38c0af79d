// Keys, password envelope and signatures of an ID. Everything that touches the private key wipes its
// working copies before they go out of scope; a failed operation leaves the ID as it was.
#include "core/Identity.h"

#include "core/Crypto.h"
#include "core/IdentityName.h"
#include "core/OpenSslHandles.h"
#include "core/SecretString.h"
#include "core/Sha256.h"
#include "core/TestHooks.h"
#include "core/TextHelpers.h"
#include "core/Timestamp.h"

#include <cstdlib>

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// Ed25519 private and public keys and the AES key derived by Argon2 all have this length.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// Yields null for a key of any length but 32 bytes, so a locked ID, whose private key is empty,
// gets no key object. Callers must test the result before use.
EvpPkey Ed25519PrivateKeyObject(const std::string& privateKey)
{
    if (privateKey.size() != kKeySize) {
        return nullptr;
    }
    return EvpPkey(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size()));
}

} // namespace

// Lanes are checked first, which keeps 8 * lanes at 512 or less. With 4 lanes, for example,
// memcost must be at least 32. Both readFile and setPassword go through here, so an ID is not
// sealed with values that its own file would later be refused for.
bool Argon2ParamsAccepted(const Argon2Params& params)
{
    if (params.lanes < 1 || params.lanes > 64) {
        return false;
    }
    if (params.iterations < 1 || params.iterations > 100) {
        return false;
    }
    // The work is memory times passes: bounded so that a normal machine derives the key in seconds,
    // however a file combines the two.
    return params.memcost <= 1048576 && params.memcost >= 8 * params.lanes &&
           std::uint64_t{params.memcost} * params.iterations <= kMaxArgon2Work;
}

// The mutex and the cached signing key are not copied; the new object builds its own key object at
// its first signature.
Identity::Identity(const Identity& other)
{
    assign(other);
}

Identity& Identity::operator=(const Identity& other)
{
    // Without this test, self-assignment would wipe the private key in assign before copying it
    // from itself.
    if (this != &other) {
        assign(other);
    }
    return *this;
}

Identity::~Identity()
{
    SecureWipe(privateKey);
}

void Identity::assign(const Identity& other)
{
    {
        // The cached key object belongs to the old private key. The mutex guards only signingKey,
        // not the fields copied below.
        const MutexLock guard(signingMutex);
        signingKey.reset();
    }
    // Wiped before the assignment because the string may take a new buffer and free the old one
    // with the key still in it.
    SecureWipe(privateKey);
    id = other.id;
    name = other.name;
    createdAt = other.createdAt;
    publicKey = other.publicKey;
    privateKey = other.privateKey;
    isProtected = other.isProtected;
    argon2 = other.argon2;
    salt = other.salt;
    nonce = other.nonce;
    ciphertext = other.ciphertext;
    successions = other.successions;
    fileWarning = other.fileWarning;
}

// Only the private half is taken from the generated pair; fromPrivateKey derives the public key
// and the ID from it, so new and imported keys take the same path.
bool Identity::create(const std::string& name, Identity& out, std::string& error)
{
    const char* failure = "Schlüsselpaar nicht erzeugt (OpenSSL)";
    EvpPkeyCtx context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1) {
        error = failure;
        return false;
    }
    EvpPkey key(generated);
    SecretString raw(std::string(kKeySize, '\0'));
    // Buffer size on the way in, bytes written on the way out, hence the second check against
    // kKeySize.
    std::size_t length = kKeySize;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(raw.bytes().data()), &length) != 1 ||
        length != kKeySize) {
        error = failure;
        return false;
    }
    return fromPrivateKey(name, raw.bytes(), out, error);
}

// Everything is built in a local object and assigned to `out` last, so a refused key leaves `out`
// untouched.
bool Identity::fromPrivateKey(const std::string& name, const std::string& privateKey, Identity& out, std::string& error)
{
    std::string publicKey;
    if (!Ed25519PublicKey(privateKey, publicKey)) {
        error = "ungültiger privater Schlüssel";
        return false;
    }
    Identity made;
    made.id = IdentityUuidFromKey(publicKey);
    made.name = CleanIdentityName(name);
    made.createdAt = NowUtcTimestamp();
    made.publicKey = publicKey;
    made.privateKey = privateKey;
    out = made;
    return true;
}

// The name enters neither the ID nor the associated data of the envelope, so renaming keeps a
// password-protected key readable.
void Identity::setName(const std::string& newName)
{
    name = CleanIdentityName(newName);
}

// Derives the AES key from the password, opens the envelope with it and checks the result against
// the public key. `opened` changes only on success, which lets unlock pass the privateKey member
// itself.
bool Identity::openEnvelope(const std::string& password, std::string& opened, std::string& error) const
{
    SecretString key;
    if (!Argon2idDerive(password, salt, argon2, key.bytes())) {
        error = "Argon2 fehlgeschlagen (OpenSSL)";
        return false;
    }
    SecretString plaintext;
    // A wrong password shows only as a failed GCM tag check, so a damaged envelope is reported
    // with the same message.
    if (ciphertext.size() < kTagSize || nonce.size() != kNonceSize ||
        !AesGcmOpen(key.bytes(), nonce, IdentityKeyAad(*this), ciphertext, plaintext.bytes())) {
        error = "falsches Passwort";
        return false;
    }
    // The tag proves only that the envelope was sealed with this password for this ID; deriving
    // the public key again proves that the content is the matching private key.
    std::string derivedPublic;
    if (!Ed25519PublicKey(plaintext.bytes(), derivedPublic) || derivedPublic != publicKey) {
        error = "privater Schlüssel passt nicht zum öffentlichen";
        return false;
    }
    SecureWipe(opened);
    opened = plaintext.bytes();
    return true;
}

bool Identity::unlock(const std::string& password, std::string& error)
{
    if (id.empty()) {
        error = "keine Identität";
        return false;
    }
    // An ID that is already open succeeds with any password; use verifyPassword where the password
    // itself must be proved.
    if (!privateKey.empty()) {
        return true;
    }
    return openEnvelope(password, privateKey, error);
}

// Runs the full derivation even while the ID is unlocked, and the opened key goes into a temporary
// that is discarded.
bool Identity::verifyPassword(const std::string& password, std::string& error) const
{
    if (id.empty()) {
        error = "keine Identität";
        return false;
    }
    if (!isProtected) {
        error = "ID ist nicht mit einem Passwort geschützt";
        return false;
    }
    SecretString opened;
    return openEnvelope(password, opened.bytes(), error);
}

// Needs the clear private key, so a protected ID must be unlocked first. An empty password removes
// the protection. The clear key stays in memory either way, and the change reaches the disk only
// through writeFile.
bool Identity::setPassword(const std::string& password, std::string& error, const Argon2Params& params)
{
    if (id.empty() || privateKey.empty()) {
        error = "ID ist gesperrt";
        return false;
    }
    if (password.empty()) {
        isProtected = false;
        salt.clear();
        nonce.clear();
        ciphertext.clear();
        return true;
    }
    if (!Argon2ParamsAccepted(params)) {
        error = "Werte für Argon2 außerhalb der Grenzen";
        return false;
    }
    // A fresh salt gives a new AES key even for an unchanged password, so no key and nonce pair is
    // used twice.
    std::string newSalt;
    std::string newNonce;
    if (!RandomBytes(kSaltSize, newSalt) || !RandomBytes(kNonceSize, newNonce)) {
        error = "Zufallsgenerator versagt (OpenSSL)";
        return false;
    }
    SecretString key;
    if (!Argon2idDerive(password, newSalt, params, key.bytes())) {
        error = "Argon2 fehlgeschlagen (OpenSSL)";
        return false;
    }
    std::string sealed;
    // The 32-byte key plus the 16-byte tag makes 48 bytes, the exact ciphertext size readFile
    // demands.
    if (!AesGcmSeal(key.bytes(), newNonce, IdentityKeyAad(*this), privateKey, sealed) ||
        sealed.size() != privateKey.size() + kTagSize) {
        error = "Verschlüsselung fehlgeschlagen (OpenSSL)";
        return false;
    }
    // Members change only from here on, after every step that can fail, so the old envelope
    // survives an error.
    isProtected = true;
    argon2 = params;
    salt = newSalt;
    nonce = newNonce;
    ciphertext = sealed;
    return true;
}

// A signature already running holds its own reference to the key object and can finish. An ID
// without a password has no envelope for unlock to open afterwards.
void Identity::lock()
{
    SecureWipe(privateKey);
    const MutexLock guard(signingMutex);
    signingKey.reset();
}

// Keeps one OpenSSL key object between signatures, but compares it with privateKey at each call
// and rebuilds it when they differ. The shared pointer keeps the object alive for the caller if
// lock or assign drops the cached one meanwhile.
std::shared_ptr<EVP_PKEY> Identity::currentSigningKey() const
{
    const MutexLock guard(signingMutex);
    if (signingKey) {
        unsigned char held[kKeySize];
        std::size_t length = sizeof held;
        // The length is compared first, so that CRYPTO_memcmp does not read past a shorter or
        // empty privateKey.
        const bool same = EVP_PKEY_get_raw_private_key(signingKey.get(), held, &length) == 1 &&
                          length == privateKey.size() && CRYPTO_memcmp(held, privateKey.data(), length) == 0;
        OPENSSL_cleanse(held, sizeof held);
        if (same) {
            return signingKey;
        }
    }
    // release hands ownership to the shared pointer, which needs EVP_PKEY_free as its deleter. A
    // null object is stored as null, and sign tests for it.
    signingKey.reset(Ed25519PrivateKeyObject(privateKey).release(), EVP_PKEY_free);
    return signingKey;
}

bool Identity::sign(const std::string& message, std::string& signature, std::string& error) const
{
    if (privateKey.empty()) {
        error = "ID ist gesperrt";
        return false;
    }
    const std::shared_ptr<EVP_PKEY> key = currentSigningKey();
    EvpMdCtx context(EVP_MD_CTX_new());
    std::string produced(kSignatureSize, '\0');
    std::size_t length = produced.size();
    // Ed25519 hashes the message itself, so no digest is named and the message must be passed in
    // one call.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(produced.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != kSignatureSize) {
        error = "Signatur fehlgeschlagen (OpenSSL)";
        return false;
    }
    signature = produced;
    return true;
}

// The caller owns the returned object and must free it with EVP_PKEY_free; it is separate from the
// cached signing key and null while the ID is locked.
EVP_PKEY* Identity::evpPrivateKey() const
{
    return Ed25519PrivateKeyObject(privateKey).release();
}

bool Identity::x25519KeyPair(std::string& x25519Private, std::string& x25519Public) const
{
    // Also refuses a locked ID, whose key is empty.
    if (privateKey.size() != kKeySize) {
        return false;
    }
    return DeriveX25519KeyPair(privateKey, x25519Private, x25519Public);
}

bool Identity::databaseKey(std::string& key) const
{
    if (privateKey.size() != kKeySize) {
        return false;
    }
    return DeriveDatabaseKey(privateKey, key);
}

// Wrong sizes count as an invalid signature. OpenSSL may return negative values for errors, so
// only exactly 1 is accepted.
bool VerifySignature(const std::string& publicKey, const std::string& message, const std::string& signature)
{
    if (publicKey.size() != kKeySize || signature.size() != kSignatureSize) {
        return false;
    }
    EvpPkey key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
    EvpMdCtx context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Shapes the first 32 hex digits of the key's SHA-256 as a version 8 UUID. Digit 16 is reduced to
// the variant: 'e' is 14, 14 % 4 is 2, giving 'a'. readFile recomputes this value and the envelope
// is bound to it, so any change here makes existing ID files unreadable.
std::string IdentityUuidFromKey(const std::string& publicKey)
{
    std::string digest = Sha256Hex(publicKey);
    digest[12] = '8';
    digest[16] = "89ab"[HexDigitValue(digest[16]) % 4];
    return digest.substr(0, 8) + "-" + digest.substr(8, 4) + "-" + digest.substr(12, 4) + "-" + digest.substr(16, 4) +
           "-" + digest.substr(20, 12);
}

std::string Fingerprint(const std::string& publicKey)
{
    const std::string digest = Sha256Hex(publicKey);
    std::string text;
    // Eight groups of four digits and seven blanks make 39 characters.
    text.reserve(39);
    for (std::size_t group = 0; group < 8; ++group) {
        if (group > 0) {
            text += ' ';
        }
        text.append(digest, group * 4, 4);
    }
    return text;
}

std::string DefaultIdentityName()
{
    // USERNAME first, as a session may set it; a plain Linux login only has USER and LOGNAME.
    for (const char* variable : {"USERNAME", "USER", "LOGNAME"}) {
        const char* user = std::getenv(variable);
        // A variable that is set but empty is passed over like a missing one.
        if (user && *user) {
            return user;
        }
    }
    return "unbekannt";
}

// Writes `publicKey` only on success.
bool Ed25519PublicKey(const std::string& privateKey, std::string& publicKey)
{
    EvpPkey key = Ed25519PrivateKeyObject(privateKey);
    if (!key) {
        return false;
    }
    std::string raw(kKeySize, '\0');
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != kKeySize) {
        return false;
    }
    publicKey = raw;
    return true;
}

bool Argon2idDerive(const std::string& password, const std::string& salt, const Argon2Params& params, std::string& key)
{
    SecureWipe(key);
    // The hash is written in place, so the string must have its final size first; on failure the
    // key is wiped.
    key.assign(kKeySize, '\0');
    TestHooks& hooks = ActiveTestHooks();
    WaitForDelayHook(hooks.keyDerivationDelayMs, hooks.keyDerivationsDelayed);
    // Passes come before memory in this call, and both are plain 32-bit numbers, so swapping them
    // would still compile but derive another key.
    const int result = argon2id_hash_raw(params.iterations, params.memcost, params.lanes, password.data(),
                                         password.size(), salt.data(), salt.size(), key.data(), key.size());
    if (result != ARGON2_OK) {
        SecureWipe(key);
        return false;
    }
    return true;
}

// Associated data for sealing and opening: an envelope copied into another ID fails the tag check.
// The text must stay the same, or existing envelopes no longer open.
std::string IdentityKeyAad(const Identity& identity)
{
    return "Tovix-ID-1|" + identity.id;
}
