// Reading documents back: a document's current content with its list row, any one revision with its
// provenance and signature verdict, and the heads of a document in conflict side by side. Nothing here
// writes; a body this ID cannot open comes back closed, so lists and dialogs can still show it.

#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

// Documents and revisions are read into local objects inside attempt and moved to the caller's
// references only once everything has succeeded, so a failed call leaves the outputs other than
// error as they were. Both loadDocument overloads end in loadCurrent, which joins the row from
// currentRow with the body from contentBody. conflictVersions runs loadRevision for each head
// instead. A helper that returns false inside a lambda is turned into an exception, which is how
// its message reaches attempt and ends the read.
bool KnowledgeBase::loadDocument(const std::string& documentUuid, KbdDocument& document, KbDocumentInfo& info,
                                 std::string& error)
{
    return loadCurrent(documentUuid, document, info, nullptr, error);
}

bool KnowledgeBase::loadDocument(const std::string& documentUuid, KbdDocument& document, KbDocumentInfo& info,
                                 KbdBodyReader& reader, std::string& error)
{
    return loadCurrent(documentUuid, document, info, &reader, error);
}

bool KnowledgeBase::documentRow(const std::string& documentUuid, KbDocumentInfo& info, std::string& error)
{
    KbDocumentInfo row;
    if (!attempt(error, [&] { row = currentRow(documentUuid); })) {
        return false;
    }
    info = std::move(row);
    return true;
}

// Throws when there is no row instead of returning a flag, so callers run it inside attempt.
KbDocumentInfo KnowledgeBase::currentRow(const std::string& documentUuid)
{
    std::vector<KbDocumentInfo> rows = queryDocuments("WHERE d.document_uuid = ?", {documentUuid});
    if (rows.empty()) {
        throw std::runtime_error("Dokument nicht gefunden: " + documentUuid);
    }
    return std::move(rows.front());
}

bool KnowledgeBase::revisionAuthorId(const std::string& revisionUuid, std::string& authorId, std::string& error)
{
    std::string read;
    const bool found = attempt(error, [&] {
        // A revision without an author ID reads as an empty string and counts as success; only a
        // missing row is an error.
        Stmt stmt(statements, "SELECT COALESCE(author_id, '') FROM revisions WHERE revision_uuid = ?");
        stmt.bindText(1, revisionUuid);
        if (!stmt.step()) {
            throw std::runtime_error("Revision nicht gefunden: " + revisionUuid);
        }
        read = stmt.columnText(0);
    });
    if (!found) {
        return false;
    }
    authorId = std::move(read);
    return true;
}

bool KnowledgeBase::loadCurrent(const std::string& documentUuid, KbdDocument& document, KbDocumentInfo& info,
                                KbdBodyReader* reader, std::string& error)
{
    // Counted before the read, so failed loads are included.
    ++loads;
    KbdDocument loaded;
    KbDocumentInfo row;
    const bool found = attempt(error, [&] {
        row = currentRow(documentUuid);
        const std::string body = contentBody(row.revision_uuid);
        // An empty body is not decoded and is no failure: the row is returned with a
        // default-constructed document.
        if (!body.empty() && !decodeBody(documentUuid, body, loaded, error, reader)) {
            throw std::runtime_error(error);
        }
    });
    if (!found) {
        return false;
    }
    document = std::move(loaded);
    info = std::move(row);
    return true;
}

// Four outcomes, for a claimed name "Alt" and a signer now called "Neu": unsigned gives "Alt
// (unsigniert)", signed without a known signer name gives "Alt", carried gives "Neu", and not
// carried gives "Alt (signiert von Neu)".
std::string ShownAuthor(const std::string& claimed, bool isSigned, bool carried, const std::string& signerName)
{
    if (!isSigned) {
        return claimed + " (unsigniert)";
    }
    if (signerName.empty()) {
        return claimed;
    }
    return carried ? signerName : claimed + " (signiert von " + signerName + ")";
}

bool KnowledgeBase::loadRevision(const std::string& revisionUuid, KbdDocument& document, KbRevisionInfo& info,
                                 std::string& error)
{
    ++loads;
    KbdDocument loaded;
    KbRevisionInfo read;
    const bool found = attempt(error, [&] {
        {
            // Column 2 tells whether the author's identity has a profile with exactly the claimed
            // name, column 3 is the name in its newest profile, with the larger record UUID
            // deciding equal times. A NULL author_id matches no profile, so these become 0 and an
            // empty string.
            Stmt stmt(statements,
                      "SELECT r.document_uuid, r.author, EXISTS (SELECT 1 FROM identity_profiles q "
                      "WHERE q.identity_uuid = r.author_id AND q.name = r.author), "
                      "COALESCE((SELECT p.name FROM identity_profiles p WHERE p.identity_uuid = r.author_id "
                      "ORDER BY p.created_at DESC, p.record_uuid DESC LIMIT 1), ''), "
                      "r.replica_uuid, r.created_at, r.deleted, r.body, COALESCE(r.author_id, '') "
                      "FROM revisions r WHERE r.revision_uuid = ?");
            stmt.bindText(1, revisionUuid);
            if (!stmt.step()) {
                throw std::runtime_error("Revision nicht gefunden: " + revisionUuid);
            }
            read.revision_uuid = revisionUuid;
            read.document_uuid = stmt.columnText(0);
            // Read ahead of the author text, because a non-empty ID is what makes ShownAuthor
            // treat the revision as signed.
            read.author_id = stmt.columnText(8);
            read.author =
                ShownAuthor(stmt.columnText(1), !read.author_id.empty(), stmt.columnInt64(2) != 0, stmt.columnText(3));
            read.replica_uuid = stmt.columnText(4);
            read.created_at = stmt.columnText(5);
            read.deleted = stmt.columnInt64(6) != 0;
            // With a NULL body the document stays empty, but the provenance is still returned.
            if (!stmt.columnIsNull(7) && !decodeBody(read.document_uuid, stmt.columnText(7), loaded, error)) {
                throw std::runtime_error(error);
            }
        }
        // The verdict is stored for the caller to judge; this function does not test it.
        read.signature = checkSignature("rev", revisionUuid);
        Stmt parents(statements,
                     "SELECT parent_uuid FROM revision_parents WHERE revision_uuid = ? ORDER BY parent_uuid");
        parents.bindText(1, revisionUuid);
        while (parents.step()) {
            read.parents.push_back(parents.columnText(0));
        }
    });
    if (!found) {
        return false;
    }
    document = std::move(loaded);
    info = std::move(read);
    return true;
}

bool KnowledgeBase::conflictVersions(const std::string& documentUuid, std::vector<ConflictVersion>& versions,
                                     std::string& error)
{
    // One head that fails to load fails the whole call, so a caller never gets a partial list of
    // versions. Without heads the result is an empty list and success.
    std::vector<ConflictVersion> collected;
    const bool complete = attempt(error, [&] {
        for (const std::string& head : queryHeads(documentUuid)) {
            ConflictVersion version;
            if (!loadRevision(head, version.document, version.revision, error)) {
                throw std::runtime_error(error);
            }
            if (version.revision.deleted) {
                // A version that trashed the document shows what it trashed.
                const std::string body = contentBody(head);
                // Here the body comes from contentBody, not from the revision's own column as in
                // loadRevision. If that is empty too, the document stays as loadRevision left it.
                if (!body.empty() && !decodeBody(documentUuid, body, version.document, error)) {
                    throw std::runtime_error(error);
                }
            }
            collected.push_back(std::move(version));
        }
    });
    if (!complete) {
        return false;
    }
    versions = std::move(collected);
    return true;
}
