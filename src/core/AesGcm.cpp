// AES-256-GCM in the two sealed layouts: ciphertext + tag with a separate nonce, and the content
// layout nonce + ciphertext + tag. Both seal and open straight into the caller's buffer, so large
// bodies and attachments are not copied on the way.
#include <algorithm>
#include <climits>

#include <openssl/crypto.h>

#include "core/Crypto.h"
#include "core/OpenSslHandles.h"

namespace {

// EVP takes int lengths; larger inputs are fed in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

EvpCipherCtx StartGcm(bool encrypt, const std::string& key, const unsigned char* nonce, const std::string& aad)
{
    EvpCipherCtx context(EVP_CIPHER_CTX_new());
    if (!context) {
        return nullptr;
    }
    const int enc = encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, Bytes(key), nonce, enc) != 1) {
        return nullptr;
    }
    for (std::size_t done = 0; done < aad.size(); done += kPiece) {
        const int piece = static_cast<int>(std::min(kPiece, aad.size() - done));
        int ignored = 0;
        if (EVP_CipherUpdate(context.get(), nullptr, &ignored, Bytes(aad) + done, piece) != 1) {
            return nullptr;
        }
    }
    return context;
}

// Runs the cipher over `size` bytes of `in` into `out`; true when exactly `size` bytes came out.
bool Transform(EVP_CIPHER_CTX* context, const unsigned char* in, std::size_t size, unsigned char* out)
{
    std::size_t written = 0;
    for (std::size_t done = 0; done < size; done += kPiece) {
        const int piece = static_cast<int>(std::min(kPiece, size - done));
        int produced = 0;
        if (EVP_CipherUpdate(context, out + written, &produced, in + done, piece) != 1 || produced < 0) {
            return false;
        }
        written += static_cast<std::size_t>(produced);
    }
    return written == size;
}

// Seals into `out`, which has room for the plaintext and the tag.
bool SealInto(const std::string& key, const unsigned char* nonce, const std::string& aad, const std::string& plaintext,
              unsigned char* out)
{
    EvpCipherCtx context = StartGcm(true, key, nonce, aad);
    if (!context || !Transform(context.get(), Bytes(plaintext), plaintext.size(), out)) {
        return false;
    }
    int finalSize = 0;
    if (EVP_EncryptFinal_ex(context.get(), out + plaintext.size(), &finalSize) != 1 || finalSize != 0) {
        return false;
    }
    return EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                               out + plaintext.size()) == 1;
}

// Makes `out` `size` bytes long to be overwritten whole. A buffer that holds an earlier plaintext
// is reused rather than wiped and zero-filled first (two passes over a body as long as the
// decryption itself); what the new content will not overwrite is wiped: the slack beyond `size`,
// and the whole buffer when it is too small and has to be given up.
void MakeRoomToOverwrite(std::string& out, std::size_t size)
{
    if (out.capacity() < size) {
        SecureWipe(out);
        out.resize(size);
        return;
    }
    out.resize(out.capacity());
    OPENSSL_cleanse(out.data() + size, out.size() - size);
    out.resize(size);
}

// Opens ciphertext + tag; the caller has checked the sizes. `plaintext` holds nothing on failure.
bool OpenFrom(const std::string& key, const unsigned char* nonce, const std::string& aad, const unsigned char* sealed,
              std::size_t sealedSize, std::string& plaintext)
{
    const std::size_t cipherSize = sealedSize - kGcmTagSize;
    EvpCipherCtx context = StartGcm(false, key, nonce, aad);
    if (!context) {
        SecureWipe(plaintext);
        return false;
    }
    MakeRoomToOverwrite(plaintext, cipherSize);
    unsigned char tag[kGcmTagSize];
    std::copy(sealed + cipherSize, sealed + sealedSize, tag);
    int finalSize = 0;
    if (!Transform(context.get(), sealed, cipherSize, reinterpret_cast<unsigned char*>(plaintext.data())) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), nullptr, &finalSize) != 1) {
        SecureWipe(plaintext);
        return false;
    }
    return true;
}

} // namespace

bool AesGcmSeal(const std::string& key, const std::string& nonce, const std::string& aad, const std::string& plaintext,
                std::string& sealed)
{
    if (key.size() != kAesKeySize || nonce.size() != kGcmNonceSize) {
        return false;
    }
    std::string out(plaintext.size() + kGcmTagSize, '\0');
    if (!SealInto(key, Bytes(nonce), aad, plaintext, reinterpret_cast<unsigned char*>(out.data()))) {
        sealed.clear();
        return false;
    }
    sealed = std::move(out);
    return true;
}

bool AesGcmOpen(const std::string& key, const std::string& nonce, const std::string& aad, const std::string& sealed,
                std::string& plaintext)
{
    if (key.size() != kAesKeySize || nonce.size() != kGcmNonceSize || sealed.size() < kGcmTagSize) {
        return false;
    }
    return OpenFrom(key, Bytes(nonce), aad, Bytes(sealed), sealed.size(), plaintext);
}

bool EncryptContent(const std::string& key, const std::string& aad, const std::string& plaintext, std::string& sealed)
{
    if (key.size() != kAesKeySize) {
        return false;
    }
    std::string nonce;
    if (!RandomBytes(kGcmNonceSize, nonce)) {
        return false;
    }
    std::string out(kContentOverhead + plaintext.size(), '\0');
    std::copy(nonce.begin(), nonce.end(), out.begin());
    if (!SealInto(key, Bytes(nonce), aad, plaintext, reinterpret_cast<unsigned char*>(out.data()) + kGcmNonceSize)) {
        return false;
    }
    sealed = std::move(out);
    return true;
}

bool DecryptContent(const std::string& key, const std::string& aad, const std::string& sealed, std::string& plaintext)
{
    if (key.size() != kAesKeySize || sealed.size() < kContentOverhead) {
        return false;
    }
    return OpenFrom(key, Bytes(sealed), aad, Bytes(sealed) + kGcmNonceSize, sealed.size() - kGcmNonceSize, plaintext);
}
