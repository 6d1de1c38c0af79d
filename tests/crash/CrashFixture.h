// What the crash trials start from and how they judge what a killed process left: the IDs, template
// databases and the import manifest made once per run, copied into each trial's folder; and the checks
// on a database found after a kill (SQLite's integrity check on the file as found, then the records
// that must still be there).
#pragma once

#include "core/Identity.h"
#include "store/KbRecord.h"

#include <string>
#include <vector>

// Sizes of the templates; small enough that every killed process runs well under a second.
struct CrashSizes
{
    int fileA = 240;      // documents only in a.kb
    int fileB = 160;      // documents only in b.kb
    int hostServer = 100; // documents only on the server
    int hostClient = 60;  // documents only on the client
    int imported = 200;   // documents of the import manifest
    int saverStart = 20;  // documents in the saver's database before it starts
};

class CrashFixture
{
public:
    // Makes everything under `root` (which must exist); false with the reason.
    bool build(const std::string& root, const CrashSizes& sizes, std::string& error);

    Identity owner;  // signs a.kb, b.kb, the server's database, imports and saves
    Identity client; // the host-replication client's own ID
    std::string ownerIdFile;
    std::string clientIdFile;
    std::string fileA;
    std::string fileB;
    std::string hostServerKb;
    std::string hostClientKb;
    std::string saverKb;
    std::string manifest;
    std::vector<std::string> manifestDocuments;
    int manifestFolders = 0;
    std::vector<std::string> manifestBlobs;

    // The log of each template, the records every copy must keep whatever happens to it.
    std::vector<KbLogEntry> recordsA;
    std::vector<KbLogEntry> recordsB;
    std::vector<KbLogEntry> recordsServer;
    std::vector<KbLogEntry> recordsClient;
    std::vector<KbLogEntry> recordsSaver;
};

// "ok", or what PRAGMA integrity_check (or opening the file) reported, on one line.
std::string IntegrityOf(const std::string& path);

// Every record of the database's log; false with the reason when the file does not open as a
// knowledge base.
bool ReadRecords(const std::string& path, const Identity& identity, std::vector<KbLogEntry>& records,
                 std::string& error);

// The records of `expected` that the database at `path` lacks, as "kind:UUID"; one text with the reason
// when the file does not open.
std::vector<std::string> MissingRecords(const std::string& path, const Identity& identity,
                                        const std::vector<KbLogEntry>& expected);

// The union of two record lists, each record once.
std::vector<KbLogEntry> RecordUnion(const std::vector<KbLogEntry>& first, const std::vector<KbLogEntry>& second);

// Copies a file; false when it could not be copied.
bool CopyFileTo(const std::string& from, const std::string& to);
