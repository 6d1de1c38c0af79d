// UUIDs name everything the program creates: documents, revisions, records, folders, databases and
// replicas. The 16 bytes are held in text order; the text form is 36 lower-case characters with
// hyphens, and new values are random version 4 UUIDs.
#pragma once

#include <array>
#include <compare>
#include <string>

class Uuid
{
public:
    // 16 bytes from the system's secure random generator with version 4 and variant 10 set. Throws
    // std::runtime_error "Uuid: kein Zufall von OpenSSL (RAND_bytes)" when no random bytes are to be had.
    static Uuid random();
    // Accepts exactly 36 characters with "-" at 8, 13, 18 and 23 and hexadecimal digits of either case
    // elsewhere; version and variant are not checked. `out` is written only on success.
    static bool parse(const std::string& text, Uuid& out);

    std::string toString() const;
    bool isNil() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

    std::array<unsigned char, 16> bytes{};
};
