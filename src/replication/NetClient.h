// The client half of the session protocol up to the start of replication: dial the host's ports, run
// TLS, exchange hellos, check who answered against the ID remembered for that address, and fetch the
// catalog of offered databases. Nothing of the host is answered before that check has passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "replication/NetChannel.h"
#include "replication/NetConnection.h"
#include "replication/NetPeer.h"
#include "replication/NetServer.h"
#include "replication/NetTls.h"
#include "replication/Replicator.h"

class Identity;

struct NetClientOptions
{
    ReplicationOptions replication;
    // Tried in order when the address names no port.
    std::vector<std::uint32_t> ports = DefaultNetPorts();
    int timeoutMs = 30000;
    std::string program;
    // The ID remembered for this address ([NetPartners]); empty when the host is new.
    std::string expectedIdentity;
    // The instance of this program's own running server; empty when none runs.
    std::string instance;
    // How long a "not_granted" host is asked again; 0: once.
    int grantWaitMs = 0;
    int grantRetryMs = 2000;
    // How long a host that answers "busy" is asked again (every grantRetryMs); 0: once.
    int busyWaitMs = 0;
    // A database id to replicate alone; empty: every shared database.
    std::string databaseFilter;
};

// The connection objects of one client run; destroying them closes the connection.
struct NetLink
{
    std::unique_ptr<NetTlsContext> tlsContext;
    std::unique_ptr<NetConnection> connection;
    std::unique_ptr<NetChannel> channel;

    void release()
    {
        channel.reset();
        connection.reset();
        tlsContext.reset();
    }
};

struct NetCatalogEntry
{
    std::string database;
    std::string replica;
    std::string name;
    // A local file of the same database; filled by FetchHostCatalog.
    std::string localPath;
};

// "tovix://rest" (lower case exactly) gives the rest; true when it is not empty.
bool StripUrlScheme(const std::string& argument, std::string& address);

// One attempt: on true the link's channel has been answered hello and catalog, and the host is the
// expected one. On false `error` tells why and `code` holds the host's refusal code, if any; with
// `unreachable` given, it says whether no Tovix answered on any port ("Keine Tovix-Gegenstelle ...").
bool ConnectToHost(const Identity& identity, const std::string& address, const NetClientOptions& options, NetLink& link,
                   NetPeer& peer, std::string& hostAddress, std::vector<NetCatalogEntry>& catalog, std::string& error,
                   std::string& code, bool* unreachable = nullptr);
// Dials the address (its own port, else the options' ports in turn) and runs the TLS handshake alone,
// so that the key a host proves is known before anything is said to it or about it: nothing is sent
// after the handshake. On true `proven` holds the ID, key and fingerprint of that key and the host
// dialled; its name stays empty. Errors: those of ConnectToHost up to the handshake.
bool ProbeHostKey(const Identity& identity, const std::string& address, const NetClientOptions& options,
                  NetPeer& proven, std::string& error);
// ConnectToHost, repeated while the host answers "not_granted" and grantWaitMs allows, or "busy" and
// busyWaitMs allows; a cancel ends the waiting between attempts.
bool ConnectAwaitingGrant(const Identity& identity, const std::string& address, const NetClientOptions& options,
                          NetLink& link, NetPeer& peer, std::string& hostAddress, std::vector<NetCatalogEntry>& catalog,
                          std::string& error, bool& notGranted, bool& denied, bool* unreachable = nullptr);
