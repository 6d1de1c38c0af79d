// Loading the preview's content, on the GUI thread for a short document and on the loader's thread
// for a big one.
#include "mainwindow/PreviewLoader.h"

#include "richtext/RtBodyConversion.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <exception>
#include <utility>

namespace {

void CountObjects(PreviewContent& content)
{
    for (const RtObjectEntry& object : RtDocumentObjects(content.body)) {
        ++(object.block.type == RtBlock::kImage ? content.images : content.attachments);
    }
}

// The body now lives in its converted form; two copies of megabytes are not kept side by side.
void ConvertBody(PreviewContent& content)
{
    content.body = RtDocumentFromBody(content.document.body);
    content.document.body = RtBody();
    CountObjects(content);
}

} // namespace

bool LoadPreviewContent(KnowledgeBase& kb, const std::string& documentId, const std::string& ownIdentity,
                        PreviewContent& content, std::string& error)
{
    content.documentId = documentId;
    // The body goes into the editing model block by block as it is read: a body of 600,000 line breaks
    // would cost hundreds of megabytes as a tree of JSON and a list of runs.
    RtDocumentReader reader;
    if (!kb.loadDocument(documentId, content.document, content.info, reader, error)) {
        return false;
    }
    content.body = reader.take();
    CountObjects(content);
    // Links of another author's document are asked about before they leave the program.
    std::string author;
    std::string authorError;
    const bool known = kb.revisionAuthorId(content.info.revision_uuid, author, authorError);
    content.byOtherAuthor = !known || author.empty() || author != ownIdentity;
    return true;
}

void PreviewContentOfSaved(const KbdDocument& saved, const KbDocumentInfo& row, PreviewContent& content)
{
    content.documentId = row.document_uuid;
    content.document = saved;
    content.info = row;
    ConvertBody(content);
    content.byOtherAuthor = false;
}

PreviewLoader::~PreviewLoader()
{
    if (thread.joinable()) {
        thread.join();
    }
}

void PreviewLoader::start(std::unique_ptr<KnowledgeBase> reader, const std::string& documentId,
                          const std::string& ownIdentity)
{
    done = false;
    loadingId = documentId;
    loaded.reset();
    loadError.clear();
    thread = std::thread([this, reader = std::move(reader), ownIdentity]() mutable {
        try {
            auto content = std::make_unique<PreviewContent>();
            if (LoadPreviewContent(*reader, loadingId, ownIdentity, *content, loadError)) {
                loaded = std::move(content);
            }
        } catch (const std::exception& failure) {
            loadError = failure.what();
        }
        reader.reset();
        done = true;
    });
}

std::unique_ptr<PreviewContent> PreviewLoader::take(std::string& documentId, std::string& error)
{
    if (thread.joinable()) {
        thread.join();
    }
    documentId = std::move(loadingId);
    error = std::move(loadError);
    loadingId.clear();
    loadError.clear();
    return std::move(loaded);
}
