// Drives the ID-file reader with arbitrary file contents. The reader only takes a path, so each input
// is written to a file in a folder of this process (in memory where the system offers one). An ID it
// hands out must be consistent with its own key, and must write back to a file that reads to the same ID
// and writes to the same bytes again.
#include "FuzzSupport.h"
#include "core/Identity.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void WriteWhole(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        Fail("Prüfhilfe: Datei nicht schreibbar");
    }
}

std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Fail("Prüfhilfe: Datei nicht lesbar");
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}

bool SameIdentity(const Identity& a, const Identity& b)
{
    return a.id == b.id && a.name == b.name && a.createdAt == b.createdAt && a.publicKey == b.publicKey &&
           a.privateKey == b.privateKey && a.isProtected == b.isProtected && a.argon2 == b.argon2 && a.salt == b.salt &&
           a.nonce == b.nonce && a.ciphertext == b.ciphertext && a.successions == b.successions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Scratch scratch("id");
    static const std::string input = scratch.path("eingabe.id");
    static const std::string first = scratch.path("erste.id");
    static const std::string second = scratch.path("zweite.id");

    WriteWhole(input, std::string(reinterpret_cast<const char*>(data), size));
    Identity read;
    std::string error;
    if (!Identity::readFile(input, read, error)) {
        if (error.empty() || !read.id.empty()) {
            Fail("abgelehnt ohne Meldung oder Ergebnis gesetzt");
        }
        return 0;
    }
    // What the reader hands out belongs to its key: protected means locked, else the clear key is there.
    if (read.publicKey.size() != 32 || read.id != IdentityUuidFromKey(read.publicKey) ||
        read.isProtected == read.isUnlocked()) {
        Fail("ID passt nicht zu ihrem Schlüssel");
    }
    if (read.isProtected && (!Argon2ParamsAccepted(read.argon2) || read.salt.size() != 16 || read.nonce.size() != 12 ||
                             read.ciphertext.size() != 48)) {
        Fail("Umschlag mit ungültigen Werten angenommen");
    }
    if (!read.writeFile(first, error)) {
        Fail("gelesene ID nicht schreibbar");
    }
    Identity again;
    if (!Identity::readFile(first, again, error) || !SameIdentity(read, again) || !again.writeFile(second, error) ||
        ReadWhole(first) != ReadWhole(second)) {
        Fail("geschriebene ID liest sich anders");
    }
    return 0;
}
