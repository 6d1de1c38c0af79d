// The trash: a document goes there by a signed tombstone revision and comes back by a revision that
// carries its last content again. Both are ordinary revisions, so a trash or restore made on one
// replica arrives on every other; the content behind a tombstone survives pruning until a purge.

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
    return acceptable && inWriteTransaction(error, [&] { writeRevision(documentUuid, {revisionUuid}, nullptr, {}); });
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
    });
    return acceptable && inWriteTransaction(error, [&] { writeRevision(documentUuid, {tombstone}, &content, {}); });
}
