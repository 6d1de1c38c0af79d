// Wrapping a document's content key for one reader ("x25519-aes256gcm-v1") and the keys derived from
// an identity's Ed25519 private key. The labels and layouts here are part of the stored data: changing
// one makes every encrypted body and database file of earlier versions unreadable.
#include "core/Crypto.h"

namespace {

// Every wrap has its own ephemeral key and so its own wrapping key; a constant nonce is safe there.
const std::string kZeroNonce(kGcmNonceSize, '\0');

} // namespace

bool WrapContentKey(const std::string& contentKey, const std::string& context, WrappedKey& entry)
{
    if (contentKey.size() != kContentKeySize) {
        return false;
    }
    SecretString ephemeralPrivate;
    std::string ephemeralPublic;
    if (!NewEphemeralX25519(ephemeralPrivate.bytes(), ephemeralPublic)) {
        return false;
    }
    SecretString shared;
    if (!X25519SharedSecret(ephemeralPrivate.bytes(), entry.recipientPublicKey, shared.bytes())) {
        return false;
    }
    SecretString wrapKey;
    if (!DeriveWrapKey(shared.bytes(), ephemeralPublic, entry.recipientPublicKey, context, wrapKey.bytes())) {
        return false;
    }
    std::string wrapped;
    if (!AesGcmSeal(wrapKey.bytes(), kZeroNonce, entry.identity, contentKey, wrapped)) {
        return false;
    }
    entry.ephemeral = ephemeralPublic;
    entry.wrapped = wrapped;
    return true;
}

bool UnwrapContentKey(const WrappedKey& entry, const std::string& context, const std::string& recipientPrivateKey,
                      std::string& contentKey)
{
    std::string recipientPublic;
    SecretString shared;
    SecretString wrapKey;
    if (!X25519PublicKey(recipientPrivateKey.data(), recipientPrivateKey.size(), recipientPublic) ||
        !X25519SharedSecret(recipientPrivateKey, entry.ephemeral, shared.bytes()) ||
        !DeriveWrapKey(shared.bytes(), entry.ephemeral, recipientPublic, context, wrapKey.bytes()) ||
        !AesGcmOpen(wrapKey.bytes(), kZeroNonce, entry.identity, entry.wrapped, contentKey) ||
        contentKey.size() != kContentKeySize) {
        SecureWipe(contentKey);
        return false;
    }
    return true;
}

bool DeriveX25519KeyPair(const std::string& identityPrivateKey, std::string& privateKey, std::string& publicKey)
{
    if (identityPrivateKey.size() != 32) {
        return false;
    }
    if (!HkdfSha256(identityPrivateKey, std::string(), "Tovix X25519 v1", kX25519KeySize, privateKey)) {
        return false;
    }
    if (!X25519PublicKey(privateKey.data(), privateKey.size(), publicKey)) {
        SecureWipe(privateKey);
        return false;
    }
    return true;
}

bool DeriveDatabaseKey(const std::string& identityPrivateKey, std::string& key)
{
    if (identityPrivateKey.size() != 32) {
        return false;
    }
    return HkdfSha256(identityPrivateKey, std::string(), "Tovix Datenbankdatei v1", 32, key);
}
