// Small value types that storage hands to the rest of the program: the summary of a file read
// without opening it fully, the verdict on a record's signature, a usable encryption key, a
// replication partner row and the counters of an import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/SecretString.h"

// Summary of a ".kb" file, read without migrating or keeping it open.
struct KbFileInfo
{
    std::string path;
    // The metadata row only; name records are not consulted.
    std::string name;
    std::string databaseUuid;
    std::string replicaUuid;
    // user_version of the file.
    int schema = 0;
    bool netReplication = false;
    // The file does not start with the plain SQLite header.
    bool encrypted = false;
};

// The outcome of checking one stored record's signature.
struct KbSignatureInfo
{
    // 0 signed and valid, 1 unsigned, 2 invalid, 3 record not found.
    int status = 3;
    std::string signerId;
    std::string signerName;
    std::string fingerprint;
    bool hasPassword = false;
    bool blockedHere = false;
};

// One identity's current encryption key, offered when a document is encrypted.
struct KbEncryptionKey
{
    std::string identityUuid;
    // The 'ekey' record that published the key.
    std::string recordUuid;
    // 32 raw X25519 bytes.
    std::string publicKey;
    // From the identity's latest profile; empty when it has none.
    std::string name;
};

// One row of replication_partners: how far this file has pulled the log of another replica.
struct ReplicationPartner
{
    std::string replicaId;
    // File path, or the network address of a partner reached over the network.
    std::string path;
    std::string name;
    std::int64_t cursorSeq = 0;
    // kind + ":" + record UUID of the log entry at cursorSeq.
    std::string cursorRecord;
    std::string lastRun;
    std::string lastResult;
    std::string lastError;
};

// Counters of applying pulled records; accumulated over the batches of a pull.
struct KbImportStats
{
    std::int64_t received = 0;
    std::int64_t rejected = 0;
    std::int64_t discarded = 0;
    // kind + " " + record UUID + ": " + reason, one per rejected record.
    std::vector<std::string> rejections;
};

// Where the plain content of one file of a decoded encrypted document is found: the id of its
// sealed copy, the document's content key and the associated data it was sealed with.
struct EncryptedBlobEntry
{
    std::string sealedId;
    SecretString contentKey;
    std::string aad;
};
