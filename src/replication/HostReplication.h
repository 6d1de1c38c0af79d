// Replication with another computer: its catalog with the matching local files, an empty local replica
// of one of its databases, and a run that replicates every database both sides offer in both
// directions over one connection, with the one-line summary that the program shows.
#pragma once

#include <string>
#include <vector>

#include "replication/FileReplication.h"
#include "replication/NetClient.h"

struct NetHostCatalog
{
    std::string address;
    std::string hostAddress;
    bool ok = false;
    std::string error;
    bool notGranted = false;
    bool denied = false;
    NetPeer peer;
    std::vector<NetCatalogEntry> entries;
};

struct NetHostResult
{
    std::string address;
    std::string hostAddress;
    // Connected, and every database replicated without error (also with none shared).
    bool ok = false;
    std::string error;
    bool notGranted = false;
    bool denied = false;
    // No Tovix answered at the address on any port tried: the host is off or elsewhere.
    bool unreachable = false;
    // Another ID than the expected one answered, and it is not blocked here.
    bool otherIdentity = false;
    NetPeer peer;
    std::vector<ReplicationResult> results;
    std::vector<std::string> onlyHere;
    std::vector<std::string> onlyThere;
};

NetHostCatalog FetchHostCatalog(const Identity& identity, const std::string& folder, const std::string& address,
                                const NetClientOptions& options);
// Replicates the databases of `folder` with net replication on that the host offers too.
NetHostResult ReplicateWithHost(const Identity& identity, const std::string& folder, const std::string& address,
                                const NetClientOptions& options);
// "address (name): " + the per-database texts or "keine gemeinsame Datenbank", "nur dort: …", "nur hier: …".
std::string DescribeHostResult(const NetHostResult& result);
// A new empty database in `folder` with the entry's database id and name, offered for net replication.
bool CreateEmptyReplica(const Identity& identity, const std::string& folder, const NetCatalogEntry& entry,
                        std::string& path, std::string& error);
