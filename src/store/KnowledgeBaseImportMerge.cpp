// Conflicts that are none: the same person saved the same content on two computers, and replication
// brought both revisions together. They are joined by a merge revision that follows from the heads
// and the ID alone (its UUID, fields, time and deterministic signature), so two computers that merge
// independently write the identical record and replicating it later finds it stored already.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/CanonicalBytes.h"
#include "core/Sha256.h"
#include "core/TextHelpers.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

namespace {

// A version 4 UUID text taken from a digest, so it is the same wherever the digest is.
std::string UuidFromDigest(std::string hex)
{
    hex[12] = '4';
    hex[16] = "89ab"[HexDigitValue(hex[16]) % 4];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

struct HeadRow
{
    std::string body;
    std::string author;
    std::string replicaUuid;
    std::string createdAt;
    std::string encryption;
};

} // namespace

bool KnowledgeBase::mergeIdenticalHeads(const std::string& documentUuid)
{
    if (!isWritable()) {
        return false;
    }
    std::vector<std::string> heads = queryHeads(documentUuid);
    if (heads.size() < 2) {
        return false;
    }
    std::sort(heads.begin(), heads.end());

    HeadRow first;
    std::string firstFingerprint;
    std::string newest;
    {
        Stmt stmt(statements, "SELECT body, author, author_id, replica_uuid, created_at, deleted, "
                              "COALESCE(encryption, '') FROM revisions WHERE revision_uuid = ?");
        for (const std::string& head : heads) {
            stmt.bindText(1, head);
            if (!stmt.step() || stmt.columnIsNull(0) || stmt.columnInt64(5) != 0 || stmt.columnText(2) != signer.id) {
                return false;
            }
            HeadRow row{stmt.columnText(0), stmt.columnText(1), stmt.columnText(3), stmt.columnText(4),
                        stmt.columnText(6)};
            stmt.reset();
            KbdDocument decoded;
            std::string ignored;
            try {
                if (!decodeBody(documentUuid, row.body, decoded, ignored) || decoded.encrypted) {
                    return false;
                }
            } catch (const nlohmann::json::exception&) {
                // A damaged envelope from a peer leaves the heads as a conflict; it never fails the import.
                return false;
            }
            const std::string fingerprint = WriteKbdDocument(decoded) + "\n" + CanonicalStringList(decoded.readers);
            if (head == heads.front()) {
                first = row;
                firstFingerprint = fingerprint;
            } else if (fingerprint != firstFingerprint) {
                return false;
            }
            newest = std::max(newest, row.createdAt);
        }
    }

    const std::string headList = CanonicalStringList(heads);
    const std::string mergeUuid = UuidFromDigest(Sha256Hex("tovix-merge-identical|" + documentUuid + "|" + headList));
    if (hasRecord("rev", mergeUuid)) {
        return false;
    }
    KbRecord merge{"rev",
                   mergeUuid,
                   {{"document_uuid", documentUuid},
                    {"author", first.author},
                    {"replica_uuid", first.replicaUuid},
                    {"created_at", newest},
                    {"deleted", "0"},
                    {"body", first.body},
                    {"author_id", signer.id}},
                   heads};
    if (!first.encryption.empty()) {
        merge.fields["encryption"] = first.encryption;
    }
    merge.fields["signature"] = signRecord(merge);
    storeRecord(merge);
    {
        Stmt resources(statements, "INSERT INTO revision_resources (revision_uuid, blob_id) "
                                   "SELECT ?, blob_id FROM revision_resources WHERE revision_uuid = ?");
        resources.bindText(1, mergeUuid);
        resources.bindText(2, heads.front());
        resources.run();
    }
    appendLog("rev", mergeUuid);
    return true;
}
