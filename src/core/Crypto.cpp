// Random bytes, HKDF-SHA256 and X25519 through OpenSSL's EVP interfaces. Secrets produced halfway
// through a failed operation are wiped before the function returns.
#include "core/Crypto.h"

#include <algorithm>
#include <climits>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "core/OpenSslHandles.h"

// Fills a local buffer first and touches `out` only once every piece has succeeded, so a failed
// call leaves the caller's old bytes as they were.
bool RandomBytes(std::size_t n, std::string& out)
{
    std::string bytes(n, '\0');
    std::size_t done = 0;
    while (done < n) {
        // RAND_bytes takes its count as an int, so larger requests go in pieces: n = 3,000,000,000
        // is filled as 2,147,483,647 and then 852,516,353 bytes.
        const std::size_t piece = std::min<std::size_t>(n - done, INT_MAX);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data() + done), static_cast<int>(piece)) != 1) {
            SecureWipe(bytes);
            return false;
        }
        done += piece;
    }
    // The old contents are wiped before the move, which would otherwise release or hand on their
    // buffer with the bytes still in it.
    SecureWipe(out);
    out = std::move(bytes);
    return true;
}

bool HkdfSha256(const std::string& key, const std::string& salt, const std::string& info, std::size_t length,
                std::string& out)
{
    EvpKdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) {
        return false;
    }
    EvpKdfCtx context(EVP_KDF_CTX_new(kdf.get()));
    if (!context) {
        return false;
    }
    // OSSL_PARAM takes non-const pointers, hence the copies. They must outlive the derive call,
    // since the parameters only point at them; the key's copy is a SecretString so that it is
    // wiped on every return.
    SecretString keyCopy{std::string(key)};
    std::string saltCopy = salt;
    std::string infoCopy = info;
    char digest[] = "SHA256";
    // Room for digest, key, salt, info and the end marker; salt and info are left out when empty,
    // so `count` tracks the next free slot.
    OSSL_PARAM params[5];
    std::size_t count = 0;
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, keyCopy.bytes().data(), keyCopy.size());
    if (!saltCopy.empty()) {
        params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(), saltCopy.size());
    }
    if (!infoCopy.empty()) {
        params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), infoCopy.size());
    }
    params[count] = OSSL_PARAM_construct_end();

    // Wiped only after the inputs were copied, so `out` may even be the same string as `key`.
    SecureWipe(out);
    out.resize(length);
    if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(out.data()), length, params) != 1) {
        SecureWipe(out);
        return false;
    }
    return true;
}

bool X25519PublicKey(const char* privateKey, std::size_t size, std::string& publicKey)
{
    EvpPkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(privateKey), size));
    if (!key) {
        return false;
    }
    unsigned char raw[kX25519KeySize];
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t rawSize = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &rawSize) != 1 || rawSize != kX25519KeySize) {
        return false;
    }
    publicKey.assign(reinterpret_cast<const char*>(raw), rawSize);
    return true;
}

bool NewEphemeralX25519(std::string& privateKey, std::string& publicKey)
{
    // The pair is built in locals and handed over together, so a failure never leaves a new
    // private key beside an old public one.
    SecretString fresh;
    if (!RandomBytes(kX25519KeySize, fresh.bytes())) {
        return false;
    }
    std::string freshPublic;
    if (!X25519PublicKey(fresh.bytes().data(), fresh.size(), freshPublic)) {
        return false;
    }
    SecureWipe(privateKey);
    privateKey = fresh.bytes();
    publicKey = freshPublic;
    return true;
}

bool X25519SharedSecret(const std::string& privateKey, const std::string& peerPublicKey, std::string& secret)
{
    if (privateKey.size() != kX25519KeySize || peerPublicKey.size() != kX25519KeySize) {
        return false;
    }
    EvpPkey own(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size()));
    EvpPkey peer(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(peerPublicKey.data()), peerPublicKey.size()));
    if (!own || !peer) {
        return false;
    }
    EvpPkeyCtx context(EVP_PKEY_CTX_new(own.get(), nullptr));
    if (!context) {
        return false;
    }
    SecureWipe(secret);
    secret.resize(kX25519KeySize);
    std::size_t secretSize = secret.size();
    static const unsigned char kZero[kX25519KeySize] = {};
    // The order is fixed: init, then the peer, then derive. The zero test uses CRYPTO_memcmp
    // because its running time does not depend on where the secret's bytes differ.
    if (EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &secretSize) != 1 ||
        secretSize != kX25519KeySize || CRYPTO_memcmp(secret.data(), kZero, kX25519KeySize) == 0) {
        SecureWipe(secret);
        return false;
    }
    return true;
}

// The 64-byte salt ties the key to both public keys, and the info to the context: "abc" gives
// "Tovix key wrap v1|abc". Wrapping and unwrapping must pass the public keys in the same order, or
// they derive different keys.
bool DeriveWrapKey(const std::string& sharedSecret, const std::string& ephemeralPublic,
                   const std::string& recipientPublic, const std::string& context, std::string& wrapKey)
{
    return HkdfSha256(sharedSecret, ephemeralPublic + recipientPublic, "Tovix key wrap v1|" + context, 32, wrapKey);
}
