// Random version 4 UUIDs from OpenSSL's generator and the 36-character text form.
#include "core/Uuid.h"

#include "core/TextHelpers.h"

#include <stdexcept>

#include <openssl/rand.h>

namespace {

// Makes, reads and writes a UUID's 16 bytes. parse and toString mirror each other by walking the
// bytes in text order: the hyphens at text positions 8, 13, 18 and 23 stand before bytes 4, 6, 8
// and 10.
bool HyphenBefore(std::size_t position)
{
    return position == 8 || position == 13 || position == 18 || position == 23;
}

} // namespace

Uuid Uuid::random()
{
    Uuid uuid;
    // Any result but 1 means no random bytes, so no UUID may be returned.
    if (RAND_bytes(uuid.bytes.data(), static_cast<int>(uuid.bytes.size())) != 1) {
        throw std::runtime_error("Uuid: kein Zufall von OpenSSL (RAND_bytes)");
    }
    // The masks keep the random low bits: 0xAB becomes 0x4B here, and 0xE7 becomes 0xA7 in byte 8.
    uuid.bytes[6] = static_cast<unsigned char>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<unsigned char>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

bool Uuid::parse(const std::string& text, Uuid& out)
{
    if (text.size() != 36) {
        return false;
    }
    std::array<unsigned char, 16> parsed{};
    std::size_t position = 0;
    for (unsigned char& byte : parsed) {
        if (HyphenBefore(position)) {
            if (text[position] != '-') {
                return false;
            }
            ++position;
        }
        // The length check bounds both reads: 32 digits and 4 hyphens make 36, so the last pair is
        // read at 34 and 35.
        const int high = HexDigitValue(text[position]);
        const int low = HexDigitValue(text[position + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        byte = static_cast<unsigned char>(high * 16 + low);
        position += 2;
    }
    out.bytes = parsed;
    return true;
}

std::string Uuid::toString() const
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool Uuid::isNil() const
{
    for (unsigned char byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}
