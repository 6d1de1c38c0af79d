// Who signed what: identity profiles ('prof') that carry each ID's public key inside the database,
// hand-overs from an old ID to a new one ('succ'), the exact field list each record kind signs, and
// the check of a stored record's signature against its signer's latest profile.

#include <set>

#include "core/BlockedIdentities.h"
#include "core/CanonicalBytes.h"
#include "core/IdentitySuccession.h"
#include "core/SecretString.h"
#include "core/Sha256.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"

namespace {

// How the signed fields of one kind are read from its row: the query selects the signed columns in
// signing order followed by the signature; `types` has one letter per signed column ('T' text,
// 'B' bytes, 'F' an integer flag signed as "1" or "0"). 'rev' is read by code of its own because
// it also signs its parent list and the digest of its body.
struct SignedFieldsQuery
{
    const char* kind;
    const char* sql;
    const char* types;
    int signerColumn;
};

constexpr SignedFieldsQuery kSignedFieldsQueries[] = {
    {"frev",
     "SELECT folder_uuid, COALESCE(parent_folder, ''), name, deleted, author_id, author, replica_uuid, created_at, "
     "signature FROM folder_revisions WHERE revision_uuid = ?",
     "TTTFTTTT", 4},
    {"fent",
     "SELECT folder_uuid, document_uuid, author_id, author, replica_uuid, created_at, signature FROM folder_entries "
     "WHERE entry_uuid = ?",
     "TTTTTT", 2},
    {"frem",
     "SELECT author_id, author, replica_uuid, created_at, signature FROM folder_entry_removals WHERE entry_uuid = ?",
     "TTTT", 0},
    {"prof",
     "SELECT identity_uuid, public_key, name, has_password, created_at, signature FROM identity_profiles "
     "WHERE record_uuid = ?",
     "TBTFT", 0},
    {"kbnm", "SELECT name, identity_uuid, replica_uuid, created_at, signature FROM kb_names WHERE record_uuid = ?",
     "TTTT", 1},
    {"purg",
     "SELECT document_uuid, identity_uuid, replica_uuid, created_at, signature FROM purged_documents "
     "WHERE record_uuid = ?",
     "TTTT", 1},
    {"ekey", "SELECT identity_uuid, public_key, created_at, signature FROM encryption_keys WHERE record_uuid = ?",
     "TBT", 0},
    {"prge",
     "SELECT document_uuid, revisions, identity_uuid, replica_uuid, created_at, signature FROM purged_revisions "
     "WHERE record_uuid = ?",
     "TTTTT", 2},
    {"mark",
     "SELECT identity_uuid, document_uuid, kind, value, created_at, replica_uuid, signature FROM personal_marks "
     "WHERE record_uuid = ?",
     "TTTTTT", 0},
};

std::string FlagText(const Stmt& stmt, int column)
{
    return stmt.columnInt64(column) != 0 ? "1" : "0";
}

} // namespace

void KnowledgeBase::publishProfileRecord()
{
    requireWritable();
    {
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
                    {"created_at", createdAt}},
                   {signer.id, signer.publicKey, signer.name, hasPassword, createdAt});
    ensureEncryptionKey();
}

void KnowledgeBase::ensureEncryptionKey()
{
    SecretString privateKey;
    std::string publicKey;
    if (!signer.x25519KeyPair(privateKey.bytes(), publicKey)) {
        return;
    }
    privateKey.wipe();
    {
        Stmt latest(statements, "SELECT public_key FROM encryption_keys WHERE identity_uuid = ? "
                                "ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
        latest.bindText(1, signer.id);
        if (latest.step() && latest.columnBlob(0) == publicKey) {
            return;
        }
    }
    const std::string createdAt = NowUtcTimestamp();
    writeOwnRecord("ekey", Uuid::random().toString(),
                   {{"identity_uuid", signer.id}, {"public_key", publicKey}, {"created_at", createdAt}},
                   {signer.id, publicKey, createdAt});
}

bool KnowledgeBase::publishProfile(std::string& error)
{
    return inWriteTransaction(error, [&] { publishProfileRecord(); });
}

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

bool KnowledgeBase::signingFields(const std::string& kind, const std::string& recordUuid,
                                  std::vector<std::string>& fields, std::string& signerId, std::string& signature)
{
    fields.clear();
    if (kind == "rev") {
        std::vector<std::string> parents;
        {
            Stmt stmt(statements, "SELECT parent_uuid FROM revision_parents WHERE revision_uuid = ?");
            stmt.bindText(1, recordUuid);
            while (stmt.step()) {
                parents.push_back(stmt.columnText(0));
            }
        }
        Stmt stmt(statements, "SELECT document_uuid, author_id, author, replica_uuid, created_at, deleted, encryption, "
                              "body, signature FROM revisions WHERE revision_uuid = ?");
        stmt.bindText(1, recordUuid);
        if (!stmt.step()) {
            return false;
        }
        fields = {stmt.columnText(0),
                  CanonicalStringList(parents),
                  stmt.columnText(1),
                  stmt.columnText(2),
                  stmt.columnText(3),
                  stmt.columnText(4),
                  FlagText(stmt, 5),
                  stmt.columnText(6),
                  stmt.columnIsNull(7) ? std::string() : Sha256Hex(stmt.columnText(7))};
        signerId = stmt.columnText(1);
        signature = stmt.columnBlob(8);
        return true;
    }
    for (const SignedFieldsQuery& query : kSignedFieldsQueries) {
        if (kind != query.kind) {
            continue;
        }
        Stmt stmt(statements, query.sql);
        stmt.bindText(1, recordUuid);
        if (!stmt.step()) {
            return false;
        }
        const std::string types = query.types;
        for (std::size_t i = 0; i < types.size(); ++i) {
            const int column = static_cast<int>(i);
            fields.push_back(types[i] == 'F'   ? FlagText(stmt, column)
                             : types[i] == 'B' ? stmt.columnBlob(column)
                                               : stmt.columnText(column));
        }
        signerId = stmt.columnText(query.signerColumn);
        signature = stmt.columnBlob(static_cast<int>(types.size()));
        return true;
    }
    return false;
}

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
            const std::string message = SuccessionSignedBytes(recordUuid, oldIdentity, newIdentity, stmt.columnText(2));
            info.status = 2;
            KbSignatureInfo oldSigner;
            std::string oldKey;
            std::string newKey;
            if (lookupSignerProfile(oldIdentity, oldKey, oldSigner) &&
                VerifySignature(oldKey, message, stmt.columnBlob(3)) &&
                lookupSignerProfile(newIdentity, newKey, info) &&
                VerifySignature(newKey, message, stmt.columnBlob(4))) {
                info.status = 0;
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
        if (signerId.empty() && signature.empty()) {
            info.status = 1;
            return info;
        }
        std::string publicKey;
        bool found = false;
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
        info.status =
            found && VerifySignature(publicKey, CanonicalRecordBytes(kind, databaseId, recordUuid, fields), signature)
                ? 0
                : 2;
        info.blockedHere = BlockedIdentities::contains(signerId);
    } catch (const std::exception&) {
        info.status = 2;
    }
    return info;
}

std::string DescribeSignature(const KbSignatureInfo& info)
{
    switch (info.status) {
    case 0:
        return "signiert von " + info.signerName + " (" + info.fingerprint + ")" +
               (info.blockedHere   ? ", ID auf diesem Rechner gesperrt"
                : info.hasPassword ? ""
                                   : ", ID ohne Passwort");
    case 1:
        return "unsigniert";
    case 2:
        return "Signatur ungültig";
    default:
        return "nicht gefunden";
    }
}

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
            if (profiled(succession.newIdentity)) {
                insertSuccession(succession);
            }
            continue;
        }
        publishProfileRecord();
        insertSuccession(succession);
    }
}

std::string KnowledgeBase::currentSuccessor(const std::string& identityUuid)
{
    std::string current = identityUuid;
    std::set<std::string> visited = {identityUuid};
    try {
        while (true) {
            std::vector<std::pair<std::string, std::string>> handOvers;
            {
                Stmt stmt(statements,
                          "SELECT record_uuid, new_identity FROM identity_successions WHERE old_identity = ? "
                          "ORDER BY created_at, record_uuid");
                stmt.bindText(1, current);
                while (stmt.step()) {
                    handOvers.emplace_back(stmt.columnText(0), stmt.columnText(1));
                }
            }
            std::set<std::string> candidates;
            for (const auto& [record, newIdentity] : handOvers) {
                if (!BlockedIdentities::contains(newIdentity) && checkSignature("succ", record).status == 0) {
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
            if (!visited.insert(next).second) {
                return current;
            }
            current = next;
        }
    } catch (const std::exception&) {
        return current;
    }
}
