// Who signed what: identity profiles ('prof') that carry each ID's public key inside the database,
// hand-overs from an old ID to a new one ('succ'), and the check of a stored record's signature against
// its signer's latest profile. Which fields a kind signs is said by the table of record kinds alone.

#include <set>

#include "core/BlockedIdentities.h"
#include "core/CanonicalBytes.h"
#include "core/IdentitySuccession.h"
#include "core/SecretString.h"
#include "core/Sha256.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"

// Adds a new 'prof' record only when the newest one differs from the signer in name or password
// state; the earlier records stay. The key need not be compared, since lookupSignerProfile
// requires it to derive the identity's UUID. It opens no transaction itself; publishProfile wraps
// it in one.
void KnowledgeBase::publishProfileRecord()
{
    requireWritable();
    {
        // Newest by created_at, with the record UUID deciding between equal times, so databases
        // holding the same records pick the same profile. lookupSignerProfile uses the same order
        // and the two must agree.
        Stmt latest(statements, "SELECT name, has_password FROM identity_profiles WHERE identity_uuid = ? "
                                "ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
        latest.bindText(1, signer.id);
        if (latest.step() && latest.columnText(0) == signer.name &&
            (latest.columnInt64(1) != 0) == signer.isProtected) {
            return;
        }
    }
    const std::string createdAt = NowUtcTimestamp();
    const std::string hasPassword = signer.isProtected ? "1" : "0";
    writeOwnRecord("prof", Uuid::random().toString(),
                   {{"identity_uuid", signer.id},
                    {"public_key", signer.publicKey},
                    {"name", signer.name},
                    {"has_password", hasPassword},
                    {"created_at", createdAt}});
    ensureEncryptionKey();
}

// Publishes the public half of the signer's X25519 pair as an 'ekey' record if it is not already
// the newest. A signer that yields no pair is passed over without an error.
void KnowledgeBase::ensureEncryptionKey()
{
    SecretString privateKey;
    std::string publicKey;
    if (!signer.x25519KeyPair(privateKey.bytes(), publicKey)) {
        return;
    }
    // Only the public key is needed from here on, so the private one is wiped before the database
    // is touched.
    privateKey.wipe();
    {
        Stmt latest(statements, "SELECT public_key FROM encryption_keys WHERE identity_uuid = ? "
                                "ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
        latest.bindText(1, signer.id);
        // Compared with the newest record alone: a signer whose key goes from A to B and back to A
        // ends up with three records.
        if (latest.step() && latest.columnBlob(0) == publicKey) {
            return;
        }
    }
    const std::string createdAt = NowUtcTimestamp();
    writeOwnRecord("ekey", Uuid::random().toString(),
                   {{"identity_uuid", signer.id}, {"public_key", publicKey}, {"created_at", createdAt}});
}

bool KnowledgeBase::publishProfile(std::string& error)
{
    return inWriteTransaction(error, [&] { publishProfileRecord(); });
}

// Only the newest profile counts. If its key does not derive the UUID asked for, the result is
// false and no older profile is tried. publicKey and info are written only on success, and
// info.status is left to the caller.
bool KnowledgeBase::lookupSignerProfile(const std::string& identityUuid, std::string& publicKey, KbSignatureInfo& info)
{
    Stmt stmt(statements, "SELECT public_key, name, has_password FROM identity_profiles WHERE identity_uuid = ? "
                          "ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
    stmt.bindText(1, identityUuid);
    if (!stmt.step()) {
        return false;
    }
    const std::string key = stmt.columnBlob(0);
    if (IdentityUuidFromKey(key) != identityUuid) {
        return false;
    }
    publicKey = key;
    info.signerId = identityUuid;
    info.signerName = stmt.columnText(1);
    info.hasPassword = stmt.columnInt64(2) != 0;
    info.fingerprint = Fingerprint(key);
    return true;
}

// Returns the texts a signature covers, in the order the table of record kinds gives them. False
// means an unknown kind, one without signed fields or a missing record; a missing signer or
// signature is no failure and comes back as an empty string.
bool KnowledgeBase::signingFields(const std::string& kind, const std::string& recordUuid,
                                  std::vector<std::string>& fields, std::string& signerId, std::string& signature)
{
    fields.clear();
    const KbRecordKind* row = FindRecordKind(kind);
    KbRecord rec;
    if (!row || row->signedFields.empty() || !readRecord(*row, recordUuid, rec)) {
        return false;
    }
    fields = SignedFieldTexts(*row, rec);
    // This local hides the member of the same name, which is the own identity.
    const auto signer = rec.fields.find(row->signerColumn);
    signerId = signer == rec.fields.end() ? std::string() : signer->second;
    const auto stored = rec.fields.find("signature");
    signature = stored == rec.fields.end() ? std::string() : stored->second;
    return true;
}

// Successions are handled apart because they carry two signatures; other kinds go through
// signingFields. When the record is not found, info goes back as constructed, and an exception on
// the way counts as Invalid.
KbSignatureInfo KnowledgeBase::checkSignature(const std::string& kind, const std::string& recordUuid)
{
    KbSignatureInfo info;
    try {
        if (kind == "succ") {
            Stmt stmt(statements, "SELECT old_identity, new_identity, created_at, signature_old, signature_new "
                                  "FROM identity_successions WHERE record_uuid = ?");
            stmt.bindText(1, recordUuid);
            if (!stmt.step()) {
                return info;
            }
            const std::string oldIdentity = stmt.columnText(0);
            const std::string newIdentity = stmt.columnText(1);
            // Unlike CanonicalRecordBytes below, this message takes no database ID, so the same
            // succession with its signatures can be stored in several databases.
            const std::string message = SuccessionSignedBytes(recordUuid, oldIdentity, newIdentity, stmt.columnText(2));
            // Set before the checks, so whichever step of the chain fails first leaves Invalid
            // standing.
            info.status = KbSignatureStatus::Invalid;
            KbSignatureInfo oldSigner;
            std::string oldKey;
            std::string newKey;
            // Both IDs must have signed the same message, and both need a profile here. The old
            // signer's details go into a throwaway, so info describes the new ID.
            if (lookupSignerProfile(oldIdentity, oldKey, oldSigner) &&
                VerifySignature(oldKey, message, stmt.columnBlob(3)) &&
                lookupSignerProfile(newIdentity, newKey, info) &&
                VerifySignature(newKey, message, stmt.columnBlob(4))) {
                info.status = KbSignatureStatus::Valid;
            }
            info.blockedHere = BlockedIdentities::contains(oldIdentity) || BlockedIdentities::contains(newIdentity);
            return info;
        }

        std::vector<std::string> fields;
        std::string signerId;
        std::string signature;
        if (!signingFields(kind, recordUuid, fields, signerId, signature)) {
            return info;
        }
        // Unsigned requires both to be absent. A record with only one of the two goes on to the
        // full check.
        if (signerId.empty() && signature.empty()) {
            info.status = KbSignatureStatus::Unsigned;
            return info;
        }
        std::string publicKey;
        bool found = false;
        // The indexes used here rest on the order of the signed fields of 'prof': identity 0, key
        // 1, name 2, has_password 3. Reordering them in the table of record kinds would break this
        // branch.
        if (kind == "prof") {
            // A profile carries its own key; it counts only when the key derives the profile's UUID.
            publicKey = fields[1];
            found = IdentityUuidFromKey(publicKey) == fields[0];
            if (found) {
                info.signerId = fields[0];
                info.signerName = fields[2];
                info.hasPassword = fields[3] == "1";
                info.fingerprint = Fingerprint(publicKey);
            }
        } else {
            found = lookupSignerProfile(signerId, publicKey, info);
        }
        // Without a usable key the verification is skipped and the result is Invalid. The signed
        // bytes include databaseId, kind and record UUID, so a signature copied to another record
        // or database does not match.
        info.status =
            found && VerifySignature(publicKey, CanonicalRecordBytes(kind, databaseId, recordUuid, fields), signature)
                ? KbSignatureStatus::Valid
                : KbSignatureStatus::Invalid;
        // Blocking is reported beside the status and does not change it: a blocked ID's signature
        // can still be Valid, and callers have to look at both.
        info.blockedHere = BlockedIdentities::contains(signerId);
    } catch (const std::exception&) {
        info.status = KbSignatureStatus::Invalid;
    }
    return info;
}

// Being blocked takes precedence over the missing password, so an ID with both shows only the note
// on blocking.
std::string DescribeSignature(const KbSignatureInfo& info)
{
    switch (info.status) {
    case KbSignatureStatus::Valid:
        return "signiert von " + info.signerName + " (" + info.fingerprint + ")" +
               (info.blockedHere   ? ", ID auf diesem Rechner gesperrt"
                : info.hasPassword ? ""
                                   : ", ID ohne Passwort");
    case KbSignatureStatus::Unsigned:
        return "unsigniert";
    case KbSignatureStatus::Invalid:
        return "Signatur ungültig";
    case KbSignatureStatus::NotFound:
        break;
    }
    return "nicht gefunden";
}

// The hasRecord check makes a repeated call harmless, where storeRecord would fail on the existing
// key. writeOwnRecord does not fit, as it would sign the record anew.
void KnowledgeBase::insertSuccession(const IdentitySuccession& succession)
{
    if (hasRecord("succ", succession.record)) {
        return;
    }
    // Stored as it comes; the two signatures are checked whenever the record is read.
    storeRecord(KbRecord{"succ",
                         succession.record,
                         {{"old_identity", succession.oldIdentity},
                          {"new_identity", succession.newIdentity},
                          {"created_at", succession.createdAt},
                          {"signature_old", succession.signatureOld},
                          {"signature_new", succession.signatureNew}},
                         {}});
    appendLog("succ", succession.record);
}

// Stores those of the ID's hand-overs that matter to this database, which means the old ID must
// have a profile here. With A to B to C, signer C and profiles for A and B, it stores the first,
// publishes C's profile and stores the second. If only A has a profile, it stores neither.
void KnowledgeBase::adoptSuccessions(const Identity& id)
{
    Stmt hasProfile(statements, "SELECT 1 FROM identity_profiles WHERE identity_uuid = ?");
    const auto profiled = [&](const std::string& identityUuid) {
        hasProfile.bindText(1, identityUuid);
        const bool found = hasProfile.step();
        hasProfile.reset();
        return found;
    };
    for (const IdentitySuccession& succession : id.successions) {
        if (hasRecord("succ", succession.record) || !profiled(succession.oldIdentity)) {
            continue;
        }
        if (succession.newIdentity != signer.id) {
            // A hand-over between two other IDs needs the new one's profile as well, since it
            // cannot be published here on that ID's behalf and checkSignature would find no key.
            if (profiled(succession.newIdentity)) {
                insertSuccession(succession);
            }
            continue;
        }
        // Comes first because the succession verifies only once the new ID has a profile here. If
        // the profile is already current, the call adds nothing.
        publishProfileRecord();
        insertSuccession(succession);
    }
}

// Follows valid hand-overs from one ID to the next until none is left: with A to B and B to C,
// asking for A gives C. An ID never handed over is its own answer.
std::string KnowledgeBase::currentSuccessor(const std::string& identityUuid)
{
    std::string current = identityUuid;
    std::set<std::string> visited = {identityUuid};
    try {
        while (true) {
            std::vector<std::pair<std::string, std::string>> handOvers;
            {
                // The rows are collected and the statement closed before checkSignature runs its
                // own queries.
                Stmt stmt(statements,
                          "SELECT record_uuid, new_identity FROM identity_successions WHERE old_identity = ? "
                          "ORDER BY created_at, record_uuid");
                stmt.bindText(1, current);
                while (stmt.step()) {
                    handOvers.emplace_back(stmt.columnText(0), stmt.columnText(1));
                }
            }
            // A set, so two records handing over to the same new ID count as one candidate and not
            // as a fork.
            std::set<std::string> candidates;
            for (const auto& [record, newIdentity] : handOvers) {
                if (!BlockedIdentities::contains(newIdentity) &&
                    checkSignature("succ", record).status == KbSignatureStatus::Valid) {
                    candidates.insert(newIdentity);
                }
            }
            if (candidates.empty()) {
                return current;
            }
            if (candidates.size() > 1) {
                // Handed over to several IDs: only the own ID is a clear answer.
                return candidates.count(signer.id) ? signer.id : current;
            }
            const std::string next = *candidates.begin();
            // Stops at a circle: with A to B and B to A, asking for A reaches B, finds A already
            // visited and returns B.
            if (!visited.insert(next).second) {
                return current;
            }
            current = next;
        }
    } catch (const std::exception&) {
        // An error gives the last ID reached, which is why current is declared outside the try
        // block.
        return current;
    }
}
