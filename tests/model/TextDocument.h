// The document most tests need: a title and one paragraph of plain text.
#pragma once

#include <string>

#include "model/KbdDocument.h"

inline KbdDocument TextDocument(const std::string& title, const std::string& text = "Inhalt")
{
    KbdDocument document;
    document.title = title;
    RtBlock paragraph;
    RtRun run;
    run.text = text;
    paragraph.runs.push_back(run);
    document.body.blocks.push_back(paragraph);
    return document;
}
