// Drives the KBD reader with arbitrary text. Whatever it accepts must write back to a canonical text that
// reads again and writes to the same bytes; the read-only walks must cope with every accepted document.
// Read block by block, as the preview reads, the text must be accepted or refused alike, for the same
// reason, and its blocks put back together must be the whole read's.
#include "model/KbdDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The runs that come ahead of a block are its own.
class BodyCollector : public KbdBodyReader
{
public:
    void run(RtRun&& run) override { runs.push_back(std::move(run)); }
    void block(RtBlock&& block) override
    {
        if (!runs.empty()) {
            block.runs = std::move(runs);
            runs.clear();
        }
        blocks.push_back(std::move(block));
    }
    void restart() override
    {
        runs.clear();
        blocks.clear();
    }

    std::vector<RtRun> runs;
    std::vector<RtBlock> blocks;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KbdDocument doc;
    std::string error;
    const bool accepted = ParseKbdDocument(text, doc, error);
    BodyCollector collector;
    KbdDocument streamed;
    std::string streamedError;
    if (ParseKbdDocument(text, streamed, streamedError, collector) != accepted || streamedError != error) {
        std::abort();
    }
    if (!accepted) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    if (!streamed.body.blocks.empty() || BlocksToJson(collector.blocks) != BlocksToJson(doc.body.blocks)) {
        std::abort();
    }
    streamed.body.blocks = doc.body.blocks;
    if (WriteKbdDocument(streamed) != WriteKbdDocument(doc)) {
        std::abort();
    }
    const std::string written = WriteKbdDocument(doc);
    KbdDocument again;
    if (!ParseKbdDocument(written, again, error) || WriteKbdDocument(again) != written) {
        std::abort();
    }
    (void)doc.plainText();
    (void)doc.documentLinks();
    (void)doc.referencedBlobs();
    for (const RtBlock& block : doc.body.blocks) {
        (void)RtBlockToJson(RtBlockFromJson(RtBlockToJson(block)));
    }
    return 0;
}
