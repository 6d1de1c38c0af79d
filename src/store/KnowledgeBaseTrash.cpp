// The trash: a document goes there by a signed tombstone revision and comes back by a revision that
// carries its last content again. Both are ordinary revisions, so a trash or restore made on one
// replica arrives on every other; the content behind a tombstone survives pruning until a purge.
// Once a restore supersedes the tombstone, pruning empties it, and nothing in the graph says any more
// that it was one: so the restore's content names, in a member of its own (kRestoredMember), the
// tombstone it stands on and the revision that wrote that content.

#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

bool KnowledgeBase::moveToTrash(const std::string& revisionUuid, std::string& error)
{
    std::string documentUuid;
    const bool acceptable = attempt(error, [&] {
        std::string body;
        bool deleted = false;
        if (!readRevisionRow(revisionUuid, body, documentUuid, deleted)) {
            throw std::runtime_error("Revision nicht gefunden: " + revisionUuid);
        }
        if (deleted) {
            throw std::runtime_error("Dokument ist schon im Papierkorb");
        }
    });
    return acceptable && writeOutsideAllList(documentUuid, nullptr, error,
                                             [&] { writeRevision(documentUuid, {revisionUuid}, nullptr, {}); });
}

std::string KnowledgeBase::restorableBody(const std::vector<std::string>& heads)
{
    if (std::string behind = contentBody(heads.front()); !behind.empty()) {
        return behind;
    }
    // The content behind the tombstone may have been emptied as superseded by a live head of a
    // conflict before the tombstone came in; then the newest content of another head is the last
    // there is.
    std::string newest;
    std::string newestTime;
    Stmt time(statements, "SELECT created_at FROM revisions WHERE revision_uuid = ?");
    for (const std::string& head : heads) {
        const std::string revision = contentRevision(head);
        if (revision.empty()) {
            continue;
        }
        time.bindText(1, revision);
        const std::string createdAt = time.step() ? time.columnText(0) : std::string();
        time.reset();
        if (newest.empty() || createdAt > newestTime) {
            newest = revision;
            newestTime = createdAt;
        }
    }
    return newest.empty() ? std::string() : contentBody(newest);
}

bool KnowledgeBase::restoreFromTrash(const std::string& documentUuid, std::string& error)
{
    std::string tombstone;
    KbdDocument content;
    const bool acceptable = attempt(error, [&] {
        const std::vector<std::string> heads = queryHeads(documentUuid);
        if (heads.empty()) {
            throw std::runtime_error("Dokument nicht gefunden: " + documentUuid);
        }
        tombstone = heads.front();
        std::string body;
        std::string owner;
        bool deleted = false;
        if (!readRevisionRow(tombstone, body, owner, deleted) || !deleted) {
            throw std::runtime_error("Dokument ist nicht im Papierkorb");
        }
        body = restorableBody(heads);
        std::string ignored;
        if (body.empty() || !decodeBody(documentUuid, body, content, ignored)) {
            throw std::runtime_error("kein Inhalt zum Wiederherstellen");
        }
        if (content.encrypted) {
            throw std::runtime_error("verschlüsselt: nur ein Empfänger kann es wiederherstellen");
        }
        const std::string restored = contentRevision(tombstone);
        KbRevisionInfo earlier;
        const std::string origin = restoredOrigin(restored, earlier) ? earlier.revision_uuid : restored;
        if (!content.body.extra.is_object()) {
            content.body.extra = json::object();
        }
        content.body.extra[kRestoredMember] = json{{"origin", origin}, {"tombstone", tombstone}};
    });
    return acceptable && inWriteTransaction(error, [&] { writeRevision(documentUuid, {tombstone}, &content, {}); });
}

bool KnowledgeBase::restoredOrigin(const std::string& revisionUuid, KbRevisionInfo& origin)
{
    std::string error;
    KbdDocument ignored;
    KbRevisionInfo restore;
    if (!loadRevision(revisionUuid, ignored, restore, error) || restore.deleted || restore.parents.size() != 1) {
        return false;
    }
    KbdDocument document;
    std::string body;
    std::string documentUuid;
    bool deleted = false;
    const bool decoded = attempt(error, [&] {
        if (!readRevisionRow(revisionUuid, body, documentUuid, deleted) || body.empty() ||
            !decodeStoredBody(documentUuid, body, document, error)) {
            throw std::runtime_error(error);
        }
    });
    if (!decoded || !document.body.extra.is_object()) {
        return false;
    }
    const auto member = document.body.extra.find(kRestoredMember);
    if (member == document.body.extra.end() || !member->is_object()) {
        return false;
    }
    const auto text = [&](const char* key) {
        const auto found = member->find(key);
        return found != member->end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    const std::string originUuid = text("origin");
    // The member holds only on the revision it was written for, the one on that tombstone.
    if (originUuid.empty() || restore.parents != std::vector<std::string>{text("tombstone")}) {
        return false;
    }
    // A revision known here only as an emptied stand-in names no author: none is claimed for it.
    KbRevisionInfo written;
    if (!loadRevision(originUuid, ignored, written, error) || written.document_uuid != restore.document_uuid ||
        written.replica_uuid.empty()) {
        return false;
    }
    origin = std::move(written);
    return true;
}
