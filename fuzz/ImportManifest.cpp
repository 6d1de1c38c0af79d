// Drives the import manifest reader with arbitrary bytes: every check the import makes before it writes
// anything, and the entry-by-entry reading of "documents". Whatever the reader hands over one entry at a
// time must be exactly what a whole-document parse finds in the same text.
#include "import/ImportManifestReader.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

void ReadLikeTheImport(const nlohmann::json& manifest)
{
    CheckManifestFormat(manifest);
    if (manifest.contains("name")) {
        (void)ManifestString(manifest, "name", "Manifest");
    }
    std::size_t number = 0;
    for (const nlohmann::json& entry : ManifestOptionalArray(manifest, "blobs", "Manifest")) {
        const std::string where = ManifestPlace("BLOB", ++number);
        (void)ManifestString(entry, "id", where);
        (void)ManifestString(entry, "path", where);
    }
    number = 0;
    for (const nlohmann::json& folderPath : ManifestOptionalArray(manifest, "folders", "Manifest")) {
        (void)ManifestFolderPath(folderPath, ManifestPlace("Ordner", ++number));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int documentsKeys = 0;
    nlohmann::json skeleton;
    try {
        skeleton = ParseManifestSkeleton(text, documentsKeys);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        ReadLikeTheImport(skeleton);
    } catch (const std::exception&) {
        // refused with a message, as it should be
    }

    std::vector<nlohmann::json> handedOver;
    try {
        ForEachManifestDocument(text, documentsKeys, [&](const nlohmann::json& entry, int number) {
            if (number != static_cast<int>(handedOver.size()) + 1) {
                std::abort();
            }
            handedOver.push_back(entry);
            try {
                (void)ReadManifestDocument(entry, number, "0a000000-0000-4000-8000-000000000001");
            } catch (const std::exception&) {
            }
        });
    } catch (const std::exception&) {
        std::abort(); // the text parsed once; the second pass must not fail
    }

    const nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);
    if (whole.is_discarded()) {
        std::abort();
    }
    const auto documents = whole.is_object() ? whole.find("documents") : whole.end();
    if (whole.is_object() && documents != whole.end() && documents->is_array()) {
        if (*documents != nlohmann::json(handedOver)) {
            std::abort();
        }
    } else if (!handedOver.empty()) {
        std::abort();
    }
    return 0;
}
