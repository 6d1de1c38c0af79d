// Between the stored body (blocks and runs) and the editing model. What the editor cannot edit travels as
// objects with their JSON, unknown keys travel as extra JSON texts (on list blocks and items too), and
// lists stored apart stay apart, so opening and saving without editing gives the same body apart from
// normalising runs (merging equal neighbours, dropping empty ones).
#pragma once

#include "model/KbdDocument.h"
#include "model/RtBody.h"
#include "richtext/RtDocument.h"

#include <string>
#include <vector>

// Never empty: an empty body gives one empty paragraph.
RtDocument RtDocumentFromBody(const RtBody& body);

// Makes the editing model of a body block by block, as RtDocumentFromBody does of the whole body: each
// block becomes its paragraphs when it comes, so the blocks read are never held together.
class RtDocumentReader : public KbdBodyReader
{
public:
    void run(RtRun&& run) override;
    void block(RtBlock&& block) override { add(block); }
    void restart() override;
    void add(const RtBlock& block);
    // The document of the blocks taken so far (one empty paragraph when none); the reader starts afresh.
    RtDocument take();

    // What the conversion carries from block to block.
    struct State
    {
        std::vector<RtParagraph> paragraphs;
        // The numbers that list blocks and their items were given, for the paragraphs' list origins.
        uint64_t lastNumber = 0;
        // The spans of the runs that came ahead of their block.
        std::vector<RtSpan> runSpans;
    };

private:
    State state;
};
// The blocks of the document; `extra` is null, so callers replace only the block list of a body. The
// empty document gives no blocks.
RtBody RtDocumentToBody(const RtDocument& document);

std::vector<RtSpan> RtSpansFromRuns(const std::vector<RtRun>& runs);
std::vector<RtRun> RtRunsFromSpans(const std::vector<RtSpan>& spans);
RtBlock RtBlockFromParagraph(const RtParagraph& paragraph);

// An empty object for empty or broken text and for anything but an object.
json ParseExtraJson(const std::string& text);
// The compact text of an object with members; empty otherwise.
std::string ExtraJsonText(const json& extra);
