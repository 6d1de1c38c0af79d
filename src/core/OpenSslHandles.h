// Owners for OpenSSL's handles, so that every path out of a crypto routine frees them.
#pragma once

#include <memory>

#include <openssl/evp.h>
#include <openssl/kdf.h>

// One stateless deleter serves all six owners: overload resolution picks the free function from
// the pointer type, so a new handle type needs its own overload here. std::unique_ptr skips the
// call for a null pointer, so an owner built from a failed create call frees nothing.
struct OpenSslFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

using EvpPkey = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using EvpPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree>;
using EvpCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree>;
using EvpMdCtx = std::unique_ptr<EVP_MD_CTX, OpenSslFree>;
using EvpKdf = std::unique_ptr<EVP_KDF, OpenSslFree>;
using EvpKdfCtx = std::unique_ptr<EVP_KDF_CTX, OpenSslFree>;
