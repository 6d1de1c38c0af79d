// The documents most tests need: a title and one paragraph of plain text, and an image added to one.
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

// Appends the stored blob `blobId` as a PNG image.
inline void AddImage(KbdDocument& document, const std::string& blobId)
{
    RtBlock image;
    image.type = RtBlock::kImage;
    image.blob = blobId;
    image.filename = "bild.png";
    image.mime_type = "image/png";
    document.body.blocks.push_back(image);
}
