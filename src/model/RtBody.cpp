// Reading and writing the stored rich-text body. A block or run that breaks a requirement of its type is
// kept as a raw item with its whole JSON value; a bad list item or table cell turns the whole list or table
// raw, so what a newer writer put there comes back unchanged.
#include "model/RtBody.h"

#include "core/Sha256.h"
#include "core/Uuid.h"

#include <cstdint>

namespace {

// The sets name the members that have a field of their own; the rest goes into "extra" and is
// written back from there. A member that gains a field must be added to its set, or it would be
// carried twice.
const std::set<std::string> kTextRunMembers = {"type", "text", "bold", "italic", "underline", "code"};
const std::set<std::string> kLinkRunMembers = {"type", "text", "bold", "italic", "underline", "code", "url"};
const std::set<std::string> kDocumentLinkRunMembers = {"type",      "text", "bold",     "italic",
                                                       "underline", "code", "database", "document"};
const std::set<std::string> kTypeOnly = {"type"};
const std::set<std::string> kImageMembers = {"type", "blob", "filename", "mime_type", "width", "height", "alt"};
const std::set<std::string> kAttachmentMembers = {"type", "blob", "filename", "mime_type", "size"};
const std::set<std::string> kParagraphMembers = {"type", "runs"};
const std::set<std::string> kHeadingMembers = {"type", "level", "runs"};
const std::set<std::string> kListMembers = {"type", "ordered", "items"};
const std::set<std::string> kCodeMembers = {"type", "text", "language"};
const std::set<std::string> kTableMembers = {"type", "rows", "header_rows", "align"};
const std::set<std::string> kBlocksOnly = {"blocks"};
const std::set<std::string> kCellsOnly = {"cells"};

// A table beyond either limit is kept raw and does not fail the reading.
constexpr size_t kMaxTableRows = 10000;
constexpr size_t kMaxTableColumns = 64;

// Points into the given object without copying, so the result is valid only while that object
// lives unchanged. Null stands both for an absent member and for one that is not a string.
const std::string* StringMember(const json& object, const char* member)
{
    const json* value = JsonMember(object, member);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// An absent member is fine; present, it must be a string.
bool GetOptionalText(const json& object, const char* member, std::optional<std::string>& out)
{
    const json* value = JsonMember(object, member);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

// The parsed UUID serves the check alone. The caller keeps the stored text, so writing gives back
// the same spelling.
bool IsDocumentUuid(const json& object, const char* member, std::string& out)
{
    Uuid parsed;
    if (!GetOptionalString(object, member, out)) {
        return false;
    }
    return Uuid::parse(out, parsed);
}

// The members that images and attachments share, as blocks and as runs. The object's carrier (`T`) is
// RtBlock or RtRun, which name these fields alike.
template <typename T> bool ReadEmbeddedObject(const json& value, bool isImage, T& item)
{
    // A failure may leave the item partly filled. ReadBlock and RtRunFromJson then drop it and
    // build a raw item from the whole value.
    if (!GetOptionalString(value, "blob", item.blob) || !IsBlobReference(item.blob) ||
        !GetOptionalString(value, "filename", item.filename) ||
        !GetOptionalString(value, "mime_type", item.mime_type)) {
        return false;
    }
    if (isImage) {
        if (!GetOptionalCount(value, "width", item.width) || !GetOptionalCount(value, "height", item.height) ||
            !GetOptionalText(value, "alt", item.alt)) {
            return false;
        }
        item.extra = UnknownMembers(value, kImageMembers);
        return true;
    }
    // An attachment must have a size: without one, or with a negative one, it becomes raw.
    const json* size = JsonMember(value, "size");
    if (size == nullptr || !IsIntegerInRange(*size, 0, INT64_MAX)) {
        return false;
    }
    item.size = size->get<int64_t>();
    item.extra = UnknownMembers(value, kAttachmentMembers);
    return true;
}

// Expects an object that already holds the item's unrecognised members. The fields are set over
// it, so they win over a member of the same name.
template <typename T> void WriteEmbeddedObject(const T& item, bool isImage, json& out)
{
    out["type"] = isImage ? "image" : "attachment";
    out["blob"] = item.blob;
    out["filename"] = item.filename;
    out["mime_type"] = item.mime_type;
    if (isImage) {
        // Removed first so that an unset optional stays absent even if the unrecognised members
        // carry that name.
        out.erase("width");
        out.erase("height");
        out.erase("alt");
        if (item.width) {
            out["width"] = *item.width;
        }
        if (item.height) {
            out["height"] = *item.height;
        }
        if (item.alt) {
            out["alt"] = *item.alt;
        }
    } else {
        out["size"] = item.size;
    }
}

// The unrecognised members may be null, as for a table cell without any, but the writers need an
// object to set members on. The result is a copy, so writing leaves the body unchanged.
json StartObject(const json& extra)
{
    return extra.is_object() ? extra : json::object();
}

// Handles the run types that carry text and the four style flags. Any other type gives false, and
// the caller keeps the run raw.
bool ReadTextLikeRun(const json& value, const std::string& type, RtRun& run)
{
    const std::set<std::string>* known = nullptr;
    if (type == "text") {
        run.type = RtRun::kText;
        known = &kTextRunMembers;
    } else if (type == "link") {
        run.type = RtRun::kLink;
        known = &kLinkRunMembers;
        if (!GetOptionalString(value, "url", run.url)) {
            return false;
        }
    } else if (type == "documentlink") {
        run.type = RtRun::kDocumentLink;
        known = &kDocumentLinkRunMembers;
        if (!IsDocumentUuid(value, "database", run.database) || !IsDocumentUuid(value, "document", run.document)) {
            return false;
        }
    } else {
        return false;
    }
    // Line breaks are runs of their own, so a typed run holds no line feed in its text. One that
    // does is kept raw.
    if (!GetOptionalString(value, "text", run.text) || run.text.find('\n') != std::string::npos) {
        return false;
    }
    if (!GetOptionalBool(value, "bold", run.bold) || !GetOptionalBool(value, "italic", run.italic) ||
        !GetOptionalBool(value, "underline", run.underline) || !GetOptionalBool(value, "code", run.code)) {
        return false;
    }
    run.extra = UnknownMembers(value, *known);
    return true;
}

// Fails only when the array itself is missing or of another type. A single bad run becomes a raw
// run and leaves its paragraph or heading typed.
bool ReadRuns(const json& block, std::vector<RtRun>& out)
{
    const json* runs = JsonMember(block, "runs");
    if (runs == nullptr || !runs->is_array()) {
        return false;
    }
    for (const json& element : *runs) {
        out.push_back(RtRunFromJson(element));
    }
    return true;
}

json RunsToJson(const RtBlock& block)
{
    // Starts as an array so that no runs are written as [] and not as null, which ReadRuns would
    // refuse.
    json runs = json::array();
    for (const RtRun& run : block.runs) {
        runs.push_back(RtRunToJson(run));
    }
    return runs;
}

// Declared early because the reading is recursive: list items and table cells hold blocks, which
// may be lists again.
RtBlock ReadBlock(const json& value, int depth, std::string& error, bool& fatal);

// Fills a list block; false when the list must become raw (or `fatal` is set).
bool ReadList(const json& value, int depth, RtBlock& block, std::string& error, bool& fatal)
{
    const json* ordered = JsonMember(value, "ordered");
    const json* items = JsonMember(value, "items");
    if (ordered == nullptr || !ordered->is_boolean() || items == nullptr || !items->is_array()) {
        return false;
    }
    block.ordered = ordered->get<bool>();
    // Body blocks have depth 0, so lists at depths 0 to 15 are read and one at depth 16 fails the
    // whole reading, even if it is empty. The shape is checked first, so a malformed list at that
    // depth merely becomes raw.
    if (depth == kMaxBlockNesting) {
        error = "Listen tiefer als 16 Ebenen verschachtelt";
        fatal = true;
        return false;
    }
    for (const json& element : *items) {
        const json* blocks = JsonMember(element, "blocks");
        if (blocks == nullptr || !blocks->is_array()) {
            // One bad item gives up the whole list. The items read so far are dropped with the
            // block, and the raw block made from the full value still has them.
            return false;
        }
        RtBody item;
        // ReadBlocks returns false only for nesting that is too deep, never for a bad block, so
        // its failure is passed on as fatal.
        if (!ReadBlocks(*blocks, item.blocks, depth + 1, error)) {
            fatal = true;
            return false;
        }
        item.extra = UnknownMembers(element, kBlocksOnly);
        block.items.push_back(std::move(item));
    }
    block.extra = UnknownMembers(value, kListMembers);
    return true;
}

// Reads the blocks itself, without ReadBlocks, because each must first be checked for being a
// table.
bool ReadTableCell(const json& element, int depth, RtBody& cell, std::string& error, bool& fatal)
{
    const json* blocks = JsonMember(element, "blocks");
    if (blocks == nullptr || !blocks->is_array()) {
        return false;
    }
    for (const json& inner : *blocks) {
        const std::string* innerType = StringMember(inner, "type");
        // A table directly within a cell turns the outer table raw.
        if (innerType != nullptr && *innerType == "table") {
            return false;
        }
        // The table counts as one level, as a list does, so lists and tables inside each other
        // share the same limit of 16.
        RtBlock read = ReadBlock(inner, depth + 1, error, fatal);
        if (fatal) {
            return false;
        }
        cell.blocks.push_back(std::move(read));
    }
    // A table holds up to 640,000 cells, few with members of their own: an empty object for each would
    // cost more than the cells.
    if (json extra = UnknownMembers(element, kBlocksOnly); !extra.empty()) {
        cell.extra = std::move(extra);
    }
    return true;
}

// Works in three steps: shape and depth, then the rows, then the members that can be checked only
// against the number of rows and columns.
bool ReadTable(const json& value, int depth, RtBlock& block, std::string& error, bool& fatal)
{
    const json* rows = JsonMember(value, "rows");
    if (rows == nullptr || !rows->is_array() || rows->empty() || rows->size() > kMaxTableRows) {
        return false;
    }
    if (depth == kMaxBlockNesting) {
        error = "Listen und Tabellen tiefer als 16 Ebenen verschachtelt";
        fatal = true;
        return false;
    }
    // Zero means that no row has been read yet. ReadTableRow sets it from the first row and holds
    // the later ones to it.
    std::size_t columns = 0;
    for (const json& rowElement : *rows) {
        RtTableRow row;
        if (!ReadTableRow(rowElement, depth, columns, row, error, fatal)) {
            return false;
        }
        block.rows.push_back(std::move(row));
    }
    return ReadTableAroundRows(value, columns, block);
}

// Fills `block` from a value whose "type" is known; false when the value must become a raw block.
bool ReadTypedBlock(const json& value, const std::string& type, int depth, RtBlock& block, std::string& error,
                    bool& fatal)
{
    if (type == "paragraph") {
        block.type = RtBlock::kParagraph;
        if (!ReadRuns(value, block.runs)) {
            return false;
        }
        block.extra = UnknownMembers(value, kParagraphMembers);
        return true;
    }
    if (type == "heading") {
        block.type = RtBlock::kHeading;
        const json* level = JsonMember(value, "level");
        // Levels 1 to 3 are typed. A heading of level 4 is kept raw, so its level is not changed
        // on saving.
        if (level == nullptr || !IsIntegerInRange(*level, 1, 3) || !ReadRuns(value, block.runs)) {
            return false;
        }
        block.level = static_cast<int>(level->get<int64_t>());
        block.extra = UnknownMembers(value, kHeadingMembers);
        return true;
    }
    if (type == "list") {
        block.type = RtBlock::kList;
        return ReadList(value, depth, block, error, fatal);
    }
    if (type == "code") {
        block.type = RtBlock::kCode;
        if (!GetOptionalString(value, "text", block.text) || !GetOptionalText(value, "language", block.language)) {
            return false;
        }
        block.extra = UnknownMembers(value, kCodeMembers);
        return true;
    }
    if (type == "separator") {
        block.type = RtBlock::kSeparator;
        block.extra = UnknownMembers(value, kTypeOnly);
        return true;
    }
    if (type == "image" || type == "attachment") {
        block.type = type == "image" ? RtBlock::kImage : RtBlock::kAttachment;
        return ReadEmbeddedObject(value, type == "image", block);
    }
    if (type == "table") {
        block.type = RtBlock::kTable;
        return ReadTable(value, depth, block, error, fatal);
    }
    return false;
}

// Chooses between a typed and a raw block. With "fatal" set the returned block is only a
// placeholder, so callers must test the flag before they use it.
RtBlock ReadBlock(const json& value, int depth, std::string& error, bool& fatal)
{
    const std::string* type = StringMember(value, "type");
    if (type == nullptr) {
        return MakeRawBlock(value);
    }
    RtBlock block;
    if (!ReadTypedBlock(value, *type, depth, block, error, fatal)) {
        return MakeRawBlock(value);
    }
    return block;
}

} // namespace

// The text is copied out only for readers such as the plain-text walk. RtRunToJson writes the
// stored value alone, so changing the text of a raw run has no effect on what is saved.
RtRun MakeRawRun(const json& value)
{
    RtRun run;
    run.type = RtRun::kRaw;
    run.extra = value;
    if (const std::string* text = StringMember(value, "text")) {
        run.text = *text;
    }
    return run;
}

// All other fields keep their defaults, so code that walks runs, items or rows finds nothing in a
// raw block.
RtBlock MakeRawBlock(const json& value)
{
    RtBlock block;
    block.type = RtBlock::kRaw;
    block.extra = value;
    return block;
}

RtRun RtRunFromJson(const json& value)
{
    const std::string* type = StringMember(value, "type");
    if (type == nullptr) {
        return MakeRawRun(value);
    }
    RtRun run;
    bool ok = false;
    if (*type == "linebreak") {
        run.type = RtRun::kLineBreak;
        run.extra = UnknownMembers(value, kTypeOnly);
        ok = true;
    } else if (*type == "image" || *type == "attachment") {
        run.type = *type == "image" ? RtRun::kImage : RtRun::kAttachment;
        ok = ReadEmbeddedObject(value, *type == "image", run);
    } else {
        ok = ReadTextLikeRun(value, *type, run);
    }
    // A failed attempt may have set the type and some fields, so the raw run is built afresh from
    // the value.
    return ok ? run : MakeRawRun(value);
}

json RtRunToJson(const RtRun& run)
{
    // Returned exactly as stored; setting any member here would alter content the reader did not
    // understand.
    if (run.type == RtRun::kRaw) {
        return run.extra;
    }
    // Begins with the unrecognised members and sets the known ones over them, so both survive a
    // round trip.
    json out = StartObject(run.extra);
    switch (run.type) {
    case RtRun::kImage:
    case RtRun::kAttachment:
        WriteEmbeddedObject(run, run.type == RtRun::kImage, out);
        return out;
    case RtRun::kLineBreak:
        out["type"] = "linebreak";
        return out;
    case RtRun::kLink:
        out["type"] = "link";
        out["url"] = run.url;
        break;
    case RtRun::kDocumentLink:
        out["type"] = "documentlink";
        out["database"] = run.database;
        out["document"] = run.document;
        break;
    default:
        out["type"] = "text";
        break;
    }
    out["text"] = run.text;
    const std::pair<const char*, bool> flags[] = {
        {"bold", run.bold}, {"italic", run.italic}, {"underline", run.underline}, {"code", run.code}};
    for (const auto& [name, isSet] : flags) {
        // A flag is written only when true. A stored "bold": false is therefore left out on
        // saving, and it reads back as false, the field's default.
        out.erase(name);
        if (isSet) {
            out[name] = true;
        }
    }
    return out;
}

RtBlock RtBlockFromJson(const json& value)
{
    std::string error;
    bool fatal = false;
    RtBlock block = ReadBlock(value, 0, error, fatal);
    // Without an error to report to the caller, a block nested too deep is kept raw as a whole,
    // including the levels that could have been read.
    return fatal ? MakeRawBlock(value) : block;
}

// A value that is not an array counts as having no blocks. On false the output keeps the blocks
// read before the failing one, so the caller must discard it.
bool ReadBlocks(const json& array, std::vector<RtBlock>& out, int depth, std::string& error)
{
    if (!array.is_array()) {
        return true;
    }
    // A body of 10,000 paragraphs would otherwise move every block read so far each time it grows.
    out.reserve(out.size() + array.size());
    for (const json& element : array) {
        bool fatal = false;
        RtBlock block = ReadBlock(element, depth, error, fatal);
        if (fatal) {
            return false;
        }
        out.push_back(std::move(block));
    }
    return true;
}

// The caller starts "columns" at 0 and passes the same variable for every row of a table. With
// rows of 3, 3 and 2 cells the third returns false, as all rows must be equally wide.
bool ReadTableRow(const json& element, int depth, std::size_t& columns, RtTableRow& row, std::string& error,
                  bool& fatal)
{
    const json* cells = JsonMember(element, "cells");
    if (cells == nullptr || !cells->is_array() || cells->empty() || cells->size() > kMaxTableColumns) {
        return false;
    }
    if (columns == 0) {
        columns = cells->size();
    } else if (cells->size() != columns) {
        return false;
    }
    for (const json& cellElement : *cells) {
        RtBody cell;
        if (!ReadTableCell(cellElement, depth, cell, error, fatal)) {
            return false;
        }
        row.cells.push_back(std::move(cell));
    }
    row.extra = UnknownMembers(element, kCellsOnly);
    return true;
}

// Call it after the last row, since the header count and the alignments are checked against the
// rows and columns read.
bool ReadTableAroundRows(const json& value, std::size_t columns, RtBlock& block)
{
    // ReadTable has already checked the count, but a caller that adds rows one at a time relies on
    // this test.
    if (block.rows.empty() || block.rows.size() > kMaxTableRows) {
        return false;
    }
    if (const json* headerRows = JsonMember(value, "header_rows")) {
        // All rows may be header rows, but not more than there are: with 5 rows, 5 is accepted and
        // 6 turns the table raw. The row limit also keeps the value within an int.
        if (!IsIntegerInRange(*headerRows, 0, static_cast<int64_t>(block.rows.size()))) {
            return false;
        }
        block.header_rows = static_cast<int>(headerRows->get<int64_t>());
    }
    if (const json* align = JsonMember(value, "align")) {
        // There must be one entry per column, so three columns need exactly three. An empty array
        // never fits, which leaves an empty field to mean that the member was absent.
        if (!align->is_array() || align->size() != columns) {
            return false;
        }
        for (const json& entry : *align) {
            if (!entry.is_string() || (entry != "left" && entry != "center" && entry != "right")) {
                return false;
            }
            block.align.push_back(entry.get<std::string>());
        }
    }
    // Set here as well because a caller reading row by row does not pass through ReadTypedBlock.
    block.type = RtBlock::kTable;
    block.extra = UnknownMembers(value, kTableMembers);
    return true;
}

namespace {

// List items and table cells: each its members and its blocks.
json BodiesToJson(const std::vector<RtBody>& bodies)
{
    json array = json::array();
    for (const RtBody& body : bodies) {
        json element = StartObject(body.extra);
        // Written even when there are no blocks, because ReadList and ReadTableCell refuse an
        // element without this array.
        element["blocks"] = BlocksToJson(body.blocks);
        array.push_back(std::move(element));
    }
    return array;
}

} // namespace

json RtTableRowToJson(const RtTableRow& row)
{
    json rowObject = StartObject(row.extra);
    rowObject["cells"] = BodiesToJson(row.cells);
    return rowObject;
}

// The counterpart of RtBlockFromJson. Each case writes only the members of its type, so fields
// left over from another type are not saved.
json RtBlockToJson(const RtBlock& block)
{
    if (block.type == RtBlock::kRaw) {
        return block.extra;
    }
    json out = StartObject(block.extra);
    switch (block.type) {
    case RtBlock::kHeading:
        out["type"] = "heading";
        out["level"] = block.level;
        out["runs"] = RunsToJson(block);
        break;
    case RtBlock::kList:
        out["type"] = "list";
        out["ordered"] = block.ordered;
        out["items"] = BodiesToJson(block.items);
        break;
    case RtBlock::kCode:
        out["type"] = "code";
        out["text"] = block.text;
        // An unset language must stay absent, whatever the unrecognised members hold.
        out.erase("language");
        if (block.language) {
            out["language"] = *block.language;
        }
        break;
    case RtBlock::kSeparator:
        out["type"] = "separator";
        break;
    case RtBlock::kImage:
    case RtBlock::kAttachment:
        WriteEmbeddedObject(block, block.type == RtBlock::kImage, out);
        break;
    case RtBlock::kTable: {
        out["type"] = "table";
        json rows = json::array();
        for (const RtTableRow& row : block.rows) {
            rows.push_back(RtTableRowToJson(row));
        }
        out["rows"] = std::move(rows);
        out.erase("header_rows");
        out.erase("align");
        // No header rows is written as an absent member, which reads back as the default of 0.
        if (block.header_rows > 0) {
            out["header_rows"] = block.header_rows;
        }
        if (!block.align.empty()) {
            out["align"] = block.align;
        }
        break;
    }
    // Paragraphs come here, as does any type value without a case of its own.
    default:
        out["type"] = "paragraph";
        out["runs"] = RunsToJson(block);
        break;
    }
    return out;
}

json BlocksToJson(const std::vector<RtBlock>& blocks)
{
    // An empty body is written as [] and not as null, so list items and cells built from it can be
    // read again.
    json array = json::array();
    for (const RtBlock& block : blocks) {
        array.push_back(RtBlockToJson(block));
    }
    return array;
}
