// The ID: a person's Ed25519 key pair with a name. Its UUID and fingerprint are derived from the public
// key, so the same key is the same ID everywhere. The private key may be kept only inside a password
// envelope (Argon2id, AES-256-GCM); it is wiped whenever it is dropped or replaced, and a locked ID can
// verify and identify itself but not sign or derive keys.
#pragma once

#include "core/IdentitySuccession.h"
#include "core/ThreadAnnotations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openssl/types.h>

// Cost of the password derivation. Defaults: 64 MiB, 3 passes, 4 lanes.
struct Argon2Params
{
    std::uint32_t memcost = 65536; // KiB
    std::uint32_t iterations = 3;
    std::uint32_t lanes = 4;

    bool operator==(const Argon2Params&) const = default;
};

// The most memory times passes (KiB) a derivation may cost: 1 GiB once, 256 MiB four times, the
// defaults five times over.
constexpr std::uint64_t kMaxArgon2Work = 1048576;

// The values a password may be set with and an ID file may carry: memcost at most 1 GiB and at least
// 8 KiB per lane, 1 to 100 iterations, 1 to 64 lanes, and memcost times iterations at most
// kMaxArgon2Work.
bool Argon2ParamsAccepted(const Argon2Params& params);

class Identity
{
public:
    Identity() = default;
    Identity(const Identity& other);
    Identity& operator=(const Identity& other);
    ~Identity();

    // Copies every field after wiping the own private key. Moves are copies too, so no private key is
    // ever left behind in a moved-from object.
    void assign(const Identity& other);

    // A new, unprotected and unlocked ID with a fresh key pair.
    static bool create(const std::string& name, Identity& out, std::string& error);
    // An unlocked, unprotected ID for a 32-byte private key, created now; `out` is set only on success.
    static bool fromPrivateKey(const std::string& name, const std::string& privateKey, Identity& out,
                               std::string& error);

    // Opens the password envelope and keeps the private key. An ID that is already unlocked answers
    // true without looking at the password: use verifyPassword to confirm a password.
    bool unlock(const std::string& password, std::string& error);
    // Whether `password` opens this ID's envelope, whatever the locked state: always derives the key
    // and opens the envelope. An ID without password protection has no password to confirm (false).
    bool verifyPassword(const std::string& password, std::string& error) const;
    // Puts the private key under a new password with fresh salt and nonce, or removes the protection
    // for an empty password. Needs the unlocked ID; the ID stays unlocked. On failure nothing changes.
    bool setPassword(const std::string& password, std::string& error, const Argon2Params& params = Argon2Params());
    // Wipes the private key; a protected ID can be unlocked again.
    void lock();
    bool isUnlocked() const { return !privateKey.empty(); }

    // Pure Ed25519 signature (64 bytes) of the message; "ID ist gesperrt" when locked.
    bool sign(const std::string& message, std::string& signature, std::string& error) const;
    // A new OpenSSL key object for the private key (the caller frees it), or null when locked.
    EVP_PKEY* evpPrivateKey() const;
    // The ID's X25519 key pair for encrypted documents; false while locked.
    bool x25519KeyPair(std::string& x25519Private, std::string& x25519Public) const;
    // The page key of the ID's database files; false while locked.
    bool databaseKey(std::string& key) const;

    // Called on the old ID: a hand-over to `newIdentity`, signed by both. Both must be unlocked;
    // `out` is set only on success and carries no sealed old key.
    bool makeSuccession(const Identity& newIdentity, IdentitySuccession& out, std::string& error) const;
    // The old IDs whose sealed private keys this ID can open, most recent hand-over first. Entries that
    // carry no key or do not open are left out.
    std::vector<Identity> predecessors() const;

    // Renames the ID; the name is cleaned (CleanIdentityName) like every name an ID gets.
    void setName(const std::string& newName);

    // Writes the ID file (JSON "Tovix-ID", version 1). The file is written as path + ".tmp" (mode 0600,
    // never through a symbolic link), put on the disk and renamed over `path`; the old file stays
    // intact until then. A protected ID is written in its envelope form, never with the clear key.
    bool writeFile(const std::string& path, std::string& error) const;
    // Reads and validates an ID file of at most 64 KiB; a protected file gives a locked ID. `out` is
    // set only on success; messages after the file was read begin with "ID-Datei <path>: ". Only a
    // regular file is opened (a FIFO or device counts as missing). A clear private key in a file that
    // group or others may use is loaded, with `fileWarning` naming the mend ("chmod 600 <path>") for
    // the caller to log: this layer writes no log.
    static bool readFile(const std::string& path, Identity& out, std::string& error);
    // Reads the file when anything exists at `path`; otherwise creates the folder, a new ID named
    // `name` and its file there. `created` tells which happened. A symbolic link whose file is missing
    // is an error ("ID-Datei nicht gefunden: <path> (Verknüpfung auf eine fehlende Datei)"), never
    // replaced by a new ID.
    static bool loadOrCreate(const std::string& path, const std::string& name, Identity& out, bool& created,
                             std::string& error);

    std::string id;         // identity UUID text, IdentityUuidFromKey(publicKey); empty: no ID
    std::string name;       // display name, UTF-8, cleaned when set or read
    std::string createdAt;  // timestamp text
    std::string publicKey;  // 32 raw bytes
    std::string privateKey; // 32 raw bytes (the Ed25519 seed); empty while locked
    bool isProtected = false;
    Argon2Params argon2;
    std::string salt;       // 16 bytes when protected
    std::string nonce;      // 12 bytes when protected
    std::string ciphertext; // 48 bytes when protected: the sealed private key and its tag
    std::vector<IdentitySuccession> successions;
    // What the caller should warn about the file the ID was read from; never written to a file.
    std::string fileWarning;

private:
    bool openEnvelope(const std::string& password, std::string& opened, std::string& error) const;
    // The key object that signs, or null when `privateKey` is not the key it holds.
    std::shared_ptr<EVP_PKEY> currentSigningKey() const;

    // Made once rather than per signature: making it derives the public key again, which doubled the
    // cost of every record written. Checked against `privateKey` at each use, since that is public.
    mutable std::shared_ptr<EVP_PKEY> signingKey GUARDED_BY(signingMutex);
    mutable Mutex signingMutex;
};

// True when the key has 32 bytes, the signature 64 and the Ed25519 signature of the message verifies.
bool VerifySignature(const std::string& publicKey, const std::string& message, const std::string& signature);

// The identity UUID of a public key: the first 32 digits of its SHA-256 as a version 8 UUID.
std::string IdentityUuidFromKey(const std::string& publicKey);

// The first 32 digits of the key's SHA-256 in eight groups of four, separated by blanks (39 characters).
std::string Fingerprint(const std::string& publicKey);

// The name of an ID the program creates by itself: USERNAME when set and not empty, else "unbekannt".
std::string DefaultIdentityName();

// The Ed25519 public key of a 32-byte private key; false when the key is refused.
bool Ed25519PublicKey(const std::string& privateKey, std::string& publicKey);

// Argon2id (version 1.3) of the password, 32 bytes. On failure `key` is empty.
bool Argon2idDerive(const std::string& password, const std::string& salt, const Argon2Params& params, std::string& key);

// Associated data of the password envelope: "Tovix-ID-1|" and the identity UUID.
std::string IdentityKeyAad(const Identity& identity);
