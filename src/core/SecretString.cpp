// Wiping of key material. The whole capacity is overwritten, not only the current size, so bytes left
// behind by an earlier, longer content (or in a moved-from string's inline buffer) are gone too.
#include "core/SecretString.h"

#include <utility>

#include <openssl/crypto.h>

void SecureWipe(std::string& s)
{
    s.resize(s.capacity());
    if (!s.empty()) {
        OPENSSL_cleanse(s.data(), s.size());
    }
    s.clear();
}

SecretString::SecretString(std::string&& bytes) : value(std::move(bytes))
{
    SecureWipe(bytes);
}

SecretString::SecretString(const SecretString& other) : value(other.value)
{
}

SecretString::SecretString(SecretString&& other) noexcept : value(std::move(other.value))
{
    SecureWipe(other.value);
}

SecretString& SecretString::operator=(const SecretString& other)
{
    if (this != &other) {
        SecureWipe(value);
        value = other.value;
    }
    return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept
{
    if (this != &other) {
        SecureWipe(value);
        value = std::move(other.value);
        SecureWipe(other.value);
    }
    return *this;
}

SecretString::~SecretString()
{
    SecureWipe(value);
}
