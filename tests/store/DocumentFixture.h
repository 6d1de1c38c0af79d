// Ground of the document tests: one plain database owned by one ID, documents made from a title and a
// line of text, and short ways to write, read back and count what storage left in the file.
#pragma once

#include <string>
#include <vector>

#include "DerivedFixture.h"
#include "StoreTestSupport.h"
#include "model/KbdDocument.h"
#include "model/TestDocuments.h"

// A document that shows the image stored as `blobId`.
inline KbdDocument ImageDocument(const std::string& title, const std::string& blobId)
{
    KbdDocument document = MakeDoc(title);
    AddImage(document, blobId);
    return document;
}

class DocumentFixture : public ::testing::Test
{
protected:
    // A new document; its UUID, empty when it could not be written.
    std::string create(const KbdDocument& document, KnowledgeBase* target = nullptr)
    {
        std::string uuid;
        std::string error;
        EXPECT_TRUE((target ? target : kb.get())->createDocument(document, uuid, error)) << error;
        return uuid;
    }

    // The new revision on top of `base`; empty when the save failed.
    std::string save(const std::string& base, const KbdDocument& document, KnowledgeBase* target = nullptr)
    {
        std::string revision;
        std::string error;
        EXPECT_TRUE((target ? target : kb.get())->saveDocument(base, document, revision, error)) << error;
        return revision;
    }

    std::string currentRevision(const std::string& document)
    {
        const std::vector<std::string> heads = kb->heads(document);
        return heads.empty() ? std::string() : heads.front();
    }

    KbdDocument load(const std::string& document, KnowledgeBase* target = nullptr)
    {
        KbdDocument loaded;
        KbDocumentInfo info;
        std::string error;
        EXPECT_TRUE((target ? target : kb.get())->loadDocument(document, loaded, info, error)) << error;
        return loaded;
    }

    std::int64_t count(const std::string& sql) { return RawDb(path).integer(sql); }
    std::string text(const std::string& sql) { return RawDb(path).text(sql); }

    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::string path = folder.path("a.kb");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(path, owner);
};
