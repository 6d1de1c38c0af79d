// What the preview pane shows of a document, read from the base, decoded and converted for the editor.
// For a body of megabytes (a table of thousands of rows, hundreds of thousands of line breaks) that
// takes seconds, so the window has it prepared on a thread of its own with a reader connection and shows
// it when it is ready; meanwhile the frames go on.
#pragma once

#include "model/KbdDocument.h"
#include "richtext/RtDocument.h"
#include "store/KbTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class KnowledgeBase;

struct PreviewContent
{
    std::string documentId;
    // The document's fields and readers; its body is dropped once converted into `body`.
    KbdDocument document;
    KbDocumentInfo info;
    RtDocument body;
    int images = 0;
    int attachments = 0;
    // The shown revision was written by another ID than the loading one (or by none on record).
    bool byOtherAuthor = true;
};

// Reads the preview's content of one document. False with the German message when it cannot be loaded.
// Runs on any thread that owns `kb`; the content then belongs to the thread that takes it.
bool LoadPreviewContent(KnowledgeBase& kb, const std::string& documentId, const std::string& ownIdentity,
                        PreviewContent& content, std::string& error);

// The preview's content of a document this ID has just saved and read back with its list row.
void PreviewContentOfSaved(const KbdDocument& saved, const KbDocumentInfo& row, PreviewContent& content);

// One load at a time on a thread of its own. Its content (paragraphs shared without locks) passes to the
// GUI thread only after the thread has ended.
class PreviewLoader
{
public:
    PreviewLoader() = default;
    ~PreviewLoader();
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // Starts loading through `reader`, which the thread owns and closes. Only while idle().
    void start(std::unique_ptr<KnowledgeBase> reader, const std::string& documentId, const std::string& ownIdentity);
    // No load runs and none waits to be taken.
    bool idle() const { return !thread.joinable(); }
    // A load has ended and waits to be taken.
    bool finished() const { return thread.joinable() && done.load(); }
    // The ended load's document id, content and error (the content null when it failed); waits for a
    // running load. Leaves the loader idle.
    std::unique_ptr<PreviewContent> take(std::string& documentId, std::string& error);

private:
    std::thread thread;
    std::atomic<bool> done = false;
    // Written by the thread, read after its join.
    std::string loadingId;
    std::unique_ptr<PreviewContent> loaded;
    std::string loadError;
};
