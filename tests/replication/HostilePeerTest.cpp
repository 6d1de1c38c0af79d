// Peers that are admitted and then lie, and strangers that only open sockets. A real server on
// 127.0.0.1 offers a folder with one knowledge base; a granted peer of its own making asks it to pull
// ("pull_me") and answers the server's requests with forged or foreign records, with a genuine record
// whose blob it withholds, with lengths and counts far beyond what arrives, with half a frame and then
// silence, or asks for far more than an answer may hold. Each time the server refuses what it got, says
// so in its log, keeps no refusal that could bar a genuine record, leaves the database as it was and
// serves the next, well-behaved client, also while strangers hold sockets open. On the client's side a
// host that answers under a pinned address with another ID is refused before it learns anything.
#include "NetTestSupport.h"
#include "ReplicationFixture.h"
#include "core/BlockedThread.h"
#include "replication/HostReplication.h"
#include "replication/NetChannel.h"
#include "replication/NetRequests.h"
#include "replication/NetWireLists.h"
#include "store/KbDirectory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr const char* kPeerAddress = "127.0.0.1";

// What a look at the database shows: its log, its documents and their heads.
struct DatabaseState
{
    std::vector<std::string> log;
    std::vector<std::string> titles;
    std::vector<std::string> heads;

    bool operator==(const DatabaseState&) const = default;
};

DatabaseState StateOf(const std::string& path, const Identity& identity)
{
    DatabaseState state;
    std::unique_ptr<KnowledgeBase> kb = OpenExisting(path, identity);
    if (!kb) {
        return state;
    }
    state.log = LogKeys(*kb);
    for (const KbDocumentInfo& info : kb->listDocuments(kKbListAll)) {
        state.titles.push_back(info.title);
        for (const std::string& head : kb->heads(info.document_uuid)) {
            state.heads.push_back(info.document_uuid + "=" + head);
        }
    }
    return state;
}

// The server under attack: grants exactly the IDs the test names, logs into `log`.
class TargetServer : public NetServer
{
public:
    ~TargetServer() override { stop(); }

    // The time-out is short by default, so that a peer that falls silent ends its session quickly.
    void start(const Identity& identity, const std::string& folder, const std::set<std::string>& grantedIds,
               int timeoutMs = 2000, const std::function<void(NetServerOptions&)>& adjust = {})
    {
        {
            const std::lock_guard<std::mutex> lock(questionsLock);
            grantQuestions = 0;
        }
        NetServerOptions options;
        options.listenAddress = kPeerAddress;
        options.ports = {0};
        options.timeoutMs = timeoutMs;
        options.answerLanSearch = false;
        options.folder = [folder] { return folder; };
        options.isGranted = [this, grantedIds](const NetPeer& peer) {
            {
                const std::lock_guard<std::mutex> lock(questionsLock);
                ++grantQuestions;
            }
            questionAsked.notify_all();
            return grantedIds.count(peer.identityId) > 0;
        };
        options.log = log.callback();
        if (adjust) {
            adjust(options);
        }
        std::string error;
        ASSERT_TRUE(NetServer::start(identity, options, error)) << error;
    }

    // Waits until the server has asked `count` times whether a peer is granted since it was made.
    bool waitForGrantQuestions(int count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(questionsLock);
        return questionAsked.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return grantQuestions >= count; });
    }

    // While held, every session waits after its handshake, before it reads the hello.
    void holdSessions(bool hold)
    {
        {
            const std::lock_guard<std::mutex> lock(questionsLock);
            isHolding = hold;
        }
        questionAsked.notify_all();
    }

    bool waitForHeldSessions(int count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(questionsLock);
        return questionAsked.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return heldSessions >= count; });
    }

    LogLines log;

protected:
    void serveSession(NetConnection& connection, NetPeer& peer) override
    {
        {
            std::unique_lock<std::mutex> lock(questionsLock);
            if (isHolding) {
                ++heldSessions;
                questionAsked.notify_all();
                questionAsked.wait(lock, [this] { return !isHolding; });
            }
        }
        NetServer::serveSession(connection, peer);
    }

private:
    std::mutex questionsLock;
    std::condition_variable questionAsked;
    int grantQuestions = 0;
    bool isHolding = false;
    int heldSessions = 0;
};

// How the hostile peer answers one request of the server's pull; false ends its answering.
using Answerer = std::function<bool(NetConnection& connection, NetChannel& channel, const json& request)>;

// A granted peer that speaks the session protocol by hand.
class HostilePeer
{
public:
    HostilePeer(const Identity& identity, std::uint32_t port, int timeoutMs = 5000)
        : tls(identity, port, timeoutMs), channel(tls.connection.get())
    {
    }

    // hello and open; false when the server did not take them.
    bool admitAndOpen(const std::string& databaseId)
    {
        json answer;
        std::string binary;
        std::string error;
        const json hello{{"op", "hello"}, {"protocol", 1}, {"name", "Feind"}, {"program", "x"}, {"instance", ""}};
        return channel.request(hello, "", answer, binary, error) && answer["op"] == "hello" &&
               channel.request(json{{"op", "open"}, {"database", databaseId}}, "", answer, binary, error);
    }

    // Asks the server to pull and answers its requests until "pulled" (returned), until the answerer
    // gives up, or until the server ends the connection (null).
    json pullMe(const std::string& replica, const Answerer& answer)
    {
        std::string error;
        if (!channel.send(json{{"op", "pull_me"}, {"replica", replica}, {"name", "Notizen"}}, "", error)) {
            return json();
        }
        for (;;) {
            json request;
            std::string payload;
            if (!channel.receive(request, payload, error)) {
                return json();
            }
            const std::string op = MessageText(request, "op");
            if (op == "pulled") {
                return request;
            }
            requests.push_back(op);
            if (!answer(*tls.connection, channel, request)) {
                return json();
            }
        }
    }

    void bye()
    {
        std::string ignored;
        channel.send(json{{"op", "bye"}}, "", ignored);
    }

    // The ops of the server's requests, in order.
    std::vector<std::string> requests;
    TlsClient tls;
    NetChannel channel;
};

// Offers `records` as its whole log and answers every request for records with `recordsAnswer`.
Answerer OfferRecords(const std::vector<KbRecord>& records,
                      std::function<bool(NetConnection&, NetChannel&)> recordsAnswer)
{
    return [records, recordsAnswer](NetConnection& connection, NetChannel& channel, const json& request) {
        std::string error;
        const std::string op = MessageText(request, "op");
        if (op == "log_at") {
            return channel.send(json{{"op", "ok"}, {"found", false}, {"seq", 0}, {"kind", ""}, {"uuid", ""}}, "",
                                error);
        }
        if (op == "log_since") {
            std::vector<KbLogEntry> entries;
            for (const KbRecord& record : records) {
                entries.push_back(KbLogEntry{static_cast<std::int64_t>(entries.size() + 1), record.kind, record.uuid});
            }
            return channel.send(json{{"op", "ok"}}, EncodeLogEntries(entries), error);
        }
        if (op == "records") {
            return recordsAnswer(connection, channel);
        }
        if (op == "blob_size") {
            return channel.send(json{{"op", "ok"}, {"size", -1}}, "", error);
        }
        return channel.sendError("nein", error);
    };
}

std::function<bool(NetConnection&, NetChannel&)> SendRecords(const std::vector<KbRecord>& records)
{
    return [records](NetConnection&, NetChannel& channel) {
        std::string error;
        return channel.send(json{{"op", "ok"}}, EncodeRecords(records), error);
    };
}

// Raw bytes instead of an answer; with `thenStop`, the peer falls silent afterwards and keeps the
// connection open.
std::function<bool(NetConnection&, NetChannel&)> SendBytes(const std::string& bytes, bool thenStop)
{
    return [bytes, thenStop](NetConnection& connection, NetChannel&) {
        std::string error;
        return connection.sendAll(bytes.data(), bytes.size(), error) && !thenStop;
    };
}

class HostilePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(serverFolder);
        std::filesystem::create_directories(goodFolder);
        std::filesystem::create_directories(hostileFolder);
        std::unique_ptr<KnowledgeBase> kb = NewKb(serverPath, serverId);
        databaseId = kb->databaseUuid();
        std::string error;
        ASSERT_TRUE(kb->setNetReplication(true, error)) << error;
        AddDocument(*kb, TextDocument("Vom Server"));
        kb.reset();
        for (const auto& [folder, identity] : {std::pair{goodFolder, &goodId}, std::pair{hostileFolder, &hostileId}}) {
            std::unique_ptr<KnowledgeBase> replica = NewKb(folder + "/notizen.kb", *identity, databaseId);
            ASSERT_TRUE(replica->setNetReplication(true, error)) << error;
        }
        server.start(serverId, serverFolder, {goodId.id, hostileId.id});
        address = std::string(kPeerAddress) + ":" + std::to_string(server.port());
        // Generous: under sanitizers on a busy machine a session can take seconds, and a timeout here
        // would say nothing about the server.
        clientOptions.timeoutMs = 20000;

        // The hostile peer once replicated honestly, so its profile is known over there: a record
        // signed with its key is refused for what it is, not for an unknown signer.
        const NetHostResult honest = ReplicateWithHost(hostileId, hostileFolder, address, clientOptions);
        ASSERT_TRUE(honest.ok) << honest.error;
        hostileKb = OpenExisting(hostileFolder + "/notizen.kb", hostileId);
    }

    // A revision of a new document of the hostile peer's replica, as it would honestly send it.
    KbRecord FreshRevision(KnowledgeBase& kb, const std::string& title)
    {
        const std::string document = AddDocument(kb, TextDocument(title, "Echter Inhalt"));
        KbRecord record;
        std::string error;
        EXPECT_TRUE(kb.exportRecord("rev", Head(kb, document), record, error)) << error;
        return record;
    }

    // What every case ends with: the database as it was, and a well-behaved client served in full.
    void ExpectUnchangedAndServing(const DatabaseState& before)
    {
        EXPECT_EQ(StateOf(serverPath, serverId), before);
        const NetHostResult good = ReplicateWithHost(goodId, goodFolder, address, clientOptions);
        ASSERT_TRUE(good.ok) << good.error;
        EXPECT_TRUE(server.isRunning());
        const std::vector<std::string> titles = Titles(*OpenExisting(goodFolder + "/notizen.kb", goodId));
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Vom Server"), titles.end());
        for (const std::string& title : titles) {
            EXPECT_EQ(title.find("Gefälscht"), std::string::npos) << title;
        }
    }

    ScratchFolder scratch;
    std::string serverFolder = scratch.path("server");
    std::string serverPath = serverFolder + "/notizen.kb";
    std::string goodFolder = scratch.path("gut");
    std::string hostileFolder = scratch.path("feind");
    Identity serverId = NetTestIdentity("Server");
    Identity goodId = NetTestIdentity("Freund");
    Identity hostileId = NetTestIdentity("Feind");
    std::string databaseId;
    TargetServer server;
    std::string address;
    NetClientOptions clientOptions;
    std::unique_ptr<KnowledgeBase> hostileKb;
};

} // namespace

TEST_F(HostilePeerTest, ForgedAndForeignRecordsAreRefused)
{
    const Identity& serverIdentity = serverId;
    struct Case
    {
        const char* what;
        // Turns an honest fresh revision of the hostile peer into the record it sends.
        std::function<KbRecord(KbRecord)> forge;
        std::string reason;
    };
    const Case cases[] = {
        {"content changed after signing",
         [](KbRecord record) {
             const std::string honest = "Echter Inhalt";
             std::string& body = record.fields.at("body");
             body.replace(body.find(honest), honest.size(), "Gefälscht");
             return record;
         },
         "Signatur ungültig"},
        {"signed with its own key in the server's name",
         [&serverIdentity](KbRecord record) {
             record.fields["author_id"] = serverIdentity.id;
             record.fields["author"] = serverIdentity.name;
             return record;
         },
         "Signatur ungültig"},
        {"signature of another record",
         [this](KbRecord record) {
             record.fields["signature"] = FreshRevision(*hostileKb, "Andere").fields.at("signature");
             return record;
         },
         "Signatur ungültig"},
        {"from another database",
         [this](KbRecord) {
             std::unique_ptr<KnowledgeBase> other = NewKb(scratch.path("andere.kb"), hostileId);
             return FreshRevision(*other, "Gefälscht");
         },
         "Signatur ungültig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KbRecord forged = c.forge(FreshRevision(*hostileKb, "Gefälscht"));
        const DatabaseState before = StateOf(serverPath, serverId);
        const std::string logged = ": Notizen (Feind): 0 empfangen, 0 gesendet, 1 abgelehnt";
        const std::size_t loggedBefore = server.log.count(logged);
        {
            HostilePeer peer(hostileId, server.port());
            ASSERT_TRUE(peer.admitAndOpen(databaseId));
            const json pulled = peer.pullMe(hostileKb->replicaUuid(), OfferRecords({forged}, SendRecords({forged})));
            ASSERT_EQ(pulled.value("op", ""), "pulled") << pulled.dump();
            EXPECT_TRUE(pulled.value("ok", false));
            EXPECT_EQ(pulled.value("received", -1), 0);
            EXPECT_EQ(pulled.value("rejected", -1), 1);
            EXPECT_EQ(pulled["rejections"], json::array({"rev " + forged.uuid + ": " + c.reason}));
            peer.bye();
        }
        EXPECT_TRUE(server.log.waitFor(logged, 3000, loggedBefore + 1));
        ExpectUnchangedAndServing(before);
    }
}

// The forger sends a changed copy of a record the server has not seen yet, the genuine descendant of
// that record and one of its own. The descendant is refused with the copy, for this pull only, the
// rest arrives, and the real record and its descendant still come in from their honest holder.
TEST_F(HostilePeerTest, ForgedCopyDoesNotBarTheRealRecordOrItsDescendant)
{
    KbRecord honest;
    KbRecord descendant;
    {
        std::unique_ptr<KnowledgeBase> good = OpenExisting(goodFolder + "/notizen.kb", goodId);
        honest = FreshRevision(*good, "Vom Freund");
        std::string error;
        const std::string next = SaveOn(*good, honest.uuid, TextDocument("Vom Freund, zweite Fassung"));
        ASSERT_TRUE(good->exportRecord("rev", next, descendant, error)) << error;
    }
    KbRecord forged = honest;
    std::string& body = forged.fields.at("body");
    body.replace(body.find("Echter Inhalt"), 13, "Gefälscht");
    const KbRecord own = FreshRevision(*hostileKb, "Vom Feind, echt");
    {
        HostilePeer peer(hostileId, server.port());
        ASSERT_TRUE(peer.admitAndOpen(databaseId));
        const std::vector<KbRecord> offered = {forged, descendant, own};
        const json pulled = peer.pullMe(hostileKb->replicaUuid(), OfferRecords(offered, SendRecords(offered)));
        EXPECT_TRUE(pulled.value("ok", false)) << pulled.dump();
        EXPECT_EQ(pulled.value("received", -1), 1);
        EXPECT_EQ(pulled["rejections"], json::array({"rev " + forged.uuid + ": Signatur ungültig",
                                                     "rev " + descendant.uuid + ": Vorgänger abgelehnt"}));
        peer.bye();
    }
    const NetHostResult result = ReplicateWithHost(goodId, goodFolder, address, clientOptions);
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<std::string> titles = Titles(*OpenExisting(serverPath, serverId));
    for (const char* title : {"Vom Freund, zweite Fassung", "Vom Feind, echt"}) {
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    }
}

// A relay passes on another author's genuine revision and answers the request for its image with an
// error. The pull fails with the reason and nothing of it is kept, neither the revision nor a refusal,
// so the document arrives in full from its author.
TEST_F(HostilePeerTest, RelayThatWithholdsABlobFailsThePullAndBarsNothing)
{
    ASSERT_TRUE(ReplicateWithHost(goodId, goodFolder, address, clientOptions).ok);
    KbRecord genuine;
    std::string blobId;
    {
        std::unique_ptr<KnowledgeBase> good = OpenExisting(goodFolder + "/notizen.kb", goodId);
        std::string error;
        ASSERT_TRUE(good->putBlob("PNG-Bytes", blobId, error)) << error;
        const std::string document = AddDocument(*good, ImageDocument("Vom Freund mit Bild", blobId));
        ASSERT_TRUE(good->exportRecord("rev", Head(*good, document), genuine, error)) << error;
    }
    const DatabaseState before = StateOf(serverPath, serverId);
    {
        HostilePeer peer(hostileId, server.port());
        ASSERT_TRUE(peer.admitAndOpen(databaseId));
        const json pulled = peer.pullMe(hostileKb->replicaUuid(), OfferRecords({genuine}, SendRecords({genuine})));
        ASSERT_EQ(pulled.value("op", ""), "pulled") << pulled.dump();
        EXPECT_FALSE(pulled.value("ok", true));
        EXPECT_EQ(pulled.value("error", ""), "BLOB nicht geholt: " + blobId + " (nein)");
        EXPECT_EQ(pulled.value("rejected", -1), 0);
        EXPECT_EQ(std::count(peer.requests.begin(), peer.requests.end(), "blob"), 1);
        peer.bye();
    }
    EXPECT_EQ(StateOf(serverPath, serverId), before);
    EXPECT_FALSE(OpenExisting(serverPath, serverId)->isRejected("rev", genuine.uuid));

    ExpectUnchangedAndServing(before);
    std::unique_ptr<KnowledgeBase> served = OpenExisting(serverPath, serverId);
    EXPECT_TRUE(served->hasRecord("rev", genuine.uuid));
    EXPECT_TRUE(served->hasBlob(blobId));
}

// A forged revision that names a hundred images costs the server nothing on disk: its signature is
// checked before any of them is asked for.
TEST_F(HostilePeerTest, ForgedRecordWithManyBlobsMakesTheServerFetchNothing)
{
    KbdDocument many = TextDocument("Gefälscht", "Echter Inhalt");
    for (int i = 0; i < 100; ++i) {
        std::string blobId;
        std::string error;
        ASSERT_TRUE(hostileKb->putBlob("Bild " + std::to_string(i), blobId, error)) << error;
        AddImage(many, blobId);
    }
    KbRecord forged;
    std::string error;
    ASSERT_TRUE(hostileKb->exportRecord("rev", Head(*hostileKb, AddDocument(*hostileKb, many)), forged, error))
        << error;
    forged.fields["author_id"] = serverId.id;
    const DatabaseState before = StateOf(serverPath, serverId);
    {
        HostilePeer peer(hostileId, server.port());
        ASSERT_TRUE(peer.admitAndOpen(databaseId));
        const json pulled = peer.pullMe(hostileKb->replicaUuid(), OfferRecords({forged}, SendRecords({forged})));
        EXPECT_EQ(pulled["rejections"], json::array({"rev " + forged.uuid + ": Signatur ungültig"})) << pulled.dump();
        EXPECT_EQ(std::count(peer.requests.begin(), peer.requests.end(), "blob"), 0);
        peer.bye();
    }
    ExpectUnchangedAndServing(before);
}

// One request for the same large record ten thousand times would make an answer of gigabytes; the
// server stops counting at the answer's limit and says so.
TEST_F(HostilePeerTest, OversizedRecordsRequestIsRefusedBeforeItIsBuilt)
{
    std::string words;
    for (int i = 0; i < 200000; ++i) {
        words += "Wort ";
    }
    std::string revision;
    {
        std::unique_ptr<KnowledgeBase> kb = OpenExisting(serverPath, serverId);
        revision = Head(*kb, AddDocument(*kb, TextDocument("Groß", words)));
    }
    const DatabaseState before = StateOf(serverPath, serverId);
    // The server reads records up to the answer's limit before it refuses, which under sanitizers on a
    // busy machine takes longer than the usual five seconds.
    HostilePeer peer(hostileId, server.port(), 60000);
    ASSERT_TRUE(peer.admitAndOpen(databaseId));
    const std::vector<KbLogEntry> keys(kMaxKeysPerRequest, KbLogEntry{1, "rev", revision});
    json answer;
    std::string payload;
    std::string error;
    EXPECT_FALSE(peer.channel.request(json{{"op", "records"}}, EncodeLogEntries(keys), answer, payload, error));
    EXPECT_EQ(error, kAnswerTooLarge);
    EXPECT_TRUE(peer.channel.request(json{{"op", "records"}}, EncodeLogEntries({keys.front()}), answer, payload, error))
        << error;
    peer.bye();
    ExpectUnchangedAndServing(before);
}

// Strangers who open sockets from many addresses and say nothing only push out each other: every
// newcomer takes the place of the oldest silent one (of its own address first, else of the address
// holding the most), so a granted client gets in and is served beside two hundred of them. What they
// cost the log is one line per address and minute, however often each address was turned away.
TEST_F(HostilePeerTest, IdleSocketsFromManyAddressesMakeRoomForAGrantedClient)
{
    const std::vector<std::string> addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                                             "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"};
    std::vector<NetSocket> idle;
    for (int round = 0; round < 25; ++round) {
        for (const std::string& from : addresses) {
            idle.push_back(ConnectPlain(server.port(), from));
            ASSERT_TRUE(idle.back().isOpen());
        }
    }
    ASSERT_TRUE(server.log.waitFor(" getrennt: zu viele offene Verbindungen", 5000));
    const NetHostResult served = ReplicateWithHost(goodId, goodFolder, address, clientOptions);
    ASSERT_TRUE(served.ok) << served.error;
    EXPECT_TRUE(PeerClosesWithin(idle.front().get(), 4000)) << "the oldest made room";
    for (const std::string& from : addresses) {
        SCOPED_TRACE(from);
        EXPECT_EQ(server.log.count("Verbindung von " + from + " "), 1u);
    }
    idle.clear();
    ExpectUnchangedAndServing(StateOf(serverPath, serverId));
}

// When every place is held by an admitted session waiting for its turn, nobody can be pushed out: a
// newcomer is told that the server is busy, not that no Tovix answers there.
TEST_F(HostilePeerTest, ANewcomerWhenEveryPlaceIsAdmittedHearsThatTheServerIsBusy)
{
    server.stop();
    // Long enough that the session holding the turn does not end while the places fill.
    server.start(serverId, serverFolder, {goodId.id, hostileId.id}, 30000);
    const std::set<pid_t> before = ThreadIds();
    address = std::string(kPeerAddress) + ":" + std::to_string(server.port());
    std::vector<std::unique_ptr<TlsClient>> waiting;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        waiting.push_back(std::make_unique<TlsClient>(goodId, server.port(), 20000));
        NetChannel channel(waiting.back()->connection.get());
        std::string error;
        ASSERT_TRUE(
            channel.send(json{{"op", "hello"}, {"protocol", 1}, {"name", "Freund"}, {"instance", ""}}, "", error))
            << error;
        // Admitted before the next one comes, so that none of them counts as pending.
        ASSERT_TRUE(server.waitForGrantQuestions(int(i) + 1, 10000));
    }
    // The last session leaves the pending ones only just after its grant question; a newcomer that came
    // in between would push it out and take its place instead of hearing that the server is busy. The
    // newcomer comes once every session's thread waits: for its turn, or the one holding it for its peer.
    ASSERT_TRUE(AwaitNewThreadsBlockedIn(before, kMaxConnections, kSocketOrLockWaits));
    NetLink link;
    NetPeer host;
    std::string hostAddress;
    std::vector<NetCatalogEntry> catalog;
    std::string error;
    std::string code;
    EXPECT_FALSE(ConnectToHost(goodId, address, clientOptions, link, host, hostAddress, catalog, error, code));
    EXPECT_EQ(code, kNetCodeBusy);
    EXPECT_EQ(error, "Tovix auf 127.0.0.1 ist ausgelastet; bitte später noch einmal "
                     "versuchen");
    EXPECT_TRUE(server.log.waitFor("Verbindung von 127.0.0.1 abgelehnt: ausgelastet", 1000));
    waiting.clear();
    ExpectUnchangedAndServing(StateOf(serverPath, serverId));
}

// A peer still in its handshake or hello when a newcomer from its address takes its place hears that
// the server is busy, as a newcomer refused when full does, not that no Tovix answers there: the real
// client whose hello waits says so in its own words, and a peer pushed out in the middle of its
// handshake gets the busy refusal once the handshake is done.
TEST_F(HostilePeerTest, APeerPushedOutOfItsPlaceHearsThatTheServerIsBusy)
{
    server.stop();
    // The hello deadline, not the time-out, bounds the pending peers here.
    server.start(serverId, serverFolder, {goodId.id, hostileId.id}, 30000);
    address = std::string(kPeerAddress) + ":" + std::to_string(server.port());
    // Newcomers from the address of the oldest pending connection push it out; the log names each
    // address once a minute, so the two cases come from two addresses.
    const auto pushOutTheOldest = [&](const std::string& from, std::vector<NetSocket>& newcomers) {
        for (std::size_t i = 0; i < kMaxPendingPerAddress; ++i) {
            newcomers.push_back(ConnectPlain(server.port(), from));
            ASSERT_TRUE(newcomers.back().isOpen());
        }
    };

    server.holdSessions(true);
    bool connected = true;
    std::string error;
    std::string code;
    std::thread client([&] {
        NetLink link;
        NetPeer host;
        std::string hostAddress;
        std::vector<NetCatalogEntry> catalog;
        connected = ConnectToHost(goodId, address, clientOptions, link, host, hostAddress, catalog, error, code);
    });
    ASSERT_TRUE(server.waitForHeldSessions(1, 10000));
    std::vector<NetSocket> newcomers;
    pushOutTheOldest(kPeerAddress, newcomers);
    ASSERT_TRUE(server.log.waitFor("Verbindung von 127.0.0.1 getrennt: zu viele offene Verbindungen", 5000));
    server.holdSessions(false);
    client.join();
    EXPECT_FALSE(connected);
    EXPECT_EQ(code, kNetCodeBusy);
    EXPECT_EQ(error, "Tovix auf 127.0.0.1 ist ausgelastet; bitte später noch einmal "
                     "versuchen");
    newcomers.clear();

    // Pushed out before its TLS handshake began: the server waits for the handshake and the hello
    // and then refuses with the busy code.
    NetSocket first = ConnectPlain(server.port(), "127.0.0.2");
    ASSERT_TRUE(first.isOpen());
    pushOutTheOldest("127.0.0.2", newcomers);
    ASSERT_TRUE(server.log.waitFor("Verbindung von 127.0.0.2 getrennt: zu viele offene Verbindungen", 5000));
    std::string tlsError;
    const std::unique_ptr<NetTlsContext> context = NetTlsContext::create(goodId, false, tlsError);
    ASSERT_TRUE(context) << tlsError;
    const std::unique_ptr<NetConnection> late = NetConnection::adopt(std::move(first), kPeerAddress, 10000);
    ASSERT_TRUE(late->handshake(*context, tlsError)) << tlsError;
    NetChannel channel(late.get());
    json answer;
    std::string payload;
    ASSERT_TRUE(
        channel.send(json{{"op", "hello"}, {"protocol", 1}, {"name", "Freund"}, {"instance", ""}}, "", tlsError))
        << tlsError;
    ASSERT_TRUE(channel.receive(answer, payload, tlsError)) << tlsError;
    EXPECT_EQ(MessageText(answer, "op"), "error");
    EXPECT_EQ(MessageText(answer, "code"), kNetCodeBusy);
    newcomers.clear();
    ExpectUnchangedAndServing(StateOf(serverPath, serverId));
}

TEST_F(HostilePeerTest, LyingLengthsHalfFramesAndSilenceDuringAPull)
{
    const std::string hugeCount = U32(0xFFFFFFFFu);
    struct Case
    {
        const char* what;
        // The answer to the server's first "records" request.
        std::function<bool(NetConnection&, NetChannel&)> answer;
        // In the server's log; for a broken channel it is the last line of the session.
        std::string logged;
        // The server still answers "pulled" (the channel stayed in step).
        bool pulledFollows;
    };
    const std::string frameTail = U32(0);
    const std::string okJson = "{\"op\":\"ok\"}";
    const std::string okHead = U32(static_cast<std::uint32_t>(okJson.size())) + okJson;
    const std::string recordsDecodeFails = ": Notizen (Feind): ungültige Einträge von tovix://127.0.0.1";
    const Case cases[] = {
        {"record count far beyond the payload", SendBytes(okHead + U32(4) + hugeCount, false), recordsDecodeFails,
         true},
        {"string length beyond the payload",
         SendBytes(okHead + U32(15) + U32(1) + U32(3) + "rev" + U32(0x7FFFFFFF), false), recordsDecodeFails, true},
        {"JSON part above 1 MiB", SendBytes(U32(kMaxMessageJson + 1), true),
         "Nachricht zu groß (1048577 Bytes) von 127.0.0.1", false},
        {"payload above 96 MiB", SendBytes(okHead + U32(kMaxMessageBinary + 1), true),
         "Nachricht zu groß (100663297 Bytes) von 127.0.0.1", false},
        {"half a frame, then silence", SendBytes(U32(200) + "{\"op\":\"ok\",", true),
         "Verbindung zu 127.0.0.1 unterbrochen oder Zeitüberschreitung", false},
        {"half a payload, then silence", SendBytes(okHead + U32(4000) + std::string(100, 'x'), true),
         "Verbindung zu 127.0.0.1 unterbrochen oder Zeitüberschreitung", false},
        {"a signed record, but not the one asked for",
         [this](NetConnection&, NetChannel& channel) {
             std::string error;
             return channel.send(json{{"op", "ok"}}, EncodeRecords({FreshRevision(*hostileKb, "Untergeschoben")}),
                                 error);
         },
         ": Notizen (Feind): Quelle lieferte rev ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KbRecord offered = FreshRevision(*hostileKb, "Angeboten");
        const DatabaseState before = StateOf(serverPath, serverId);
        const std::size_t loggedBefore = server.log.count(c.logged);
        {
            HostilePeer peer(hostileId, server.port());
            ASSERT_TRUE(peer.admitAndOpen(databaseId));
            const json pulled = peer.pullMe(hostileKb->replicaUuid(), OfferRecords({offered}, c.answer));
            ASSERT_FALSE(peer.requests.empty());
            EXPECT_EQ(peer.requests.back(), "records");
            if (c.pulledFollows) {
                ASSERT_EQ(pulled.value("op", ""), "pulled") << pulled.dump();
                EXPECT_FALSE(pulled.value("ok", true));
                EXPECT_EQ(pulled.value("received", -1), 0);
                peer.bye();
            }
            // A silent peer keeps its end open; the server must end the session by itself.
            EXPECT_TRUE(server.log.waitFor(c.logged, 6000, loggedBefore + 1));
        }
        ExpectUnchangedAndServing(before);
    }
}

TEST_F(HostilePeerTest, HalfAFrameAfterTheHelloThenSilence)
{
    const DatabaseState before = StateOf(serverPath, serverId);
    HostilePeer peer(hostileId, server.port());
    ASSERT_TRUE(peer.admitAndOpen(databaseId));
    const std::string half = U32(50) + "{\"op\":\"catalog\"";
    std::string error;
    ASSERT_TRUE(peer.tls.connection->sendAll(half.data(), half.size(), error)) << error;
    // Within the server's time-out of 2 s the session is over and logged, while this peer still waits.
    EXPECT_TRUE(server.log.waitFor("Verbindung zu 127.0.0.1 unterbrochen oder Zeitüberschreitung", 6000));
    char byte = 0;
    EXPECT_FALSE(peer.tls.connection->receiveExact(&byte, 1, error));
    ExpectUnchangedAndServing(before);
}

namespace {

// A host that answers under the pinned address with its own ID while claiming the pinned host's name,
// and would then ask the client for its records; it notes every op it receives.
class ImpostorServer : public NetServer
{
public:
    ~ImpostorServer() override { stop(); }

    std::vector<std::string> received() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return ops;
    }

    std::string claimedName;

protected:
    void serveSession(NetConnection& connection, NetPeer&) override
    {
        NetChannel channel(&connection);
        std::string error;
        json message;
        std::string payload;
        while (channel.receive(message, payload, error)) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ops.push_back(MessageText(message, "op"));
            }
            json answer = {{"op", "log_since"}, {"after", 0}};
            if (MessageText(message, "op") == "hello") {
                answer = {{"op", "hello"},
                          {"protocol", 1},
                          {"name", claimedName},
                          {"program", "Tovix"},
                          {"instance", instance()}};
            }
            if (!channel.send(answer, "", error)) {
                return;
            }
        }
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> ops;
};

} // namespace

TEST_F(HostilePeerTest, ImpostorUnderAPinnedAddressLearnsNothing)
{
    // The client knows the real server under this address; an impostor now listens there instead.
    server.stop();
    const Identity impostorId = NetTestIdentity(serverId.name);
    ImpostorServer impostor;
    impostor.claimedName = serverId.name;
    NetServerOptions options;
    options.listenAddress = kPeerAddress;
    options.ports = {0};
    options.answerLanSearch = false;
    std::string error;
    ASSERT_TRUE(impostor.start(impostorId, options, error)) << error;
    const std::string impostorAddress = std::string(kPeerAddress) + ":" + std::to_string(impostor.port());

    const std::string goodPath = goodFolder + "/notizen.kb";
    AddDocument(*OpenExisting(goodPath, goodId), TextDocument("Geheim"));
    const DatabaseState before = StateOf(goodPath, goodId);
    clientOptions.expectedIdentity = serverId.id;
    for (const bool catalogOnly : {false, true}) {
        SCOPED_TRACE(catalogOnly ? "catalog" : "replication");
        std::string text;
        bool otherIdentity = false;
        if (catalogOnly) {
            const NetHostCatalog catalog = FetchHostCatalog(goodId, goodFolder, impostorAddress, clientOptions);
            EXPECT_FALSE(catalog.ok);
            EXPECT_TRUE(catalog.entries.empty());
            text = catalog.error;
        } else {
            const NetHostResult result = ReplicateWithHost(goodId, goodFolder, impostorAddress, clientOptions);
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.results.empty());
            otherIdentity = result.otherIdentity;
            text = result.error;
        }
        EXPECT_EQ(otherIdentity, !catalogOnly);
        // The message names the key that answered, not the name it claimed to have.
        EXPECT_EQ(text, "Unter " + impostorAddress + " meldet sich eine andere ID: " + serverId.name + " (" +
                            Fingerprint(impostorId.publicKey) + "); abgebrochen");
    }
    impostor.stop();
    EXPECT_EQ(impostor.received(), (std::vector<std::string>{"hello", "bye", "hello", "bye"}));
    EXPECT_EQ(StateOf(goodPath, goodId), before);
    EXPECT_TRUE(OpenExisting(goodPath, goodId)->partners().empty());
}

namespace {

// How a granted peer that holds the session turn keeps it alive without getting anywhere.
struct Trickle
{
    const char* name;
    // Sent once before the trickle.
    std::string head;
    // One step of the peer's trickle; false when the server has ended the connection.
    std::function<bool(HostilePeer&)> step;
    int pauseMs;
};

} // namespace

// A granted peer that makes no progress, asking one small thing now and then or sending one byte of a
// huge payload at a time, is ended; a client that came meanwhile hears that the server is busy, waits
// and is served after it.
TEST_F(HostilePeerTest, AGrantedPeerThatTricklesLosesTheTurnAndTheNextIsServed)
{
    const Trickle trickles[] = {
        {"eine Anfrage ab und zu", "",
         [](HostilePeer& peer) {
             json answer;
             std::string binary;
             std::string error;
             return peer.channel.request(json{{"op", "catalog"}}, "", answer, binary, error);
         },
         4000},
        {"ein Byte nach dem anderen", U32(16) + "{\"op\":\"records\"}" + U32(kMaxMessageBinary),
         [](HostilePeer& peer) {
             std::string error;
             return peer.tls.connection->sendAll("x", 1, error);
         },
         500},
    };
    for (const Trickle& trickle : trickles) {
        SCOPED_TRACE(trickle.name);
        server.stop();
        // Every single wait is well within the server's time-out: only the progress rule ends the peer.
        server.start(serverId, serverFolder, {goodId.id, hostileId.id}, 10000, [](NetServerOptions& options) {
            options.sessionGraceMs = 3000;
            options.turnWaitMs = 1000;
        });
        address = std::string(kPeerAddress) + ":" + std::to_string(server.port());
        HostilePeer peer(hostileId, server.port(), 30000);
        ASSERT_TRUE(peer.admitAndOpen(databaseId));
        std::string error;
        ASSERT_TRUE(peer.tls.connection->sendAll(trickle.head.data(), trickle.head.size(), error)) << error;
        std::atomic<bool> done = false;
        std::thread trickler([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (!done.load() && std::chrono::steady_clock::now() < until && trickle.step(peer)) {
                for (int waited = 0; waited < trickle.pauseMs && !done.load(); waited += 50) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        });
        std::vector<std::string> progress;
        NetClientOptions waiting = clientOptions;
        waiting.busyWaitMs = 30000;
        waiting.replication.progress = [&progress](const std::string& text) { progress.push_back(text); };
        const NetHostResult good = ReplicateWithHost(goodId, goodFolder, address, waiting);
        done.store(true);
        trickler.join();
        EXPECT_TRUE(good.ok) << good.error;
        EXPECT_TRUE(server.log.waitFor("Verbindung zu 127.0.0.1 zu langsam", 1000)) << [&] {
            std::string all;
            for (const std::string& line : server.log.lines()) {
                all += line + "\n";
            }
            return all;
        }();
        EXPECT_NE(std::find(progress.begin(), progress.end(), "Warte: " + address + " ist ausgelastet ..."),
                  progress.end());
    }
}
