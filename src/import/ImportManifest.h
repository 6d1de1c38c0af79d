// The import of a JSON manifest ("Tovix-Import", version 1) into a new knowledge base: files become
// blobs, folder paths become folders, and KBD documents become documents under their own UUIDs and
// creation times, all signed by the given ID. The import only ever creates a new file; when anything
// fails, the half-built database is deleted again and no other file has been touched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Identity;
class KnowledgeBase;

struct ImportResult
{
    std::string databaseUuid;
    int documents = 0;
    int blobs = 0;
    std::int64_t blobBytes = 0;
    int folders = 0;
};

// Builds the database at `databasePath` from the manifest. `progress` (may be empty) hears every 200th
// blob ("N Bilder und Anhänge") and every 100th document ("N Dokumente"). False with the German reason
// when the database exists already, the ID is locked, or the manifest, a file or a document is refused;
// then nothing is left at `databasePath` that was not there before.
bool ImportManifest(const std::string& manifestPath, const std::string& databasePath, const Identity& identity,
                    ImportResult& result, std::string& error, const std::function<void(const std::string&)>& progress);

// The whole file as bytes; throws "Manifest nicht lesbar: " + path when it cannot be opened or read.
std::string ReadManifest(const std::string& path);
