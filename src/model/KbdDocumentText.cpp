// Read-only walks over a stored document: its plain text for the search index, the documents it links to,
// and the blobs it refers to, including those named only in carried-along JSON or in the envelope of an
// encrypted body, so that images and attachments travel with every revision that needs them.
#include "model/KbdDocument.h"

#include "core/Sha256.h"

namespace {

// Leaves an empty text and one already ending in a line feed alone, so nested blocks that closed
// their own line don't gain a blank one: "a" becomes "a\n", and "a\n" stays as it is.
void EndLine(std::string& out)
{
    if (!out.empty() && out.back() != '\n') {
        out += '\n';
    }
}

// An alternative text that is present but empty still wins over the file name, so such an image
// adds nothing. The default branch also covers raw runs, whose text MakeRawRun fills from the
// stored value, and links, which give their text but not their target.
void AppendRunsText(const std::vector<RtRun>& runs, std::string& out)
{
    for (const RtRun& run : runs) {
        switch (run.type) {
        case RtRun::kLineBreak:
            out += '\n';
            break;
        case RtRun::kImage:
            out += run.alt ? *run.alt : run.filename;
            break;
        case RtRun::kAttachment:
            out += run.filename;
            break;
        default:
            out += run.text;
            break;
        }
    }
}

// Each row becomes one record with tabs between the cells: "a" and "b" give "a\tb\n". An empty
// cell keeps its tab, so later cells stay in their column.
void AppendTableText(const std::vector<RtTableRow>& rows, std::string& out)
{
    for (const RtTableRow& row : rows) {
        for (size_t i = 0; i < row.cells.size(); ++i) {
            // The cell is built in a string of its own because the trimming below works on the end
            // of the text. Done on the shared output, an empty first cell would strip the line
            // feed of the row before it.
            std::string cellText;
            AppendPlainText(row.cells[i].blocks, cellText);
            // AppendPlainText ends a cell's text with a line feed, which would split the row.
            // Those between two paragraphs of one cell remain.
            while (!cellText.empty() && cellText.back() == '\n') {
                cellText.pop_back();
            }
            if (i > 0) {
                out += '\t';
            }
            out += cellText;
        }
        out += '\n';
    }
}

// Keeps the order of first appearance in the list while the set drops repeats. Both must be passed
// on together through one whole collection, or a blob could be listed twice.
void AddBlob(const std::string& blob, std::vector<std::string>& out, std::set<std::string>& seen)
{
    if (seen.insert(blob).second) {
        out.push_back(blob);
    }
}

} // namespace

void AppendPlainText(const std::vector<RtBlock>& blocks, std::string& out)
{
    for (const RtBlock& block : blocks) {
        const size_t before = out.size();
        switch (block.type) {
        case RtBlock::kParagraph:
        case RtBlock::kHeading:
            AppendRunsText(block.runs, out);
            break;
        case RtBlock::kList:
            for (const RtBody& item : block.items) {
                AppendPlainText(item.blocks, out);
            }
            break;
        case RtBlock::kCode:
            out += block.text;
            break;
        case RtBlock::kImage:
            out += block.alt ? *block.alt : block.filename;
            break;
        case RtBlock::kAttachment:
            out += block.filename;
            break;
        case RtBlock::kTable:
            AppendTableText(block.rows, out);
            break;
        default: // separators and raw blocks leave no trace
            break;
        }
        // A block that added nothing must not close a line the caller had left open in the output,
        // so empty paragraphs and separators give no line at all.
        if (out.size() > before) {
            EndLine(out);
        }
    }
}

// No check of the block type is needed, as the reader fills runs, items and rows just for the
// types that have them. A target linked twice is reported twice, and links within raw blocks or
// raw runs are not looked for.
void CollectDocumentLinks(const std::vector<RtBlock>& blocks, std::vector<std::pair<std::string, std::string>>& out)
{
    for (const RtBlock& block : blocks) {
        for (const RtRun& run : block.runs) {
            if (run.type == RtRun::kDocumentLink) {
                out.emplace_back(run.database, run.document);
            }
        }
        for (const RtBody& item : block.items) {
            CollectDocumentLinks(item.blocks, out);
        }
        for (const RtTableRow& row : block.rows) {
            for (const RtBody& cell : row.cells) {
                CollectDocumentLinks(cell.blocks, out);
            }
        }
    }
}

void CollectBodyBlobs(const std::vector<RtBlock>& blocks, std::vector<std::string>& out, std::set<std::string>& seen)
{
    for (const RtBlock& block : blocks) {
        if (block.type == RtBlock::kImage || block.type == RtBlock::kAttachment) {
            AddBlob(block.blob, out, seen);
        }
        for (const RtRun& run : block.runs) {
            if (run.type == RtRun::kImage || run.type == RtRun::kAttachment) {
                AddBlob(run.blob, out, seen);
            }
        }
        for (const RtBody& item : block.items) {
            CollectBodyBlobs(item.blocks, out, seen);
        }
        for (const RtTableRow& row : block.rows) {
            for (const RtBody& cell : row.cells) {
                CollectBodyBlobs(cell.blocks, out, seen);
            }
        }
        // For a raw block or run this member is the whole stored value, so blobs inside content
        // the reader could not interpret are found here too.
        CollectBlobReferences(block.extra, out, seen);
        for (const RtRun& run : block.runs) {
            CollectBlobReferences(run.extra, out, seen);
        }
    }
}

// Searches a JSON value of any shape to its full depth. Iterating over an object yields its
// values, so a member name that looks like a reference does not count, and numbers, booleans and
// null end the descent without effect.
void CollectBlobReferences(const json& value, std::vector<std::string>& out, std::set<std::string>& seen)
{
    if (value.is_string()) {
        if (IsBlobReference(value.get_ref<const std::string&>())) {
            AddBlob(value.get_ref<const std::string&>(), out, seen);
        }
    } else if (value.is_array() || value.is_object()) {
        for (const json& element : value) {
            CollectBlobReferences(element, out, seen);
        }
    }
}

std::string KbdDocument::plainText() const
{
    std::string text;
    AppendPlainText(body.blocks, text);
    return text;
}

std::vector<std::pair<std::string, std::string>> KbdDocument::documentLinks() const
{
    std::vector<std::pair<std::string, std::string>> links;
    CollectDocumentLinks(body.blocks, links);
    return links;
}

// The result lists each blob once: the body's blocks first, then its unrecognised members, then
// the envelope. The shared set keeps a blob found by several of these steps from being repeated.
std::vector<std::string> KbdDocument::referencedBlobs() const
{
    std::vector<std::string> blobs;
    std::set<std::string> seen;
    CollectBodyBlobs(body.blocks, blobs, seen);
    CollectBlobReferences(body.extra, blobs, seen);
    // The envelope of an encrypted body lists its blobs so that they are known without decrypting it.
    const json* envelope = JsonMember(body.extra, "encrypted");
    if (envelope != nullptr && envelope->is_object()) {
        // The generic search above takes a string only if it has the form of a blob reference.
        // Here each listed string is taken whatever its form, and a single string is accepted in
        // place of an array.
        if (const json* listed = JsonMember(*envelope, "blobs")) {
            if (listed->is_string()) {
                AddBlob(listed->get<std::string>(), blobs, seen);
            } else if (listed->is_array()) {
                for (const json& entry : *listed) {
                    if (entry.is_string()) {
                        AddBlob(entry.get<std::string>(), blobs, seen);
                    }
                }
            }
        }
    }
    return blobs;
}
