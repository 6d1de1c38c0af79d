// Making, checking and opening hand-overs between IDs. Checking needs only public keys; opening the
// sealed old private keys needs the new ID unlocked.
#include "core/IdentitySuccession.h"

#include "core/CanonicalBytes.h"
#include "core/Crypto.h"
#include "core/Identity.h"
#include "core/SecretString.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"

#include <set>

std::string SuccessionSignedBytes(const std::string& record, const std::string& oldIdentity,
                                  const std::string& newIdentity, const std::string& createdAt)
{
    // The order of the braced fields is part of what gets signed. Making and checking both build
    // their bytes here, so changing the order, the kind or the field set would make signatures
    // already stored in ID files fail.
    return CanonicalRecordBytes("succ", std::string(), record, {oldIdentity, newIdentity, createdAt});
}

std::string PredecessorKeyAad(const std::string& oldIdentity)
{
    // An old private key sealed under this text opens only with the same text again; after a
    // change here, predecessors() would silently skip such keys.
    return "Tovix-ID Vorgänger|" + oldIdentity;
}

bool CheckIdentitySuccessions(const std::string& identityId, const std::string& publicKey,
                              const std::vector<IdentitySuccession>& successions, std::string& error)
{
    auto refuse = [&error](const IdentitySuccession& entry) {
        error = "Übergang von " + (entry.oldIdentity.empty() ? std::string("?") : entry.oldIdentity) +
                " nicht gültig signiert";
        return false;
    };
    std::set<std::string> seen;
    for (const IdentitySuccession& entry : successions) {
        // Runs over the whole list before any signature is checked, so that the key lookup below
        // can match at most one entry per old ID.
        if (entry.oldIdentity == identityId || !seen.insert(entry.oldIdentity).second) {
            return refuse(entry);
        }
    }
    for (const IdentitySuccession& entry : successions) {
        std::string newKey;
        if (entry.newIdentity == identityId) {
            newKey = publicKey;
        } else {
            // In a chain A to B, B to C, checked for ID C, the entry A to B finds B's key as the
            // old key of the entry B to C. That borrowed key is tied to B's UUID when its own
            // entry is checked, and one failure refuses the whole list. Without a match newKey
            // stays empty and the entry is refused.
            for (const IdentitySuccession& later : successions) {
                if (later.oldIdentity == entry.newIdentity) {
                    newKey = later.oldPublicKey;
                    break;
                }
            }
        }
        const std::string bytes =
            SuccessionSignedBytes(entry.record, entry.oldIdentity, entry.newIdentity, entry.createdAt);
        // The UUID comparison comes first because a signature alone only proves possession of some
        // key, not that the key belongs to the old ID named.
        const bool valid = !entry.oldIdentity.empty() && IdentityUuidFromKey(entry.oldPublicKey) == entry.oldIdentity &&
                           !newKey.empty() && VerifySignature(entry.oldPublicKey, bytes, entry.signatureOld) &&
                           VerifySignature(newKey, bytes, entry.signatureNew);
        if (!valid) {
            return refuse(entry);
        }
    }
    return true;
}

bool Identity::makeSuccession(const Identity& newIdentity, IdentitySuccession& out, std::string& error) const
{
    if (id.empty() || privateKey.empty() || newIdentity.id.empty() || newIdentity.privateKey.empty()) {
        error = "Beide IDs müssen entsperrt sein";
        return false;
    }
    IdentitySuccession made;
    made.record = Uuid::random().toString();
    made.oldIdentity = id;
    made.oldPublicKey = publicKey;
    made.oldName = name;
    made.newIdentity = newIdentity.id;
    made.createdAt = NowUtcTimestamp();
    const std::string bytes = SuccessionSignedBytes(made.record, made.oldIdentity, made.newIdentity, made.createdAt);
    if (!sign(bytes, made.signatureOld, error) || !newIdentity.sign(bytes, made.signatureNew, error)) {
        return false;
    }
    out = made;
    return true;
}

std::vector<Identity> Identity::predecessors() const
{
    std::vector<Identity> result;
    if (privateKey.size() != 32 || successions.empty()) {
        return result;
    }
    SecretString key;
    // One key serves all entries: it depends only on this ID's private key and UUID, so nothing
    // extra has to be stored to open them.
    if (!HkdfSha256(privateKey, std::string(), kPredecessorKeyInfo + id, 32, key.bytes())) {
        return result;
    }
    // Walks backwards and never compares createdAt, so the result's order rests on new hand-overs
    // being appended at the end.
    for (auto entry = successions.rbegin(); entry != successions.rend(); ++entry) {
        if (entry->oldPrivateKey.empty() || entry->oldIdentity == id) {
            continue;
        }
        SecretString opened;
        std::string openedPublic;
        // The associated data is rebuilt from the entry's own old ID, so a sealed key moved to
        // another entry does not open. Deriving the public key again then confirms that the opened
        // key matches the entry.
        if (!DecryptContent(key.bytes(), PredecessorKeyAad(entry->oldIdentity), entry->oldPrivateKey, opened.bytes()) ||
            !Ed25519PublicKey(opened.bytes(), openedPublic) || openedPublic != entry->oldPublicKey) {
            continue;
        }
        Identity predecessor;
        std::string ignored;
        if (Identity::fromPrivateKey(entry->oldName, opened.bytes(), predecessor, ignored)) {
            result.push_back(predecessor);
        }
    }
    return result;
}
