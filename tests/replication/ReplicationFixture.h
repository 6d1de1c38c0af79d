// Ground of the replication and import tests: IDs made quickly, databases and documents written through
// the ordinary storage operations, replicas of one database in one scratch folder, and short looks at
// what a file holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Identity.h"
#include "core/ScratchFolder.h"
#include "model/KbdDocument.h"
#include "model/TestDocuments.h"
#include "store/KnowledgeBase.h"

inline Identity TestIdentity(const std::string& name)
{
    Identity identity;
    std::string error;
    EXPECT_TRUE(Identity::create(name, identity, error)) << error;
    return identity;
}

// A new database, or a further replica of `databaseUuid` when it is given.
inline std::unique_ptr<KnowledgeBase> NewKb(const std::string& path, const Identity& identity,
                                            const std::string& databaseUuid = {}, const std::string& name = "Notizen")
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(path, name, identity, error, databaseUuid);
    EXPECT_TRUE(kb) << error;
    return kb;
}

inline std::unique_ptr<KnowledgeBase> OpenExisting(const std::string& path, const Identity& identity)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, error);
    EXPECT_TRUE(kb) << error;
    return kb;
}

// A document that shows the stored blob `blobId` as an image.
inline KbdDocument ImageDocument(const std::string& title, const std::string& blobId)
{
    KbdDocument document = TextDocument(title);
    AddImage(document, blobId);
    return document;
}

// The UUID of a new document; empty when it could not be written.
inline std::string AddDocument(KnowledgeBase& kb, const KbdDocument& document)
{
    std::string uuid;
    std::string error;
    EXPECT_TRUE(kb.createDocument(document, uuid, error)) << error;
    return uuid;
}

// The document's current revision; empty when it has none.
inline std::string Head(KnowledgeBase& kb, const std::string& document)
{
    const std::vector<std::string> heads = kb.heads(document);
    return heads.empty() ? std::string() : heads.front();
}

inline std::string SaveOn(KnowledgeBase& kb, const std::string& base, const KbdDocument& document)
{
    std::string revision;
    std::string error;
    EXPECT_TRUE(kb.saveDocument(base, document, revision, error)) << error;
    return revision;
}

// The titles of every live document, in list order.
inline std::vector<std::string> Titles(KnowledgeBase& kb)
{
    std::vector<std::string> titles;
    for (const KbDocumentInfo& info : kb.listDocuments(kKbListAll)) {
        titles.push_back(info.title);
    }
    return titles;
}

// The (kind, UUID) keys of a database's whole log, in log order.
inline std::vector<std::string> LogKeys(KnowledgeBase& kb)
{
    std::vector<std::string> keys;
    for (const KbLogEntry& entry : kb.logSince(0)) {
        keys.push_back(LogCursorText(entry));
    }
    return keys;
}
