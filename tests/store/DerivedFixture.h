// Ground of the tests of derived rows, lists, marks, field values and responses: documents written as
// signed revisions straight into the tables, with their derived rows rebuilt in the same transaction,
// so these tests depend on the revision graph alone and not on the document writer.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"

// A document with a title and, unless `text` is empty, one paragraph of it.
inline KbdDocument MakeDoc(const std::string& title, const std::string& text = {})
{
    KbdDocument doc;
    doc.title = title;
    if (!text.empty()) {
        RtBlock paragraph;
        RtRun run;
        run.text = text;
        paragraph.runs.push_back(run);
        doc.body.blocks.push_back(paragraph);
    }
    return doc;
}

// Appends a paragraph holding a link to `document` of `database`.
inline void AddDocumentLink(KbdDocument& doc, const std::string& database, const std::string& document)
{
    RtRun link;
    link.type = RtRun::kDocumentLink;
    link.text = "Verweis";
    link.database = database;
    link.document = document;
    RtBlock paragraph;
    paragraph.runs.push_back(link);
    doc.body.blocks.push_back(paragraph);
}

class DerivedFixture : public ::testing::Test
{
protected:
    // A signed revision of `document` over `parents` holding `body` (a tombstone for nullopt), stored
    // with its log row and the document's derived rows rebuilt. Returns the revision UUID.
    std::string putRevision(const std::string& document, const std::vector<std::string>& parents,
                            const std::optional<std::string>& body, std::string createdAt = {},
                            KnowledgeBase* target = nullptr)
    {
        KnowledgeBase& base = target ? *target : *kb;
        if (createdAt.empty()) {
            createdAt = nextTime();
        }
        KbRecord rec;
        rec.kind = "rev";
        rec.uuid = Uuid::random().toString();
        rec.parents = parents;
        const std::string deleted = body ? "0" : "1";
        rec.fields = {{"document_uuid", document},
                      {"author", base.identity().name},
                      {"replica_uuid", base.replicaUuid()},
                      {"created_at", createdAt},
                      {"deleted", deleted},
                      {"author_id", base.identity().id}};
        if (body) {
            rec.fields["body"] = *body;
        }
        rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(base, rec);
        KnowledgeBaseTestAccess::inTransaction(base, [&] {
            KnowledgeBaseTestAccess::storeRecord(base, rec);
            KnowledgeBaseTestAccess::appendLog(base, "rev", rec.uuid);
            KnowledgeBaseTestAccess::reindexDocument(base, document);
        });
        return rec.uuid;
    }

    // A new document with `doc` as its only revision; returns the document UUID.
    std::string put(const KbdDocument& doc, const std::string& createdAt = {})
    {
        const std::string document = Uuid::random().toString();
        putRevision(document, {}, WriteKbdDocument(doc), createdAt);
        return document;
    }

    // A new revision of `document` on top of its current one: `doc`, or a tombstone for null.
    std::string change(const std::string& document, const KbdDocument* doc)
    {
        return putRevision(document, {current(document)},
                           doc ? std::optional<std::string>(WriteKbdDocument(*doc)) : std::nullopt);
    }

    std::string current(const std::string& document)
    {
        const std::vector<std::string> heads = kb->heads(document);
        return heads.empty() ? std::string() : heads.front();
    }

    // Timestamps one second apart, in writing order.
    std::string nextTime()
    {
        char text[32];
        std::snprintf(text, sizeof text, "2024-03-01T10:%02d:%02d.000Z", clock / 60 % 60, clock % 60);
        ++clock;
        return text;
    }

    std::vector<std::string> rows(const std::string& sql) { return RawDb(path).rows(sql); }
    std::int64_t count(const std::string& sql) { return RawDb(path).integer(sql); }

    // The UUIDs of a list, in list order.
    static std::vector<std::string> Uuids(const std::vector<KbDocumentInfo>& list)
    {
        std::vector<std::string> uuids;
        for (const KbDocumentInfo& row : list) {
            uuids.push_back(row.document_uuid);
        }
        return uuids;
    }

    int clock = 0;
    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::string path = folder.path("a.kb");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(path, owner);
};
