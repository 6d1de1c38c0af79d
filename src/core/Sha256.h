// SHA-256 for content addresses, identity UUIDs and fingerprints: an incremental digest with
// lower-case hexadecimal output, the one-shot digest of a byte string, the digest of a file read in
// fixed pieces, and the test for the blob identifiers "sha256:" + 64 digits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <openssl/types.h>

class Sha256
{
public:
    // Throws std::runtime_error "Sha256: OpenSSL-Kontext nicht angelegt" when the library fails.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Throws std::logic_error after finishHex (even for length 0), std::runtime_error when the
    // library fails. A length of 0 is otherwise a no-op.
    void update(const void* data, std::size_t length);
    // The 64-digit digest text. A second call throws std::logic_error; a library failure throws
    // std::runtime_error and leaves the object finished.
    std::string finishHex();

private:
    struct ContextFree
    {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> context;
    bool finished = false;
};

// Digest text of the bytes; the exceptions of Sha256 pass through.
std::string Sha256Hex(const std::string& data);

// Digest text of a file's bytes, read in 64 KiB pieces. False with "nicht lesbar: " + path when the
// file cannot be opened, "Lesefehler: " + path on a read error, or the library's text; `hex` is then
// unchanged.
bool Sha256File(const std::string& path, std::string& hex, std::string& error);

// True exactly for "sha256:" followed by 64 lower-case hexadecimal digits.
bool IsBlobReference(const std::string& text);
