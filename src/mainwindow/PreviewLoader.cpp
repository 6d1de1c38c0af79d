// Loading the preview's content, on the GUI thread for a short document and on the loader's thread
// for a big one.
#include "mainwindow/PreviewLoader.h"

#include "richtext/RtBodyConversion.h"
#include "richtext/RtObjects.h"
#include "store/KbRevisionInfo.h"
#include "store/KnowledgeBase.h"

#include <exception>
#include <utility>

namespace {

// The body now lives in its converted form; two copies of megabytes are not kept side by side.
void ConvertBody(PreviewContent& content)
{
    content.body = RtDocumentFromBody(content.document.body);
    content.document.body = RtBody();
    for (const RtObjectEntry& object : RtDocumentObjects(content.body)) {
        ++(object.block.type == RtBlock::kImage ? content.images : content.attachments);
    }
}

} // namespace

bool LoadPreviewContent(KnowledgeBase& kb, const std::string& documentId, const std::string& ownIdentity,
                        PreviewContent& content, std::string& error)
{
    content.documentId = documentId;
    if (!kb.loadDocument(documentId, content.document, content.info, error)) {
        return false;
    }
    ConvertBody(content);
    // Links of another author's document are asked about before they leave the program.
    KbdDocument revisionContent;
    KbRevisionInfo revision;
    std::string revisionError;
    const bool known = kb.loadRevision(content.info.revision_uuid, revisionContent, revision, revisionError);
    content.byOtherAuthor = !known || revision.author_id.empty() || revision.author_id != ownIdentity;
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
