// Encryption keys for documents: every identity publishes a signed X25519 key ('ekey') in the
// databases it writes to; the list of usable keys is offered when a document is encrypted, and the
// envelope of an encrypted body is opened with the current ID or one of its predecessors.

#include <nlohmann/json.hpp>

#include "core/Base64.h"
#include "core/BlockedIdentities.h"
#include "core/Crypto.h"
#include "core/Identity.h"
#include "core/SecretString.h"
#include "model/Json.h"
#include "store/KnowledgeBase.h"

// Collects the keys a document can be encrypted to, and recovers the content key of an encrypted
// body. Listing takes the newest key record of each identity, drops blocked identities and records
// without a valid signature, then drops identities whose successor is listed too. An identity
// whose newest record fails the check gets no older key in its place. Opening tries the current
// signer first and then the predecessors, through one shared helper that looks for the identity
// among the envelope's recipients.
std::vector<KbEncryptionKey> KnowledgeBase::encryptionKeys()
{
    std::vector<KbEncryptionKey> listed;
    try {
        Stmt stmt(
            handle(),
            "SELECT k.identity_uuid, k.record_uuid, k.public_key, COALESCE((SELECT p.name FROM identity_profiles p "
            "WHERE p.identity_uuid = k.identity_uuid ORDER BY p.created_at DESC, p.record_uuid DESC LIMIT 1), ''), "
            "(SELECT p.public_key FROM identity_profiles p WHERE p.identity_uuid = k.identity_uuid "
            "ORDER BY p.created_at DESC, p.record_uuid DESC LIMIT 1) "
            "FROM encryption_keys k WHERE k.record_uuid = (SELECT k2.record_uuid FROM encryption_keys k2 "
            "WHERE k2.identity_uuid = k.identity_uuid ORDER BY k2.created_at DESC, k2.record_uuid DESC LIMIT 1) "
            "ORDER BY k.identity_uuid <> ?, 4 COLLATE NOCASE");
        // The comparison gives 0 for the signer's own row and 1 for the others, so the own key
        // comes first and the rest follow by name, column 4.
        stmt.bindText(1, signer.id);
        while (stmt.step()) {
            KbEncryptionKey entry{stmt.columnText(0), stmt.columnText(1), stmt.columnBlob(2), stmt.columnText(3),
                                  stmt.columnBlob(4)};
            // A profile key that does not yield this identity's UUID is emptied, but the entry
            // itself stays a candidate.
            if (IdentityUuidFromKey(entry.identityKey) != entry.identityUuid) {
                entry.identityKey.clear();
            }
            if (!BlockedIdentities::contains(entry.identityUuid) &&
                checkSignature("ekey", entry.recordUuid).status == KbSignatureStatus::Valid) {
                listed.push_back(std::move(entry));
            }
        }
    } catch (const std::exception&) {
        // A damaged file lists what could be read.
    }
    // Needs the finished first list: if A was succeeded by B and both are listed, only B remains;
    // if B was blocked or has no valid key, A stays usable.
    std::vector<KbEncryptionKey> usable;
    for (const KbEncryptionKey& entry : listed) {
        const std::string successor = currentSuccessor(entry.identityUuid);
        bool successorListed = false;
        for (const KbEncryptionKey& other : listed) {
            successorListed = successorListed || other.identityUuid == successor;
        }
        if (successor == entry.identityUuid || !successorListed) {
            usable.push_back(entry);
        }
    }
    return usable;
}

// Sets key only when it returns true, so the caller can go on to the next identity with the same
// variable.
bool UnwrapForIdentity(const Identity& id, const nlohmann::json& encrypted, const std::string& documentUuid,
                       std::string& key)
{
    SecretString privateKey;
    std::string publicKey;
    if (!id.x25519KeyPair(privateKey.bytes(), publicKey)) {
        return false;
    }
    const auto recipients = encrypted.is_object() ? encrypted.find("recipients") : encrypted.end();
    if (recipients == encrypted.end() || !recipients->is_array()) {
        return false;
    }
    for (const nlohmann::json& recipient : *recipients) {
        // The envelope may come from a peer: a member of the wrong type makes the entry unusable,
        // it never throws.
        const auto text = [&recipient](const char* member) {
            std::string value;
            GetOptionalString(recipient, member, value);
            return value;
        };
        if (!recipient.is_object() || text("identity") != id.id) {
            continue;
        }
        WrappedKey entry;
        entry.identity = id.id;
        entry.ekey = text("ekey");
        // An entry that cannot be decoded or opened is passed over, not final: a later entry for
        // the same identity may still work.
        if (!Base64Decode(text("ephemeral"), entry.ephemeral) || !Base64Decode(text("wrapped"), entry.wrapped)) {
            continue;
        }
        SecretString opened;
        if (UnwrapContentKey(entry, documentUuid, privateKey.bytes(), opened.bytes()) && opened.size() == 32) {
            key = opened.bytes();
            return true;
        }
    }
    return false;
}

std::string KnowledgeBase::unwrapContentKey(const std::string& documentUuid, const nlohmann::json& encrypted)
{
    std::string key;
    if (UnwrapForIdentity(signer, encrypted, documentUuid, key)) {
        return key;
    }
    for (const Identity& predecessor : predecessors) {
        if (UnwrapForIdentity(predecessor, encrypted, documentUuid, key)) {
            return key;
        }
    }
    // Empty means that no identity opened the envelope; a recovered key has 32 bytes.
    return {};
}
