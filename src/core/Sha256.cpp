// Incremental SHA-256 through OpenSSL's EVP digest interface, and the helpers built on it. A file is
// hashed in fixed 64 KiB pieces so that memory does not grow with blobs of up to 512 MiB.
#include "core/Sha256.h"

#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

#include "core/Paths.h"

namespace {

// Writes the high half of each byte first and keeps leading zeros, so the byte 0x0A becomes "0a"
// and 32 bytes always give 64 digits.
std::string HexOf(const unsigned char* bytes, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

void Sha256::ContextFree::operator()(EVP_MD_CTX* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context(EVP_MD_CTX_new())
{
    // The null test has to come before the initialisation uses the context. When this throws, the
    // destructor does not run, but the already built unique_ptr member still frees the context.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("Sha256: OpenSSL-Kontext nicht angelegt");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t length)
{
    // Tested before the length, so that even an empty update after the end is reported as a
    // misuse.
    if (finished) {
        throw std::logic_error("Sha256: update() nach finishHex()");
    }
    // An empty piece may come with a null pointer; it never reaches OpenSSL.
    if (length == 0) {
        return;
    }
    if (EVP_DigestUpdate(context.get(), data, length) != 1) {
        throw std::runtime_error("Sha256: EVP_DigestUpdate");
    }
}

std::string Sha256::finishHex()
{
    if (finished) {
        throw std::logic_error("Sha256: finishHex() zweimal");
    }
    // Set before the final call, because a context that went through it, even without success,
    // must not be fed or finished again.
    finished = true;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The buffer has room for the longest digest OpenSSL knows; SHA-256 fills 32 bytes of it, and
    // any other length counts as a failure.
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32) {
        throw std::runtime_error("Sha256: EVP_DigestFinal_ex");
    }
    return HexOf(digest, length);
}

std::string Sha256Hex(const std::string& data)
{
    Sha256 digest;
    digest.update(data.data(), data.size());
    return digest.finishHex();
}

bool Sha256File(const std::string& path, std::string& hex, std::string& error)
{
    // Never waits on a FIFO or device put in the file's place.
    FileOpenFailure failure = FileOpenFailure::None;
    UniqueFile file(OpenRegularFile(path, failure));
    if (!file) {
        error = failure == FileOpenFailure::NotRegular ? path + ": " + FileOpenFailureText(failure)
                                                       : "nicht lesbar: " + path;
        return false;
    }
    // A library failure becomes this function's error text, so callers see one convention only.
    try {
        Sha256 digest;
        std::vector<unsigned char> buffer(65536);
        std::size_t got = 0;
        // A file of 150000 bytes arrives as 65536, 65536 and 18928 bytes. fread returns 0 at the
        // end of the file and on an error alike, so the loop alone cannot tell which it was.
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
            digest.update(buffer.data(), got);
        }
        // The error flag belongs to the stream and has to be read before reset() closes it.
        const bool readFailed = std::ferror(file.get()) != 0;
        file.reset();
        if (readFailed) {
            error = "Lesefehler: " + path;
            return false;
        }
        // The only place that writes the result, after the last step that can fail, so a digest of
        // half a file never reaches the caller.
        hex = digest.finishHex();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool IsBlobReference(const std::string& text)
{
    // 71 is the 7 characters of the prefix plus 64 digits; the loop below relies on this length
    // and starts behind the prefix.
    if (text.size() != 71 || text.compare(0, 7, "sha256:") != 0) {
        return false;
    }
    for (std::size_t i = 7; i < text.size(); ++i) {
        const char c = text[i];
        // Capital digits are refused because HexOf writes small ones only, which leaves each
        // digest a single spelling.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}
