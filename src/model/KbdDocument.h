// The stored document and its JSON text "KBD": title, tags, typed fields and rich-text body, plus every
// top-level member a writer put there, carried along unchanged. The parser is also the validator: a text
// it accepts meets every limit of the format, and a refusal carries the German reason. Written texts are
// canonical (sorted members, no white space), so two documents are compared by their texts.
#pragma once

#include "model/FieldValues.h"
#include "model/RtBody.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kMaxKbdDocumentBytes = 16777216;

struct KbdDocument
{
    int version = 1;
    std::string title;
    std::vector<std::vector<std::string>> tags; // each tag a path of names, the upper one first
    std::vector<KbdField> fields;               // in byte order of their names
    RtBody body;                                // body.extra: the unrecognised top-level members
    std::vector<std::string> readers;           // in memory only: ID UUIDs to encrypt for
    bool encrypted = false;                     // in memory only: the body came from an encrypted envelope

    // The first field whose name equals `name` ignoring ASCII case, or null.
    KbdField* findField(const std::string& name);
    const KbdField* findField(const std::string& name) const;

    // Renames, retypes and refills a field found as by findField (keeping its extra and place), or inserts
    // a new one at its place in byte order of the names.
    void setField(const std::string& name, const std::string& type, const std::vector<json>& values);

    // Whether the document has a "$Design" field (a form or view definition), whatever its values.
    bool isDesign() const;

    // The text the search index stores: one line per paragraph, heading, code block, image, attachment and
    // list item; tables as tab-separated lines.
    std::string plainText() const;

    // (database, document) of every document link in the body, as stored, duplicates kept.
    std::vector<std::pair<std::string, std::string>> documentLinks() const;

    // Every blob id the body, the carried-along JSON and an encrypted envelope's "blobs" refer to, each once,
    // in first-seen order.
    std::vector<std::string> referencedBlobs() const;
};

// True and `doc` replaced by the document read; false with `doc` unchanged and a German message.
bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error);

// Takes the blocks of a body while the document's text is read, so that a body of megabytes is never
// held whole, neither as a JSON tree nor as a list of blocks and runs: a paragraph or heading of the
// body comes as its runs, one at a time, followed by its block without them; every other block comes
// whole (a table made from its rows as they were read, never from a tree of them all).
class KbdBodyReader
{
public:
    virtual ~KbdBodyReader() = default;
    // A run of the paragraph or heading whose block comes next.
    virtual void run(RtRun&& run) = 0;
    // The next block of the body; the runs that came before it are its own (it then holds none).
    virtual void block(RtBlock&& block) = 0;
    // Everything taken so far is forgotten: the body comes again from its start.
    virtual void restart() = 0;
};

// ParseKbdDocument with the body's blocks handed to `reader` in their order, `doc.body.blocks` left
// empty. A text that is refused may have handed blocks to the reader before.
bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error, KbdBodyReader& reader);

// Changes the parsed text's top-level value before it is read as a document, for a text whose members are
// completed from elsewhere (an encrypted content takes its title and tags from the clear part). Called
// once, whatever the value is; the body's blocks a reader takes are gone from it by then.
using KbdTopLevelAdjust = std::function<void(json& top)>;
bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error, const KbdTopLevelAdjust& adjust);
bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error, KbdBodyReader& reader,
                      const KbdTopLevelAdjust& adjust);

// The canonical KBD text. Checks nothing: the caller is responsible for the limits.
std::string WriteKbdDocument(const KbdDocument& doc);

void AppendPlainText(const std::vector<RtBlock>& blocks, std::string& out);
void CollectDocumentLinks(const std::vector<RtBlock>& blocks, std::vector<std::pair<std::string, std::string>>& out);
// An id is appended to `out` only when inserting it into `seen` succeeds.
void CollectBodyBlobs(const std::vector<RtBlock>& blocks, std::vector<std::string>& out, std::set<std::string>& seen);
void CollectBlobReferences(const json& value, std::vector<std::string>& out, std::set<std::string>& seen);
