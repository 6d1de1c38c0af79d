// What the document information and the conflict dialog show of stored revisions: one revision with
// its provenance and the verdict on its signature, and one head of a document in conflict beside the
// content it stands for. Values only; storage fills them and hands them out by copy.
#pragma once

#include <string>
#include <vector>

#include "model/KbdDocument.h"
#include "store/KbTypes.h"

// One stored revision as the document information shows it.
struct KbRevisionInfo
{
    std::string revision_uuid;
    std::string document_uuid;
    // The author as ShownAuthor gives it.
    std::string author;
    // Empty for revisions stored without one.
    std::string author_id;
    KbSignatureInfo signature;
    std::string replica_uuid;
    std::string created_at;
    // The revision put the document into the trash.
    bool deleted = false;
    // In ascending UUID order.
    std::vector<std::string> parents;
};

// One head of a document in conflict; a head that trashed the document carries the content it trashed.
struct ConflictVersion
{
    KbRevisionInfo revision;
    KbdDocument document;
};

// The author shown for a revision stored under `claimed`. A signed revision shows its signer's newest
// name `signerName` when the signer ever carried the claimed name (`carried`: renamed since), else the
// claimed name marked with the signer's; an unsigned one is marked as such.
std::string ShownAuthor(const std::string& claimed, bool isSigned, bool carried, const std::string& signerName);
