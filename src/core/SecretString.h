// Byte strings that hold key material: wiped with OPENSSL_cleanse when they are replaced or
// destroyed, so no private key, derived key or password stays behind in freed memory.
#pragma once

#include <cstddef>
#include <string>

// Overwrites every byte of `s` (its whole capacity) with OPENSSL_cleanse, then empties it.
void SecureWipe(std::string& s);

// Owner of one secret byte string. Copies are independent; every assignment wipes the old content
// first and a move wipes what it leaves behind.
class SecretString
{
public:
    SecretString() = default;
    // Takes the bytes; the caller's string is wiped.
    explicit SecretString(std::string&& bytes);
    SecretString(const SecretString& other);
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(const SecretString& other);
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();

    // The bytes, for the std::string& outputs of the crypto helpers. Sizing it up may reallocate and
    // leave the old buffer unwiped: resize before writing secrets into it.
    std::string& bytes() { return value; }
    const std::string& bytes() const { return value; }
    std::size_t size() const { return value.size(); }
    bool empty() const { return value.empty(); }
    void wipe() { SecureWipe(value); }

private:
    std::string value;
};
