// Hand-overs from an old ID to a new one. A succession is signed by both keys over the same bytes,
// so whoever trusts the old key can check that the new key belongs to the same person; it may also
// carry the old private key sealed for the new ID, which then rebuilds its predecessors.
#pragma once

#include <string>
#include <vector>

struct IdentitySuccession
{
    std::string record;       // UUID text of the succession itself
    std::string oldIdentity;  // UUID text of the old ID
    std::string oldPublicKey; // 32 raw bytes
    std::string oldName;
    std::string newIdentity;   // UUID text of the new ID
    std::string createdAt;     // timestamp text
    std::string signatureOld;  // 64 raw bytes, by the old key
    std::string signatureNew;  // 64 raw bytes, by the new key
    std::string oldPrivateKey; // empty, or 60 bytes: nonce, sealed old private key, tag

    bool operator==(const IdentitySuccession&) const = default;
};

// The bytes both IDs sign: the canonical record bytes of kind "succ" with an empty database UUID,
// the succession's UUID and the fields old ID, new ID, time. Names, keys and the sealed key are not
// covered. Knowledge bases verify their "succ" records with the same bytes.
std::string SuccessionSignedBytes(const std::string& record, const std::string& oldIdentity,
                                  const std::string& newIdentity, const std::string& createdAt);

// Label of the key that seals an old private key for the new ID ("|" + the new ID's UUID follows).
inline constexpr const char* kPredecessorKeyInfo = "Tovix-ID Vorgänger v1|";

// Associated data of a sealed old private key: binds it to the old ID it claims to be.
std::string PredecessorKeyAad(const std::string& oldIdentity);

// Checks the successions kept in the ID file of the identity `identityId` with `publicKey`: no entry
// may hand over from this ID itself or repeat an old ID, and every entry must be signed by its old key
// and by the key it hands over to, which is this ID's key or the old key of a later hand-over in the
// same list. False with "Übergang von <old ID or ?> nicht gültig signiert" for the first bad entry.
bool CheckIdentitySuccessions(const std::string& identityId, const std::string& publicKey,
                              const std::vector<IdentitySuccession>& successions, std::string& error);
