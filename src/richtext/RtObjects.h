// What the editor cannot edit as text — images, attachments, tables, blocks and runs of unknown types —
// lives in the model as objects carrying the compact JSON text of the stored block or run (their
// identity, compared as a string) and a description that stands for them wherever text is wanted.
#pragma once

#include "model/RtBody.h"
#include "richtext/RtDocument.h"

#include <string>
#include <vector>

struct RtObjectEntry
{
    std::string json; // the object JSON text as found in the document
    RtBlock block;    // an image or attachment block parsed from it
};

std::string ObjectBlockText(const RtBlock& block);
std::string ObjectRunText(const RtRun& run);

// "Bild: a.png (640 x 480)", "Anhang: a.pdf (application/pdf, 1.5 KB)", "Tabelle: 3 Zeilen, 4 Spalten"
// or "Unbekannter Inhalt (diagram) – nur lesbar".
std::string DescribeObject(const RtBlock& block);
// The shorter stand-in of an inline object: "Bild: " or "Anhang: " and the file name; an unknown run's
// text, or "[?]".
std::string DescribeObjectRun(const RtRun& run);

// Parses an object JSON text into `out`; true only for an image or an attachment, and anything else
// leaves `out` as it was.
bool ParseObjectBlock(const std::string& json, RtBlock& out);

// The distinct images and attachments in document order; a repeat of a blob under the same file name is
// listed once.
std::vector<RtObjectEntry> RtDocumentObjects(const RtDocument& document);
