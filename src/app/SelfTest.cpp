// Library self-test and version line. Each check works on private, in-memory data and releases it on
// every path; library exceptions are turned into the check's message, never passed on.
#include "app/SelfTest.h"

#include "core/Base64.h"
#include "core/Identity.h"
#include "core/Sha256.h"
#include "core/Uuid.h"

#include <cstdint>
#include <exception>
#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/opensslv.h>
#include <sqlite3.h>

namespace {

struct SqliteClose
{
    // sqlite3_close refuses to close a connection that still has unfinalized statements and leaves
    // it open, so each statement has to be released before its database.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Builds a one-row full-text table in memory and searches it. The connection is declared before
// the statement, and locals are destroyed in reverse order, so the statement is finalized first on
// each return.
bool CheckSqlite(std::string& error)
{
    sqlite3* opened = nullptr;
    const int openResult = sqlite3_open(":memory:", &opened);
    // Owned before the result is examined, because sqlite3_open usually hands out a handle even
    // when it fails, and that handle must be closed too.
    std::unique_ptr<sqlite3, SqliteClose> db(opened);
    if (openResult != SQLITE_OK) {
        error = "SQLite: Datenbank im Speicher nicht geöffnet";
        return false;
    }
    char* message = nullptr;
    if (sqlite3_exec(db.get(),
                     "CREATE VIRTUAL TABLE t USING fts5(title, body);"
                     "INSERT INTO t VALUES ('Grüße', 'Wissen über Knowledge Bases');",
                     nullptr, nullptr, &message) != SQLITE_OK) {
        // The text belongs to SQLite, so it is copied into the error before sqlite3_free releases
        // it.
        error = std::string("SQLite/FTS5: ") + (message ? message : "unbekannter Fehler");
        sqlite3_free(message);
        return false;
    }
    sqlite3_stmt* prepared = nullptr;
    // The row holds "Knowledge" with a capital letter. The lower-case search term finds it only if
    // the FTS5 tokenizer folds case.
    const int prepareResult =
        sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM t WHERE t MATCH 'knowledge'", -1, &prepared, nullptr);
    std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(prepared);
    // count(*) yields a row even without a match, so a search that finds nothing shows up as the
    // value 0, not as a missing row.
    if (prepareResult != SQLITE_OK || sqlite3_step(statement.get()) != SQLITE_ROW ||
        sqlite3_column_int64(statement.get(), 0) != 1) {
        error = "SQLite/FTS5: Suche findet das Dokument nicht";
        return false;
    }
    return true;
}

bool CheckJson(std::string& error)
{
    try {
        nlohmann::json object = {{"format", "kbd"}, {"version", 1}, {"title", "Grüße"}};
        // Without a callback, with exceptions on and comments not tolerated: a syntax error throws
        // and ends in the handler below.
        const nlohmann::json parsed = nlohmann::json::parse(object.dump(), nullptr, true, false);
        // The type is tested before get, which would throw on a non-string. A missing key makes
        // at() throw, which the handler also reports.
        if (!parsed.at("title").is_string() || parsed.at("title").get<std::string>() != "Grüße" ||
            parsed.at("version").get<std::int64_t>() != 1) {
            error = "JSON: Rundreise liefert andere Werte";
            return false;
        }
    } catch (const std::exception& e) {
        error = std::string("JSON: ") + e.what();
        return false;
    }
    return true;
}

// The chain stops at the first failing link. Ed25519 signatures are deterministic, so a fixed
// prefix can be compared; its 8 Base64 characters cover only the first 6 signature bytes, and the
// verification covers the whole. On success the identity stays filled for the caller.
bool CheckEd25519(const Ed25519KnownAnswer& answer, Identity& identity, std::string& error)
{
    std::string step;
    std::string signature;
    const bool ok = Identity::fromPrivateKey("wexo", answer.seed, identity, step) &&
                    Base64Encode(identity.publicKey) == answer.publicKeyBase64 &&
                    identity.sign(std::string(), signature, step) &&
                    Base64Encode(signature).substr(0, 8) == answer.signaturePrefix &&
                    VerifySignature(identity.publicKey, std::string(), signature);
    if (!ok) {
        error = "OpenSSL: Ed25519 " + step;
    }
    return ok;
}

} // namespace

Ed25519KnownAnswer BuiltInKnownAnswer()
{
    // A public test key: it only proves that the library computes Ed25519 as published.
    const std::uint64_t parts[4] = {0x5465737453656564ULL, 0x0f1e2d3c4b5a6978ULL, 0x8796a5b4c3d2e1f0ULL,
                                    0x0123456789abcdefULL};
    Ed25519KnownAnswer answer;
    // Takes each part from its highest byte down, independent of the machine's byte order: the
    // first part gives 0x54, 0x65 and so on. Four parts of 8 bytes make the 32 bytes of an Ed25519
    // seed.
    for (std::uint64_t part : parts) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            answer.seed.push_back(static_cast<char>((part >> shift) & 0xff));
        }
    }
    answer.publicKeyBase64 = "cw5tPV3J5sKulUTFcKhc6dUleN7JVX7ltW11HrHgq3c=";
    answer.signaturePrefix = "VDKxE6rC";
    return answer;
}

bool CheckOpenSsl(const Ed25519KnownAnswer& answer, std::string& error)
{
    try {
        if (Sha256Hex("abc") != "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") {
            error = "OpenSSL: SHA-256 liefert einen falschen Wert";
            return false;
        }
        const Uuid first = Uuid::random();
        const Uuid second = Uuid::random();
        // The high four bits of byte 6 hold the UUID version, which is 4 for random ones.
        if (first == second || (first.bytes[6] >> 4) != 4) {
            error = "OpenSSL: UUIDs nicht zufällig";
            return false;
        }
        Identity identity;
        if (!CheckEd25519(answer, identity, error)) {
            return false;
        }
        std::string step;
        // Needs the identity that CheckEd25519 has just filled, so the order of the two checks
        // matters.
        if (!identity.setPassword("wexo", step, Argon2Params{64, 1, 1})) {
            error = "OpenSSL: Argon2id/AES-GCM " + step;
            return false;
        }
    } catch (const std::exception& e) {
        error = std::string("OpenSSL: ") + e.what();
        return false;
    }
    return true;
}

bool SelfTest(std::string& error)
{
    return CheckSqlite(error) && CheckJson(error) && CheckOpenSsl(BuiltInKnownAnswer(), error);
}

std::string LibraryVersions()
{
    // SQLite's version is asked of the library at run time, while the JSON and OpenSSL values are
    // macros fixed at compile time; a shared OpenSSL replaced later still shows the old text.
    return std::string("SQLite ") + sqlite3_libversion() + " (" + sqlite3mc_version() + "), JSON " +
           std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." + std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
           std::to_string(NLOHMANN_JSON_VERSION_PATCH) + ", " + OPENSSL_VERSION_TEXT;
}
