// The two passes over a manifest and the checks of its members. Both passes read the JSON library's
// parser events themselves: document entries are dropped (or handed over) as soon as they are complete,
// so neither pass holds more than the manifest's small members and one entry besides the text itself.
#include "import/ImportManifestReader.h"

#include "model/Json.h"

#include <stdexcept>

namespace {

const char* const kFormatMessage = "Kein Import-Manifest (format \"Tovix-Import\", version 1)";

// The library's message without its "[json.exception.kind.nnn] " prefix, which means nothing to a user.
std::string LibraryText(const nlohmann::json::exception& failure)
{
    const std::string text = failure.what();
    const std::size_t end = text.find("] ");
    return text.rfind("[json.exception.", 0) == 0 && end != std::string::npos ? text.substr(end + 2) : text;
}

// Builds the manifest from the parser's events like the library's own reader, except for the entries of
// a top-level "documents" array: each is built on its own, handed to `entryDone` when it is complete
// (only for the occurrence `wanted` of the key, counted from 1) and then dropped. The library's reader
// with a filter callback would do the same, but it searches the whole parent array after every object,
// which makes long arrays quadratic.
class ManifestSax final : public nlohmann::json_sax<nlohmann::json>
{
public:
    using EntryDone = std::function<void(const nlohmann::json& entry, int number)>;

    ManifestSax(nlohmann::json& manifest, int wanted, EntryDone entryDone)
        : root(manifest), wantedOccurrence(wanted), onEntry(std::move(entryDone))
    {
    }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(nlohmann::json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return add(nlohmann::json::object()); }
    bool start_array(std::size_t) override { return add(nlohmann::json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        pendingKey = name;
        if (stack.size() == 1 && name == "documents") {
            ++documentsOccurrences;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override
    {
        throw std::runtime_error(std::string("kein gültiges JSON: ") + failure.what());
    }

    int occurrences() const { return documentsOccurrences; }

private:
    bool add(nlohmann::json value)
    {
        const bool opens = value.is_structured();
        if (opens && stack.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            throw std::runtime_error("kein gültiges JSON: tiefer als " + std::to_string(kMaxJsonDepth) +
                                     " Ebenen verschachtelt");
        }
        nlohmann::json* placed = nullptr;
        if (stack.empty()) {
            root = std::move(value);
            placed = &root;
        } else if (stack.back() == documents) {
            entry = std::move(value);
            placed = &entry;
        } else if (stack.back()->is_object()) {
            // A repeated member name replaces the earlier value, as in the library's reader.
            nlohmann::json& member = (*stack.back())[pendingKey];
            member = std::move(value);
            placed = &member;
        } else {
            stack.back()->push_back(std::move(value));
            placed = &stack.back()->back();
        }
        if (opens) {
            if (stack.size() == 1 && stack.back()->is_object() && pendingKey == "documents" && placed->is_array()) {
                documents = placed;
                handOver = wantedOccurrence == documentsOccurrences;
                entryNumber = 0;
            }
            stack.push_back(placed);
        } else if (placed == &entry) {
            finishEntry();
        }
        return true;
    }

    bool close()
    {
        const nlohmann::json* closed = stack.back();
        stack.pop_back();
        if (closed == documents) {
            documents = nullptr;
        } else if (closed == &entry) {
            finishEntry();
        }
        return true;
    }

    void finishEntry()
    {
        ++entryNumber;
        if (handOver && onEntry) {
            onEntry(entry, entryNumber);
        }
        entry = nullptr;
    }

    nlohmann::json& root;
    int wantedOccurrence = 0;
    EntryDone onEntry;
    std::vector<nlohmann::json*> stack;
    std::string pendingKey;
    int documentsOccurrences = 0;
    // The "documents" array being read, whose entries go to `entry` instead.
    nlohmann::json* documents = nullptr;
    bool handOver = false;
    nlohmann::json entry;
    int entryNumber = 0;
};

} // namespace

nlohmann::json ParseManifestSkeleton(const std::string& text, int& documentsKeys)
{
    nlohmann::json manifest;
    ManifestSax reader(manifest, 0, nullptr);
    nlohmann::json::sax_parse(text, &reader);
    documentsKeys = reader.occurrences();
    return manifest;
}

void ForEachManifestDocument(const std::string& text, int documentsKey,
                             const std::function<void(const nlohmann::json& entry, int number)>& each)
{
    nlohmann::json manifest;
    ManifestSax reader(manifest, documentsKey, each);
    nlohmann::json::sax_parse(text, &reader);
}

void CheckManifestFormat(const nlohmann::json& manifest)
{
    if (!manifest.is_object()) {
        throw std::runtime_error(std::string("Manifest: cannot use value() with ") + manifest.type_name());
    }
    const auto format = manifest.find("format");
    const auto version = manifest.find("version");
    const bool formatFits = format != manifest.end() && format->is_string() && *format == "Tovix-Import";
    const bool versionFits = version != manifest.end() && version->is_number() && version->get<double>() == 1.0;
    if (!formatFits || !versionFits) {
        throw std::runtime_error(kFormatMessage);
    }
}

const nlohmann::json& ManifestMember(const nlohmann::json& object, const char* key, const std::string& where)
{
    try {
        return object.at(key);
    } catch (const nlohmann::json::exception& failure) {
        throw std::runtime_error(where + ": " + LibraryText(failure));
    }
}

std::string ManifestString(const nlohmann::json& object, const char* key, const std::string& where)
{
    const nlohmann::json& value = ManifestMember(object, key, where);
    try {
        return value.get<std::string>();
    } catch (const nlohmann::json::exception& failure) {
        throw std::runtime_error(where + ", \"" + key + "\": " + LibraryText(failure));
    }
}

const nlohmann::json& ManifestOptionalArray(const nlohmann::json& object, const char* key, const std::string& where)
{
    static const nlohmann::json empty = nlohmann::json::array();
    const auto found = object.find(key);
    if (found == object.end()) {
        return empty;
    }
    if (!found->is_array()) {
        throw std::runtime_error(where + ", \"" + key + "\": type must be array, but is " + found->type_name());
    }
    return *found;
}

std::vector<std::string> ManifestFolderPath(const nlohmann::json& value, const std::string& where)
{
    try {
        return value.get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception& failure) {
        throw std::runtime_error(where + ", Ordnerpfad: " + LibraryText(failure));
    }
}

ManifestDocument ReadManifestDocument(const nlohmann::json& entry, int number, const std::string& databaseUuid)
{
    const std::string where = ManifestPlace("Dokument", static_cast<std::size_t>(number));
    ManifestDocument read;
    read.uuid = ManifestString(entry, "uuid", where);
    nlohmann::json kbd = ManifestMember(entry, "kbd", where);
    RewriteDocumentLinks(kbd, databaseUuid);
    std::string error;
    if (!ParseKbdDocument(CompactJson(kbd), read.document, error)) {
        throw std::runtime_error("Dokument " + read.uuid + ": " + error);
    }
    read.createdAt = ManifestString(entry, "created_at", where);
    for (const nlohmann::json& folderPath : ManifestOptionalArray(entry, "folders", where)) {
        read.folders.push_back(ManifestFolderPath(folderPath, where));
    }
    return read;
}

void RewriteDocumentLinks(nlohmann::json& value, const std::string& databaseUuid)
{
    // An explicit stack: the depth of a document is bounded, but not by this function's callers.
    std::vector<nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        nlohmann::json& current = *pending.back();
        pending.pop_back();
        if (current.is_object()) {
            const auto type = current.find("type");
            const auto database = current.find("database");
            if (type != current.end() && *type == "documentlink" && database != current.end() && *database == "") {
                *database = databaseUuid;
            }
        }
        if (current.is_structured()) {
            for (nlohmann::json& child : current) {
                pending.push_back(&child);
            }
        }
    }
}

std::string ManifestPlace(const char* what, std::size_t number)
{
    return std::string("Manifest, ") + what + " " + std::to_string(number);
}
