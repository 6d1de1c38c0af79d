// The client's runs against a host. Each shared database is opened on both sides, the client pulls the
// host's records, then asks the host to pull its own over the same connection and answers the host's
// requests until the host reports what it took. Each run leaves a partner row naming the host.
#include "replication/HostReplication.h"

#include <filesystem>
#include <memory>

#include "core/BlockedIdentities.h"
#include "core/Paths.h"
#include "replication/NetRequests.h"
#include "replication/NetSource.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

namespace {

bool FlagMember(const json& message, const char* name)
{
    // The message comes from the other side, so the type is checked first: get<bool> throws on any
    // other type. A missing member or one of another type reads as false.
    const json* value = JsonMember(message, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// After the client's pull: asks the host to pull and answers its requests until "pulled".
bool LetHostPull(NetChannel& channel, KnowledgeBase& database, json& pulled, std::string& error)
{
    // From here the roles are swapped: the host sends the requests and this side answers them on
    // the same channel.
    if (!channel.send(json{{"op", "pull_me"}, {"replica", database.replicaUuid()}, {"name", database.name()}},
                      std::string(), error)) {
        return false;
    }
    for (;;) {
        json message;
        std::string payload;
        if (!channel.receive(message, payload, error)) {
            return false;
        }
        const std::string op = MessageText(message, "op");
        if (op == "pulled") {
            // Handed to the caller before the flag is read, so the host's counts and rejections
            // are available for a failed pull too.
            pulled = std::move(message);
            if (FlagMember(pulled, "ok")) {
                return true;
            }
            // Texts from the host pass through SanitizeHostText before they go into a result.
            error = SanitizeHostText(MessageText(pulled, "error", "Gegenstelle: Fehler"));
            return false;
        }
        if (op == "error") {
            error = SanitizeHostText(MessageText(message, "message", "Fehler der Gegenstelle"));
            return false;
        }
        // Any other message is taken as a request about this database. One that cannot be answered
        // ends the exchange.
        if (!AnswerReplicationRequest(channel, &database, message, payload, error)) {
            return false;
        }
    }
}

void ReplicateDatabase(NetChannel& channel, const Identity& identity, const KbFileInfo& file,
                       const NetCatalogEntry& entry, const NetHostResult& host, const NetClientOptions& options,
                       ReplicationResult& result)
{
    json opened;
    std::string binary;
    // The host is asked first, so the local file is not even opened when the host refuses the
    // database. The returns up to the pull write no partner row; only the result tells of them.
    if (!channel.request(json{{"op", "open"}, {"database", file.databaseUuid}}, std::string(), opened, binary,
                         result.error)) {
        result.error = SanitizeHostText(result.error);
        return;
    }
    std::string error;
    std::unique_ptr<KnowledgeBase> database = KnowledgeBase::open(file.path, identity, error);
    if (!database || !database->isWritable() || !database->publishProfile(error)) {
        // A file that opened but is not writable leaves no error text, hence the fixed one.
        result.error = error.empty() ? "nur lesbar" : error;
        return;
    }
    const std::string hostReplica = MessageText(opened, "replica");
    if (hostReplica == database->replicaUuid()) {
        // A host that pulled from this file knows its replica UUID and can name it back: only a host
        // never told it holds a copy, else every run would renew it and every partner keep one more row.
        if (database->replicaIdToldTo(host.peer.identityId)) {
            result.error = "Gegenstelle nennt die Replik-Id dieser Datei, die sie von hier kennt; "
                           "keine Kopie, keine neue Replik-Id";
            return;
        }
        if (!database->renewReplicaId(result.error)) {
            return;
        }
        result.copyDetected = true;
    }
    // The host's name for the database, or the catalogue's if it gives none, followed by the peer:
    // "Plan (Büro)".
    const std::string displayName =
        SanitizePeerText(MessageText(opened, "name", entry.name)) + " (" + host.peer.name + ")";
    NetSource source(&channel, file.databaseUuid, hostReplica, host.hostAddress, displayName);
    KbImportStats stats;
    bool fullPass = false;
    // Stays an empty object when the host never reports, so the reads of its members further down
    // find nothing instead of failing.
    json pulled = json::object();
    result.ok = Replicator::pull(*database, source, options.replication, stats, fullPass, result.error);
    if (result.ok && !source.isOutOfStep()) {
        // The note that this host has been told the replica UUID is stored before LetHostPull
        // sends it. In the other order, an interruption in between would leave the host knowing an
        // id with no note of it here, and the next run could take the host for a copy and renew
        // the id. The host is asked only after a successful pull here.
        result.ok = database->noteReplicaIdTold(host.peer.identityId, result.error) &&
                    LetHostPull(channel, *database, pulled, result.error);
    } else if (source.isOutOfStep()) {
        // A source out of step fails the run even if the pull itself reported success, and the
        // host is not asked to pull.
        result.ok = false;
    }
    if (result.ok) {
        result.error.clear();
    } else {
        // The host's answers to the pull's requests end up in the error text.
        result.error = SanitizeHostText(result.error);
    }
    result.fullPass = fullPass || FlagMember(pulled, "full");
    result.received = stats.received;
    // The host's own count of records it received is this side's sent count.
    result.sent = MessageInteger(pulled, "received");
    result.rejected = stats.rejected + MessageInteger(pulled, "rejected");
    result.discarded = stats.discarded + MessageInteger(pulled, "discarded");
    result.rejections = stats.rejections;
    if (const json* texts = JsonMember(pulled, "rejections"); texts != nullptr && texts->is_array()) {
        for (const json& text : *texts) {
            // Elements that are not strings are skipped, since reading them as text would throw.
            if (text.is_string()) {
                result.rejections.push_back(SanitizeHostText(text.get<std::string>()));
            }
        }
    }
    result.conflicts = database->conflictCount();
    // Reached by failed pulls as well, so the row shows the last error and not only successes.
    RecordNetPartnerResult(*database, hostReplica, host.hostAddress, displayName, result);
}

} // namespace

NetHostCatalog FetchHostCatalog(const Identity& identity, const std::string& folder, const std::string& address,
                                const NetClientOptions& options)
{
    NetHostCatalog out;
    out.address = address;
    NetLink link;
    if (!ConnectAwaitingGrant(identity, address, options, link, out.peer, out.hostAddress, out.entries, out.error,
                              out.notGranted, out.denied)) {
        return out;
    }
    std::string ignored;
    // The catalogue is already in hand, so the connection is closed politely at once and a failed
    // farewell changes nothing.
    link.channel->send(json{{"op", "bye"}}, std::string(), ignored);
    const KbDirectory directory = KbDirectory::scan(folder);
    for (NetCatalogEntry& entry : out.entries) {
        // All files found in the folder are searched, not only those offered for replication. If
        // several share the UUID, the last one gives the path.
        for (const KbFileInfo& file : directory.files) {
            if (file.databaseUuid == entry.database) {
                entry.localPath = file.path;
            }
        }
    }
    out.ok = true;
    return out;
}

NetHostResult ReplicateWithHost(const Identity& identity, const std::string& folder, const std::string& address,
                                const NetClientOptions& options)
{
    NetHostResult out;
    out.address = address;
    NetLink link;
    std::vector<NetCatalogEntry> catalog;
    if (!ConnectAwaitingGrant(identity, address, options, link, out.peer, out.hostAddress, catalog, out.error,
                              out.notGranted, out.denied, &out.unreachable)) {
        // Set only if the peer gave an identity, a particular one was expected, the two differ and
        // the peer's is not blocked. Without an expected identity it stays false.
        out.otherIdentity = !out.peer.identityId.empty() && !options.expectedIdentity.empty() &&
                            out.peer.identityId != options.expectedIdentity &&
                            !BlockedIdentities::contains(out.peer.identityId);
        return out;
    }
    const KbDirectory directory = KbDirectory::scan(folder);
    // Returns a pointer into the catalogue, which therefore must not change while entries are in
    // use. For a repeated id the last entry counts.
    const auto findEntry = [&catalog](const std::string& databaseId) {
        const NetCatalogEntry* match = nullptr;
        for (const NetCatalogEntry& entry : catalog) {
            if (entry.database == databaseId) {
                match = &entry;
            }
        }
        return match;
    };
    // Both lists leave the database filter aside. Because they compare with the offered files, a
    // database that lies in the folder but is not offered is listed as only there.
    for (const KbFileInfo& file : directory.offered) {
        if (findEntry(file.databaseUuid) == nullptr) {
            out.onlyHere.push_back(file.name);
        }
    }
    for (const NetCatalogEntry& entry : catalog) {
        const bool offeredHere =
            std::any_of(directory.offered.begin(), directory.offered.end(),
                        [&](const KbFileInfo& file) { return file.databaseUuid == entry.database; });
        if (!offeredHere) {
            out.onlyThere.push_back(entry.name);
        }
    }
    NetChannel& channel = *link.channel;
    for (const KbFileInfo& file : directory.offered) {
        const NetCatalogEntry* entry = findEntry(file.databaseUuid);
        // An empty filter lets every shared database through; otherwise just the one with that
        // UUID is replicated.
        if (entry == nullptr || (!options.databaseFilter.empty() && options.databaseFilter != file.databaseUuid)) {
            continue;
        }
        ReplicationResult result;
        result.partnerId = out.hostAddress;
        result.partnerName = file.name;
        // Asked before each database. Cancelling adds a failed result, which makes the whole run
        // count as failed below, and still leads to the farewell.
        if (options.replication.cancelled && options.replication.cancelled()) {
            result.error = "abgebrochen";
            out.results.push_back(result);
            break;
        }
        ReplicateDatabase(channel, identity, file, *entry, out, options, result);
        out.results.push_back(result);
        // Nothing more can be exchanged on a broken channel, so the remaining databases get no
        // result at all.
        if (channel.isBroken()) {
            break;
        }
    }
    if (!channel.isBroken()) {
        std::string ignored;
        channel.send(json{{"op", "bye"}}, std::string(), ignored);
    }
    // Having no database in common counts as success. Otherwise a single failed run is enough to
    // clear the flag, and the first failure supplies the error text while later ones stay in their
    // own results.
    out.ok = true;
    for (const ReplicationResult& result : out.results) {
        if (!result.ok) {
            out.ok = false;
            if (out.error.empty()) {
                out.error = result.partnerName + ": " + result.error;
            }
        }
    }
    return out;
}

std::string DescribeHostResult(const NetHostResult& result)
{
    std::string head = result.address;
    if (!result.peer.name.empty()) {
        head += " (" + result.peer.name + ")";
    }
    head += ": ";
    // The overall error is shown only if no database was run; after that the error stands in the
    // line of the run it belongs to.
    if (!result.error.empty() && result.results.empty()) {
        return head + result.error;
    }
    std::vector<std::string> parts;
    for (const ReplicationResult& one : result.results) {
        parts.push_back(DescribeReplicationResult(one));
    }
    if (parts.empty()) {
        parts.push_back("keine gemeinsame Datenbank");
    }
    const auto joined = [](const std::vector<std::string>& items, const char* separator) {
        std::string text;
        for (const std::string& item : items) {
            text += (text.empty() ? "" : separator) + item;
        }
        return text;
    };
    if (!result.onlyThere.empty()) {
        parts.push_back("nur dort: " + joined(result.onlyThere, ", "));
    }
    if (!result.onlyHere.empty()) {
        parts.push_back("nur hier: " + joined(result.onlyHere, ", "));
    }
    // Gives, for example, "host (Büro): Plan: 3 empfangen, 5 gesendet; nur dort: Archiv".
    return head + joined(parts, "; ");
}

bool CreateEmptyReplica(const Identity& identity, const std::string& folder, const NetCatalogEntry& entry,
                        std::string& path, std::string& error)
{
    if (entry.database.empty()) {
        error = "Keine Datenbank-Id";
        return false;
    }
    // Looks at every file in the folder, offered or not, so that no second replica of the same
    // database is created beside an existing one.
    for (const KbFileInfo& file : KbDirectory::scan(folder).files) {
        if (file.databaseUuid == entry.database) {
            error = "Gibt es hier schon: " + file.path;
            return false;
        }
    }
    CreateDirectories(folder);
    // The caller's path is set before the file is created, so it is filled even when creation
    // fails; only the return value tells whether the replica is there.
    path = NewDatabasePath(folder, entry.name);
    // The host's database UUID is passed on because runs match the two sides by it. Under an id of
    // its own, the new file would never be paired with the host's database.
    std::unique_ptr<KnowledgeBase> database = KnowledgeBase::create(path, entry.name, identity, error, entry.database);
    return database && database->setNetReplication(true, error);
}
