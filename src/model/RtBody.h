// The stored rich-text body of a document: blocks (paragraphs, headings, lists, code, separators, images,
// attachments, tables) holding runs or nested blocks, read from and written to JSON. Reading never loses
// data: what does not match the format becomes a raw item holding its whole JSON value, and every object
// keeps its unrecognised members; only lists and tables nested deeper than 16 levels make reading fail.
#pragma once

#include "model/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RtBlock;

// A sequence of blocks: a document body, a list item or a table cell.
struct RtBody
{
    std::vector<RtBlock> blocks;
    json extra; // the enclosing object's unrecognised members (a table cell without any: null)
};

struct RtTableRow
{
    std::vector<RtBody> cells;
    json extra; // the row object's members other than "cells"
};

struct RtRun
{
    static constexpr int kText = 0;
    static constexpr int kLink = 1;
    static constexpr int kDocumentLink = 2;
    static constexpr int kLineBreak = 3;
    static constexpr int kImage = 4;
    static constexpr int kAttachment = 5;
    static constexpr int kRaw = 6;

    int type = kText;
    std::string text; // text, link and documentlink; for a raw run its stored "text" when that is a string
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool code = false;
    std::string url;
    std::string database; // UUID texts as stored
    std::string document;
    std::string blob;
    std::string filename;
    std::string mime_type;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::string> alt;
    int64_t size = 0;
    json extra; // a raw run's whole stored value; otherwise the unrecognised members
};

struct RtBlock
{
    static constexpr int kParagraph = 0;
    static constexpr int kHeading = 1;
    static constexpr int kList = 2;
    static constexpr int kCode = 3;
    static constexpr int kSeparator = 4;
    static constexpr int kImage = 5;
    static constexpr int kAttachment = 6;
    static constexpr int kTable = 7;
    static constexpr int kRaw = 8;

    int type = kParagraph;
    std::vector<RtRun> runs;
    int level = 1;
    bool ordered = false;
    std::vector<RtBody> items;
    std::string text;
    std::optional<std::string> language;
    std::string blob;
    std::string filename;
    std::string mime_type;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::string> alt;
    int64_t size = 0;
    std::vector<RtTableRow> rows;
    int header_rows = 0;
    std::vector<std::string> align;
    json extra; // a raw block's whole stored value; otherwise the unrecognised members
};

// Lists and tables nest at most this deep; the blocks of a document body are at depth 0.
constexpr int kMaxBlockNesting = 16;

// Never fails: an unreadable run comes back raw.
RtRun RtRunFromJson(const json& value);
json RtRunToJson(const RtRun& run);

// Never fails: an unreadable block, and one nested too deep, comes back raw.
RtBlock RtBlockFromJson(const json& value);
json RtBlockToJson(const RtBlock& block);

// Appends the blocks of `array` to `out`; false with `error` set when lists or tables nest too deep.
bool ReadBlocks(const json& array, std::vector<RtBlock>& out, int depth, std::string& error);
json BlocksToJson(const std::vector<RtBlock>& blocks);

// A table read a row at a time, as a reader does that never holds a table's whole tree: each row of a
// table at `depth` as ReadBlocks reads it, `columns` the count of the first row (0 before it); false when
// the row turns the table raw, or with `fatal` and `error` when it fails the reading. Then the table's
// other members around the rows already in `block`; false when they turn it raw.
bool ReadTableRow(const json& element, int depth, std::size_t& columns, RtTableRow& row, std::string& error,
                  bool& fatal);
bool ReadTableAroundRows(const json& value, std::size_t columns, RtBlock& block);
json RtTableRowToJson(const RtTableRow& row);

RtBlock MakeRawBlock(const json& value);
RtRun MakeRawRun(const json& value);
