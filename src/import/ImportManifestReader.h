// Reading an import manifest without holding it twice: the manifest is parsed once without the
// entries of "documents" (to check it before anything is created), and then again entry by entry, each
// document entry built, handed over and dropped before the next. Every refusal names where in the
// manifest it was found, followed by the JSON library's own text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/KbdDocument.h"

// The manifest with the entries of its top-level "documents" left out (that array stays, empty);
// `documentsKeys` tells how often the manifest names "documents" at the top. Throws "kein gültiges
// JSON: " + the parser's text, also for nesting deeper than the stored formats allow.
nlohmann::json ParseManifestSkeleton(const std::string& text, int& documentsKeys);

// Calls `each` with every entry of the `documentsKey`-th top-level "documents" array (counted from 1;
// the last one wins, as for any repeated key) and its number from 1, in manifest order. Only one entry
// is held at a time. Exceptions of `each` pass through.
void ForEachManifestDocument(const std::string& text, int documentsKey,
                             const std::function<void(const nlohmann::json& entry, int number)>& each);

// Throws the format message unless "format" is "Tovix-Import" and "version" is 1; a manifest that is no
// object is refused with the library's text.
void CheckManifestFormat(const nlohmann::json& manifest);

// The required member `key` of `object`; throws `where` + ": " + the library's text when it is missing or
// `object` is no object.
const nlohmann::json& ManifestMember(const nlohmann::json& object, const char* key, const std::string& where);
// The required string member `key`.
std::string ManifestString(const nlohmann::json& object, const char* key, const std::string& where);
// The optional member `key` as an array (an empty one when absent).
const nlohmann::json& ManifestOptionalArray(const nlohmann::json& object, const char* key, const std::string& where);
// A folder path: an array of names.
std::vector<std::string> ManifestFolderPath(const nlohmann::json& value, const std::string& where);

// One document entry, ready to be written.
struct ManifestDocument
{
    std::string uuid;
    KbdDocument document;
    std::string createdAt;
    std::vector<std::vector<std::string>> folders;
};

// Reads entry `number` of "documents": its "uuid", its "kbd" with the links to "this database" pointed
// at `databaseUuid` and parsed as a stored document ("Dokument " + UUID + ": " + reason), its
// "created_at" and its folder paths.
ManifestDocument ReadManifestDocument(const nlohmann::json& entry, int number, const std::string& databaseUuid);

// Sets "database" to `databaseUuid` in every object at any depth whose "type" is "documentlink" and whose
// "database" is the empty string, so a manifest can link its own documents before their database exists.
void RewriteDocumentLinks(nlohmann::json& value, const std::string& databaseUuid);

// The place names used in messages: "Manifest", "Manifest, BLOB 3", "Manifest, Ordner 2", "Manifest,
// Dokument 7".
std::string ManifestPlace(const char* what, std::size_t number);
