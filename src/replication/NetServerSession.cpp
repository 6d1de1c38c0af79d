// The server's session with one connection: the peer's hello and its admission, then the catalog, the
// opening of an offered database, the replication requests with which the peer pulls, and "pull_me",
// with which the server pulls the peer's records over the same connection. Until the peer is admitted
// the channel takes no payload and the hello deadline of the accept stays in force.
#include <memory>

#include "core/BlockedIdentities.h"
#include "replication/FileReplication.h"
#include "replication/NetChannel.h"
#include "replication/NetConnection.h"
#include "replication/NetRequests.h"
#include "replication/NetServer.h"
#include "replication/NetSource.h"
#include "replication/Replicator.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

namespace {

constexpr int kServerProtocol = 1;

// The state of one admitted session; lives on its connection's thread only.
struct ServerSession
{
    NetServer& server;
    NetChannel& channel;
    const NetPeer& peer;
    std::string peerText;
    std::string folder;
    // The offer as last scanned. Requests to open a database are matched against this list, not
    // against the folder's present content.
    KbDirectory directory;
    // Null until an "open" succeeds, and again after one that fails; the request handlers take
    // null to mean that no database is open.
    std::unique_ptr<KnowledgeBase> database;
    std::string openPath;

    void logLine(const std::string& text) const
    {
        if (server.options().log) {
            server.options().log(text);
        }
    }

    bool answerCatalog(std::string& error)
    {
        directory = KbDirectory::scan(folder);
        json kbs = json::array();
        for (const KbFileInfo& file : directory.offered) {
            kbs.push_back(json{{"database", file.databaseUuid}, {"replica", file.replicaUuid}, {"name", file.name}});
        }
        return channel.send(json{{"op", "ok"}, {"kbs", kbs}}, std::string(), error);
    }

    bool answerOpen(const json& message, std::string& error)
    {
        // The previous database is closed first, so after a failed "open" the peer cannot go on
        // working with the old one by mistake. It also means the same database is never held open
        // twice when the peer asks for it again.
        database.reset();
        const std::string wanted = MessageText(message, "database");
        const KbFileInfo* match = nullptr;
        // The loop does not stop at the first hit: if two files carry the same database id, the
        // later one in the list is opened. The pointer stays valid because the directory is not
        // scanned again in this method.
        for (const KbFileInfo& file : directory.offered) {
            if (file.databaseUuid == wanted) {
                match = &file;
            }
        }
        if (match == nullptr) {
            // The result says whether the error could be sent, not whether the request succeeded,
            // so a peer that names an unknown database may carry on with another request.
            return channel.sendError("Datenbank wird hier nicht angeboten", error);
        }
        std::string openError;
        std::unique_ptr<KnowledgeBase> opened = KnowledgeBase::open(match->path, server.identity(), openError);
        // A database is kept only if it opened, is writable and its profile was published. One
        // that is not writable may leave openError empty, in which case the peer is told "nur
        // lesbar".
        if (opened && opened->isWritable() && opened->publishProfile(openError)) {
            database = std::move(opened);
            openPath = match->path;
            return channel.send(json{{"op", "ok"}, {"replica", database->replicaUuid()}, {"name", database->name()}},
                                std::string(), error);
        }
        return channel.sendError(openError.empty() ? "nur lesbar" : openError, error);
    }

    // False ends the session.
    bool answerPullMe(const json& message, std::string& error)
    {
        if (!database) {
            return channel.sendError("keine Datenbank geöffnet", error);
        }
        const std::string replica = MessageText(message, "replica");
        const std::string displayName = SanitizePeerText(MessageText(message, "name")) + " (" + peer.name + ")";
        const std::string location = "tovix://" + peer.address;
        // The roles turn round on the same channel: until the pull ends, this side sends the
        // requests and the peer answers them. requestLoop() is not receiving meanwhile, so the two
        // do not compete for messages.
        NetSource source(&channel, database->databaseUuid(), replica, location, displayName);

        ReplicationResult result;
        result.partnerName = displayName;
        KbImportStats stats;
        // A peer reporting this database's own replica id is not pulled from. The error still goes
        // out in the normal "pulled" answer, so the conversation stays usable.
        if (replica == database->replicaUuid()) {
            result.error = "gleiche Replik-Id";
        } else {
            ReplicationOptions options;
            options.maxRecordsPerBatch = 500;
            // The byte limit is 67108864, or 64 MiB; it applies to a batch beside the limit of 500
            // records.
            options.maxBytesPerBatch = 0x4000000;
            result.ok = Replicator::pull(*database, source, options, stats, result.fullPass, result.error);
        }
        // After a break, or when requests and answers no longer match up, a "pulled" message could
        // not be delivered or would be taken for something else. The session ends without
        // recording a partner result.
        if (channel.isBroken() || source.isOutOfStep()) {
            logLine(result.error);
            return false;
        }
        result.received = stats.received;
        result.rejected = stats.rejected;
        result.discarded = stats.discarded;
        result.rejections = stats.rejections;
        const json pulled{{"op", "pulled"},
                          {"ok", result.ok},
                          {"error", result.error},
                          {"received", result.received},
                          {"rejected", result.rejected},
                          {"discarded", result.discarded},
                          {"rejections", result.rejections},
                          {"full", result.fullPass}};
        if (!channel.send(pulled, std::string(), error)) {
            return false;
        }
        // The conflicts are counted after the peer has its answer, so they appear in the local
        // record and log line but not in the "pulled" message.
        result.conflicts = database->conflictCount();
        RecordNetPartnerResult(*database, replica, location, displayName, result);
        logLine(database->name() + " mit " + peerText + ": " + DescribeReplicationResult(result));
        // This depends on the records received, not on result.ok: a pull that fails midway may
        // already have changed the database, and the application has to hear of it.
        if (result.received > 0 && server.options().databaseChanged) {
            server.options().databaseChanged(openPath);
        }
        return true;
    }

    void requestLoop()
    {
        for (;;) {
            if (server.isStopping()) {
                return;
            }
            json message;
            std::string payload;
            std::string error;
            if (!channel.receive(message, payload, error)) {
                // An empty error or a stopping server counts as an ordinary end and leaves no log
                // line.
                if (!server.isStopping() && !error.empty()) {
                    logLine(error);
                }
                return;
            }
            const std::string op = MessageText(message, "op");
            bool goOn = true;
            if (op == "bye") {
                return;
            } else if (op == "catalog") {
                goOn = answerCatalog(error);
            } else if (op == "open") {
                goOn = answerOpen(message, error);
            } else if (op == "pull_me") {
                goOn = answerPullMe(message, error);
            } else {
                // Any operation not named above ends up here, a missing "op" included, and the
                // database pointer is null if none is open.
                goOn = AnswerReplicationRequest(channel, database.get(), message, payload, error);
            }
            if (!goOn) {
                return;
            }
        }
    }
};

} // namespace

void NetServer::serveSession(NetConnection& connection, NetPeer& peer)
{
    // The folder is asked for once and kept for the session; a changed setting takes effect with
    // the peer's next connection, although each "catalog" scans the folder anew.
    const std::string folder = serverOptions.folder ? serverOptions.folder() : std::string();
    NetChannel channel(&connection);
    // A stranger's hello carries no payload; nothing larger is read before admission.
    channel.setBinaryLimit(0);

    json hello;
    std::string payload;
    std::string error;
    if (!channel.receive(hello, payload, error) || MessageText(hello, "op") != "hello") {
        logRefusal(peer.address,
                   "Verbindung von " + peer.address + ": " + (error.empty() ? std::string("kein hello") : error));
        return;
    }
    // The eviction is looked at only now because the peer has sent its hello and is waiting for a
    // reply, which is where a refusal fits into the protocol.
    if (answerBusyWhenEvicted(connection, channel)) {
        return;
    }
    peer.name = SanitizePeerText(MessageText(hello, "name"));
    const std::string peerText = peer.name + " (" + peer.fingerprint + ") von " + peer.address;

    const json* protocol = JsonMember(hello, "protocol");
    // A protocol that is missing or not an integer becomes 0, which differs from version 1 and so
    // gets the same refusal as another version.
    const std::int64_t protocolNumber =
        protocol != nullptr && protocol->is_number_integer() ? protocol->get<std::int64_t>() : 0;
    if (protocolNumber != kServerProtocol) {
        channel.sendError("Protokoll " + std::to_string(protocolNumber) + " statt " + std::to_string(kServerProtocol) +
                              ": bitte Tovix auf beiden Rechnern auf denselben Stand bringen",
                          error);
        log("Anderes Protokoll: " + peerText);
        return;
    }
    // The instance id is drawn at every start, so an equal one means that this running server has
    // connected to itself.
    if (MessageText(hello, "instance") == instanceText) {
        channel.sendError(kNetOwnInstanceMessage, error, kNetCodeOwnInstance);
        return;
    }
    // The block list comes first and overrules both a grant and the server's own ID. For a peer
    // that is not on it, isRefused is asked only if it was not admitted, and it affects nothing
    // but which refusal is sent.
    bool denied = BlockedIdentities::contains(peer.identityId);
    bool admitted = false;
    if (!denied) {
        admitted = peer.identityId == serverIdentity.id || (serverOptions.isGranted && serverOptions.isGranted(peer));
        denied = !admitted && serverOptions.isRefused && serverOptions.isRefused(peer);
    }
    if (!admitted) {
        if (denied) {
            channel.sendError("Abgelehnt: ID " + peer.name + " (" + peer.fingerprint + ") darf hier nicht replizieren",
                              error, kNetCodeDenied);
        } else {
            channel.sendError("Nicht freigegeben: ID " + peer.name + " (" + peer.fingerprint +
                                  "); beim anbietenden Rechner freigeben",
                              error, kNetCodeNotGranted);
        }
        // Strangers may knock many times a second: one line per address and minute, the rest counted.
        logRefusal(peer.address, "Nicht freigegeben: " + peerText);
        return;
    }
    const std::unique_lock<std::timed_mutex> turn = beginAdmittedSession(connection);
    if (!turn.owns_lock()) {
        // An empty lock has three causes. An evicted peer is answered by the first call, a
        // stopping server says nothing, and only a wait that ran out leads to the message below.
        // That one needs a new deadline, because beginAdmittedSession() cleared the old one.
        if (!answerBusyWhenEvicted(connection, channel) && !isStopping()) {
            connection.setDeadline(kHelloTimeoutMs);
            channel.sendError("Tovix ist hier ausgelastet (eine andere Replikation läuft); bitte später noch "
                              "einmal versuchen",
                              error, kNetCodeBusy);
            logRefusal(peer.address, "Verbindung von " + peer.address + " abgewiesen: eine andere Replikation läuft");
        }
        return;
    }
    // The rule starts only once the turn is held, so waiting for it does not count against the
    // peer. With the default grace, a turn that moves one blob chunk of 1048576 bytes may take 15
    // + 1048576 / 4096 = 271 seconds.
    connection.setProgressRule(serverOptions.sessionGraceMs, kSessionMinBytesPerSecond);
    const json answer{{"op", "hello"},
                      {"protocol", kServerProtocol},
                      {"name", serverIdentity.name},
                      {"program", serverOptions.program},
                      {"instance", instanceText}};
    if (!channel.send(answer, std::string(), error)) {
        return;
    }
    channel.setBinaryLimit(kMaxMessageBinary);
    log("Verbunden: " + peerText);

    // The first scan lets a peer open a database without asking for the catalog. The values follow
    // the order of the fields. The session is declared after `turn`, so its database is closed
    // before the next peer gets the turn.
    ServerSession session{*this, channel, peer, peerText, folder, KbDirectory::scan(folder), nullptr, std::string()};
    session.requestLoop();
}

void SendBusyRefusal(NetChannel& channel)
{
    std::string error;
    // The send result is dropped, since the callers end the connection whether or not the peer
    // heard the refusal.
    channel.sendError("Tovix ist hier ausgelastet (zu viele offene Verbindungen); bitte später noch einmal versuchen",
                      error, kNetCodeBusy);
}

void NetServer::answerBusy(NetConnection& connection)
{
    NetChannel channel(&connection);
    channel.setBinaryLimit(0);
    json hello;
    std::string payload;
    std::string error;
    // The hello is read before refusing, so the peer gets the refusal as the reply it is waiting
    // for. A connection that sends anything else is closed without a word.
    if (channel.receive(hello, payload, error) && MessageText(hello, "op") == "hello") {
        SendBusyRefusal(channel);
    }
}
