// The check at every start that the libraries under the program behave as it expects: SQLite with
// full-text search, the JSON library, and OpenSSL with the ID algorithms. A failure ends the program
// before any database, key or JSON file is touched.
#pragma once

#include <string>

// Runs the checks in order and stops at the first failure, with its message in `error`
// ("SQLite…", "SQLite/FTS5: …", "JSON: …", "OpenSSL: …"). Writes nothing to disk.
bool SelfTest(std::string& error);

// "SQLite <version> (<cipher extension>), JSON <major.minor.patch>, <OpenSSL version text>".
std::string LibraryVersions();

// An Ed25519 seed with the Base64 text of its public key and the first 8 Base64 characters of its
// signature of the empty message.
struct Ed25519KnownAnswer
{
    std::string seed;
    std::string publicKeyBase64;
    std::string signaturePrefix;
};

// The set built into the self-test.
Ed25519KnownAnswer BuiltInKnownAnswer();

// The OpenSSL part of the self-test with the given known answer: SHA-256, random UUIDs, the Ed25519
// known answer and a password envelope with small Argon2id costs.
bool CheckOpenSsl(const Ed25519KnownAnswer& answer, std::string& error);
