// The cryptographic primitives under identities, encrypted bodies and attachments and encrypted
// database files: random bytes, HKDF-SHA256, X25519, AES-256-GCM in the two sealed layouts, the
// wrapping of a content key for one reader, and the keys derived from an identity's private key.
// All byte strings are raw bytes in std::string. No function throws (apart from allocation failure);
// each returns false on failure and leaves secret outputs wiped and empty.
#pragma once

#include <cstddef>
#include <string>

#include "core/Base64.h"
#include "core/SecretString.h"

constexpr std::size_t kX25519KeySize = 32;
constexpr std::size_t kAesKeySize = 32;
constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;
constexpr std::size_t kContentKeySize = 32;
// Nonce, then ciphertext, then tag: the sealed content is the plaintext plus this many bytes.
constexpr std::size_t kContentOverhead = kGcmNonceSize + kGcmTagSize;

// `out` becomes n bytes from RAND_bytes (n = 0: empty and true).
bool RandomBytes(std::size_t n, std::string& out);

// RFC 5869 extract-then-expand with SHA-256. An empty salt acts as 32 zero bytes; an empty info is
// not passed. On failure `out` is wiped and emptied.
bool HkdfSha256(const std::string& key, const std::string& salt, const std::string& info, std::size_t length,
                std::string& out);

// The X25519 public key of 32 raw private bytes (clamped as RFC 7748 says). `publicKey` is replaced
// only on success.
bool X25519PublicKey(const char* privateKey, std::size_t size, std::string& publicKey);
// A fresh random key pair.
bool NewEphemeralX25519(std::string& privateKey, std::string& publicKey);
// The 32-byte shared secret; both keys must be 32 bytes. A low-order peer key (all-zero result) is
// refused.
bool X25519SharedSecret(const std::string& privateKey, const std::string& peerPublicKey, std::string& secret);

// HKDF of the shared secret with salt = ephemeral public key + recipient public key and info =
// "Tovix key wrap v1|" + context; 32 bytes.
bool DeriveWrapKey(const std::string& sharedSecret, const std::string& ephemeralPublic,
                   const std::string& recipientPublic, const std::string& context, std::string& wrapKey);

// AES-256-GCM with a 32-byte key and a 12-byte nonce that travels separately: `sealed` is the
// ciphertext followed by the 16-byte tag. An empty `aad` passes no associated data.
bool AesGcmSeal(const std::string& key, const std::string& nonce, const std::string& aad, const std::string& plaintext,
                std::string& sealed);
// Fails on a wrong key, nonce, associated data or any changed byte; no partial plaintext survives.
bool AesGcmOpen(const std::string& key, const std::string& nonce, const std::string& aad, const std::string& sealed,
                std::string& plaintext);

// Content layout: fresh random 12-byte nonce, ciphertext, tag (plaintext + 28 bytes). Used for
// encrypted bodies, attachments and a succession's sealed old key. `sealed` is replaced only on success.
bool EncryptContent(const std::string& key, const std::string& aad, const std::string& plaintext, std::string& sealed);
// Refuses input shorter than 28 bytes.
bool DecryptContent(const std::string& key, const std::string& aad, const std::string& sealed, std::string& plaintext);

// One reader's entry of a content-key envelope ("x25519-aes256gcm-v1").
struct WrappedKey
{
    std::string identity;           // reader's identity UUID text; associated data of the wrap
    std::string ekey;               // UUID of the 'ekey' record whose key was used (not touched here)
    std::string recipientPublicKey; // reader's 32-byte X25519 public key
    std::string ephemeral;          // 32-byte ephemeral X25519 public key
    std::string wrapped;            // sealed content key: 32 bytes + 16-byte tag
};

// Wraps a 32-byte content key for the reader named by `entry.identity` and `entry.recipientPublicKey`
// under a fresh ephemeral key; fills `entry.ephemeral` and `entry.wrapped`. `context` is the document
// UUID and must be given again to unwrap. Every intermediate secret is wiped.
bool WrapContentKey(const std::string& contentKey, const std::string& context, WrappedKey& entry);
// Opens `entry.wrapped` with the reader's X25519 private key (the public key is derived from it, the
// stored one is not used); true only for a 32-byte key. On failure `contentKey` is wiped and emptied.
bool UnwrapContentKey(const WrappedKey& entry, const std::string& context, const std::string& recipientPrivateKey,
                      std::string& contentKey);

// The identity's X25519 key pair for encrypted documents, derived from its 32-byte Ed25519 private key
// (HKDF, info "Tovix X25519 v1"); deterministic.
bool DeriveX25519KeyPair(const std::string& identityPrivateKey, std::string& privateKey, std::string& publicKey);
// The 32-byte page-cipher key of the identity's database files (HKDF, info "Tovix Datenbankdatei v1");
// the same on every computer that holds the identity.
bool DeriveDatabaseKey(const std::string& identityPrivateKey, std::string& key);
