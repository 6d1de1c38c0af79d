// Drives the KBD reader with arbitrary text. Whatever it accepts must write back to a canonical text that
// reads again and writes to the same bytes; the read-only walks must cope with every accepted document.
#include "model/KbdDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KbdDocument doc;
    std::string error;
    if (!ParseKbdDocument(text, doc, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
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
