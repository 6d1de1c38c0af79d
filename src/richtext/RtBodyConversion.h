// Between the stored body (blocks and runs) and the editing model. What the editor cannot edit travels as
// objects with their JSON, unknown keys travel as extra JSON texts (on list blocks and items too), and
// lists stored apart stay apart, so opening and saving without editing gives the same body apart from
// normalising runs (merging equal neighbours, dropping empty ones).
#pragma once

#include "model/RtBody.h"
#include "richtext/RtDocument.h"

#include <string>
#include <vector>

// Never empty: an empty body gives one empty paragraph.
RtDocument RtDocumentFromBody(const RtBody& body);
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
