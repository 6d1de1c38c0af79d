// The KBD reader and writer and the field list operations of a stored document. The reader builds the
// document in a separate value and moves it into place only when every check passed, so a failed parse
// leaves the caller's document as it was. It can also hand the body to a reader while the text is
// parsed, which then never holds the whole tree.
#include "model/KbdDocument.h"
#include "model/KbdTitleLimit.h"

#include <algorithm>

namespace {

constexpr int64_t kMaxVersion = 1000000;
constexpr size_t kMaxTags = 64;
constexpr size_t kMaxTagDepth = 16;
constexpr size_t kMaxTagNameLength = 1024;
constexpr size_t kMaxFields = 1024;
constexpr size_t kMaxFieldValues = 10000;

const std::set<std::string> kTopLevelMembers = {"format", "version", "title", "tags", "categories", "fields", "body"};
const std::set<std::string> kFieldMembers = {"type", "values"};

bool ReadTags(const json& value, std::vector<std::vector<std::string>>& tags, std::string& error)
{
    if (!value.is_array() || value.size() > kMaxTags) {
        error = "tags ist keine Liste oder hat mehr als 64 Einträge";
        return false;
    }
    for (const json& entry : value) {
        if (!entry.is_array() || entry.empty() || entry.size() > kMaxTagDepth) {
            error = "Tag ist keine Liste mit 1 bis 16 Namen";
            return false;
        }
        std::vector<std::string> tag;
        for (const json& name : entry) {
            if (!name.is_string() || name.get_ref<const std::string&>().empty() ||
                Utf8Length(name.get_ref<const std::string&>()) > kMaxTagNameLength) {
                error = "Tag-Name leer, kein Text oder zu lang";
                return false;
            }
            tag.push_back(name.get<std::string>());
        }
        tags.push_back(std::move(tag));
    }
    return true;
}

bool ReadFields(const json& value, std::vector<KbdField>& fields, std::string& error)
{
    if (!value.is_object() || value.size() > kMaxFields) {
        error = "fields ist kein Objekt oder hat mehr als 1024 Felder";
        return false;
    }
    std::set<std::string> seen;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& name = it.key();
        if (name.empty() || Utf8Length(name) > kMaxFieldNameLength) {
            error = "Feldname leer oder länger als 256 Zeichen";
            return false;
        }
        if (!seen.insert(AsciiLower(name)).second) {
            error = "Feld doppelt (Groß-/Kleinschreibung zählt nicht): " + name;
            return false;
        }
        const json& object = it.value();
        const json* type = JsonMember(object, "type");
        const json* values = JsonMember(object, "values");
        if (type == nullptr || !type->is_string() || values == nullptr || !values->is_array() ||
            values->size() > kMaxFieldValues) {
            error = "Feld " + name + ": type oder values fehlt, oder mehr als 10000 Werte";
            return false;
        }
        KbdField field;
        field.name = name;
        field.type = type->get<std::string>();
        for (const json& element : *values) {
            if (!IsValidFieldValue(field.type, element)) {
                error = "Feld " + name + ": Wert passt nicht zum Typ " + field.type;
                return false;
            }
            field.values.push_back(element);
        }
        field.extra = UnknownMembers(object, kFieldMembers);
        fields.push_back(std::move(field));
    }
    return true;
}

bool ReadDocument(const json& value, KbdDocument& doc, std::string& error)
{
    if (!value.is_object()) {
        error = "kein KBD-Dokument (kein JSON-Objekt)";
        return false;
    }
    const json* format = JsonMember(value, "format");
    if (format == nullptr || *format != "KBD") {
        error = "kein KBD-Dokument (format fehlt oder ist nicht \"KBD\")";
        return false;
    }
    const json* version = JsonMember(value, "version");
    if (version == nullptr || !IsIntegerInRange(*version, 1, kMaxVersion)) {
        error = "version fehlt oder ist keine positive ganze Zahl";
        return false;
    }
    doc.version = static_cast<int>(version->get<int64_t>());
    if (!GetOptionalString(value, "title", doc.title)) {
        error = "title fehlt oder ist kein Text";
        return false;
    }
    if (Utf8Length(doc.title) > kMaxKbdTitleLength) {
        error = "Titel länger als 1024 Zeichen";
        return false;
    }
    const json* tags = JsonMember(value, "tags");
    if (tags == nullptr) {
        tags = JsonMember(value, "categories");
    }
    if (tags != nullptr && !ReadTags(*tags, doc.tags, error)) {
        return false;
    }
    if (const json* fields = JsonMember(value, "fields")) {
        if (!ReadFields(*fields, doc.fields, error)) {
            return false;
        }
    }
    const json* body = JsonMember(value, "body");
    if (body == nullptr || !body->is_array()) {
        error = "body fehlt oder ist keine Liste";
        return false;
    }
    if (!ReadBlocks(*body, doc.body.blocks, 0, error)) {
        return false;
    }
    doc.body.extra = UnknownMembers(value, kTopLevelMembers);
    return true;
}

// The parser's callback that hands a body to a KbdBodyReader while the text is read. It knows the
// containers around the value being read down to a run: the document (depth 0), its "body" (1), a
// block (2), the block's "runs" or "rows" (3) and a run or table row (4). A block, and a run of a block
// of the body, is taken by the reader as soon as it is complete and dropped from the tree; a table row
// is read into the table that the block's end hands over, so a table of thousands of rows is never a
// tree. Since a block's members come in any order ("runs" and "rows" before "type" in the canonical
// text), whether the runs or rows taken ahead belonged to a paragraph, heading or table is known only
// at the end of the block; when they did not (a raw block, a row that turns its table raw, a repeated
// member), the text must be read again as a whole.
class BodyStream
{
public:
    explicit BodyStream(KbdBodyReader& reader) : reader(reader) {}

    bool take(int depth, json::parse_event_t event, json& parsed)
    {
        using Event = json::parse_event_t;
        if (event == Event::key) {
            if (depth < kLevels) {
                lastKey[depth] = parsed.get<std::string>();
            }
            if (depth == 1 && lastKey[1] == "body" && ++bodies > 1) {
                readAgain = true;
            }
            if (depth == 3 && inBlock() && lastKey[3] == "runs" && ++runsMembers > 1) {
                readAgain = true;
            }
            if (depth == 3 && inBlock() && lastKey[3] == "rows" && ++rowsMembers > 1) {
                readAgain = true;
            }
            return true;
        }
        if (event == Event::object_start || event == Event::array_start) {
            if (depth < kLevels) {
                isArray[depth] = event == Event::array_start;
                name[depth] = depth > 0 && !isArray[depth - 1] ? lastKey[depth] : std::string();
            }
            if (depth == 2 && inBody()) {
                runsMembers = 0;
                runsTaken = 0;
                rowsMembers = 0;
                table = RtBlock();
                tableColumns = 0;
            }
            return !(depth >= 2 && inBody() && stopped());
        }
        const bool ends = event == Event::object_end || event == Event::array_end || event == Event::value;
        if (ends && depth == 4 && inRuns()) {
            if (!stopped()) {
                reader.run(RtRunFromJson(parsed));
                ++runsTaken;
            }
            return false;
        }
        if (ends && depth == 4 && inRows()) {
            if (!stopped()) {
                takeRow(parsed);
            }
            return false;
        }
        if (ends && depth == 2 && inBody()) {
            if (!stopped()) {
                takeBlock(parsed);
            }
            return false;
        }
        return true;
    }

    KbdBodyReader& reader;
    // Lists or tables nested too deep: the text is refused with this.
    std::string error;
    bool readAgain = false;

private:
    static constexpr int kLevels = 4;

    bool inBody() const { return !isArray[0] && isArray[1] && name[1] == "body"; }
    bool inBlock() const { return inBody() && !isArray[2]; }
    bool inRuns() const { return inBlock() && isArray[3] && name[3] == "runs"; }
    bool inRows() const { return inBlock() && isArray[3] && name[3] == "rows"; }
    bool stopped() const { return readAgain || !error.empty(); }

    void takeRow(const json& value)
    {
        RtTableRow row;
        std::string rowError;
        bool fatal = false;
        if (!ReadTableRow(value, 0, tableColumns, row, rowError, fatal)) {
            readAgain = true;
            return;
        }
        table.rows.push_back(std::move(row));
    }

    void takeBlock(json& value)
    {
        if (!table.rows.empty()) {
            const json* type = JsonMember(value, "type");
            if (runsTaken > 0 || type == nullptr || *type != "table" ||
                !ReadTableAroundRows(value, tableColumns, table)) {
                readAgain = true;
                return;
            }
            reader.block(std::move(table));
            table = RtBlock();
            return;
        }
        std::vector<RtBlock> read;
        {
            // The block's tree goes before the reader makes paragraphs of the block (a table's tree is
            // many times its text).
            json one = json::array();
            one.push_back(std::move(value));
            if (!ReadBlocks(one, read, 0, error)) {
                return;
            }
        }
        if (runsTaken > 0 && read.front().type != RtBlock::kParagraph && read.front().type != RtBlock::kHeading) {
            readAgain = true;
            return;
        }
        reader.block(std::move(read.front()));
    }

    bool isArray[kLevels] = {};
    std::string name[kLevels];
    std::string lastKey[kLevels];
    int bodies = 0;
    int runsMembers = 0;
    std::size_t runsTaken = 0;
    int rowsMembers = 0;
    // The table whose rows came so far, with the cells of its first row.
    RtBlock table;
    std::size_t tableColumns = 0;
};

} // namespace

bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error, KbdBodyReader& reader,
                      const KbdTopLevelAdjust& adjust)
{
    if (text.size() > kMaxKbdDocumentBytes) {
        error = "Dokument größer als 16 MiB";
        return false;
    }
    BodyStream stream(reader);
    json value;
    if (!ParseJsonText(text, value, error, [&stream](int depth, json::parse_event_t event, json& parsed) {
            return stream.take(depth, event, parsed);
        })) {
        return false;
    }
    if (stream.readAgain) {
        reader.restart();
        KbdDocument whole;
        if (!ParseKbdDocument(text, whole, error, adjust)) {
            return false;
        }
        for (RtBlock& block : whole.body.blocks) {
            reader.block(std::move(block));
        }
        whole.body.blocks.clear();
        doc = std::move(whole);
        return true;
    }
    if (adjust) {
        adjust(value);
    }
    KbdDocument read;
    if (!ReadDocument(value, read, error)) {
        return false;
    }
    if (!stream.error.empty()) {
        error = stream.error;
        return false;
    }
    doc = std::move(read);
    return true;
}

bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error, KbdBodyReader& reader)
{
    return ParseKbdDocument(text, doc, error, reader, nullptr);
}

bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error, const KbdTopLevelAdjust& adjust)
{
    if (text.size() > kMaxKbdDocumentBytes) {
        error = "Dokument größer als 16 MiB";
        return false;
    }
    json value;
    if (!ParseJsonText(text, value, error)) {
        return false;
    }
    if (adjust) {
        adjust(value);
    }
    KbdDocument read;
    if (!ReadDocument(value, read, error)) {
        return false;
    }
    doc = std::move(read);
    return true;
}

bool ParseKbdDocument(const std::string& text, KbdDocument& doc, std::string& error)
{
    return ParseKbdDocument(text, doc, error, KbdTopLevelAdjust());
}

std::string WriteKbdDocument(const KbdDocument& doc)
{
    json out = doc.body.extra.is_object() ? doc.body.extra : json::object();
    out["format"] = "KBD";
    out["version"] = doc.version;
    out["title"] = doc.title;
    out.erase("tags");
    out.erase("categories");
    if (!doc.tags.empty()) {
        out["tags"] = doc.tags;
    }
    out.erase("fields");
    if (!doc.fields.empty()) {
        json fields = json::object();
        for (const KbdField& field : doc.fields) {
            json object = field.extra.is_object() ? field.extra : json::object();
            object["type"] = field.type;
            object["values"] = field.values;
            fields[field.name] = std::move(object);
        }
        out["fields"] = std::move(fields);
    }
    out["body"] = BlocksToJson(doc.body.blocks);
    return CompactJson(out);
}

KbdField* KbdDocument::findField(const std::string& name)
{
    const std::string wanted = AsciiLower(name);
    for (KbdField& field : fields) {
        if (AsciiLower(field.name) == wanted) {
            return &field;
        }
    }
    return nullptr;
}

const KbdField* KbdDocument::findField(const std::string& name) const
{
    return const_cast<KbdDocument*>(this)->findField(name);
}

void KbdDocument::setField(const std::string& name, const std::string& type, const std::vector<json>& values)
{
    if (KbdField* field = findField(name)) {
        field->name = name;
        field->type = type;
        field->values = values;
        return;
    }
    const auto place =
        std::lower_bound(fields.begin(), fields.end(), name,
                         [](const KbdField& field, const std::string& wanted) { return field.name < wanted; });
    fields.insert(place, KbdField{name, type, values, json()});
}

bool KbdDocument::isDesign() const
{
    return findField("$Design") != nullptr;
}
