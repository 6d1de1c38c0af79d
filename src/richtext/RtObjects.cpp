/*
 * Turns stored blocks and runs into the two strings an object carries in the model, its JSON text
 * and its description, and reads images and attachments back out of such JSON. The writing side
 * goes through the JSON conversion of the stored body, so unknown types pass through it as well.
 * The reading side first looks at the type alone and parses in full only what can be an image or
 * attachment; the listing of a document's objects relies on that to pass over everything else.
 * Nothing is kept between calls.
 */
#include "richtext/RtObjects.h"

#include "model/Attachments.h"

std::string ObjectBlockText(const RtBlock& block)
{
    if (block.type != RtBlock::kTable) {
        return CompactJson(RtBlockToJson(block));
    }
    // A table's tree is many times its text: the members around its rows are written from a tree of
    // their own, in its order, and the rows from one tree each.
    RtBlock around;
    // Each table member but the rows has to be copied here; one left out would be missing from the
    // text and so change the object's identity.
    around.type = RtBlock::kTable;
    around.header_rows = block.header_rows;
    around.align = block.align;
    around.extra = block.extra;
    const json members = RtBlockToJson(around);
    std::string text = "{";
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (member != members.begin()) {
            text += ',';
        }
        text += CompactJson(member.key());
        text += ':';
        // The rows are written only where this key turns up, so the tree made without rows must
        // still carry it. Its own value is ignored.
        if (member.key() != "rows") {
            text += CompactJson(*member);
            continue;
        }
        text += '[';
        for (std::size_t i = 0; i < block.rows.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            text += CompactJson(RtTableRowToJson(block.rows[i]));
        }
        text += ']';
    }
    text += '}';
    return text;
}

std::string ObjectRunText(const RtRun& run)
{
    return CompactJson(RtRunToJson(run));
}

std::string DescribeObject(const RtBlock& block)
{
    switch (block.type) {
    case RtBlock::kImage: {
        std::string text = "Bild: " + block.filename;
        // The size is given only when both measures are present.
        if (block.width && block.height) {
            text += " (" + std::to_string(*block.width) + " x " + std::to_string(*block.height) + ")";
        }
        return text;
    }
    case RtBlock::kAttachment:
        return "Anhang: " + block.filename + " (" + block.mime_type + ", " + SizeText(block.size) + ")";
    case RtBlock::kTable:
        // Columns are counted in the first row alone; a table without rows reports 0.
        return "Tabelle: " + std::to_string(block.rows.size()) + " Zeilen, " +
               std::to_string(block.rows.empty() ? 0 : block.rows.front().cells.size()) + " Spalten";
    default:
        break;
    }
    // The type name is taken from the stored JSON, since the block's enum value cannot tell one
    // unknown type from another.
    std::string text = "Unbekannter Inhalt";
    const json stored = RtBlockToJson(block);
    const json* type = JsonMember(stored, "type");
    if (IsNonEmptyString(type)) {
        text += " (" + type->get<std::string>() + ")";
    }
    return text + " \xE2\x80\x93 nur lesbar";
}

std::string DescribeObjectRun(const RtRun& run)
{
    if (run.type == RtRun::kImage) {
        return "Bild: " + run.filename;
    }
    if (run.type == RtRun::kAttachment) {
        return "Anhang: " + run.filename;
    }
    return run.text.empty() ? "[?]" : run.text;
}

bool ParseObjectBlock(const std::string& json, RtBlock& out)
{
    // A table's text runs to megabytes and is asked about on every preview and layout: only its
    // members' plain values are kept to learn its type, the nested rows are read past and dropped.
    const nlohmann::json top = nlohmann::json::parse(
        json,
        [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            using Event = nlohmann::json::parse_event_t;
            // Only the outermost container passes. From {"type":"table","rows":[[1]]} the type is
            // kept and the rows are discarded.
            return depth == 0 || (event != Event::object_start && event != Event::array_start);
        },
        false);
    // Malformed text yields a discarded value instead of an exception; it is no object, so it ends
    // here as well.
    const nlohmann::json* type = top.is_object() ? JsonMember(top, "type") : nullptr;
    if (type == nullptr || !type->is_string() || (*type != "image" && *type != "attachment")) {
        return false;
    }
    nlohmann::json value;
    std::string error;
    // A second, full parse is needed because the first one dropped the nested members.
    if (!ParseJsonText(json, value, error) || !value.is_object()) {
        return false;
    }
    out = RtBlockFromJson(value);
    return out.type == RtBlock::kImage || out.type == RtBlock::kAttachment;
}

std::vector<RtObjectEntry> RtDocumentObjects(const RtDocument& document)
{
    std::vector<RtObjectEntry> entries;
    const auto offer = [&entries](const std::string& text) {
        RtBlock block;
        if (!ParseObjectBlock(text, block)) {
            return;
        }
        // The first occurrence wins. The same blob under two file names makes two entries.
        for (const RtObjectEntry& entry : entries) {
            if (entry.block.blob == block.blob && entry.block.filename == block.filename) {
                return;
            }
        }
        entries.push_back({text, std::move(block)});
    };
    for (std::size_t i = 0; i < document.paragraphCount(); ++i) {
        const RtParagraph& paragraph = document.paragraph(i);
        if (paragraph.kind == RtParagraph::Object) {
            offer(paragraph.object);
        }
        for (const RtSpan& span : paragraph.spans) {
            // An inline object holds a run's JSON but goes through the same block parser, so
            // unknown runs drop out here.
            if (span.isObject()) {
                offer(span.object);
            }
        }
    }
    return entries;
}
