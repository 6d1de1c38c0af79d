// The asking side of replication against scripted answers: a group of records too large for one
// answer is asked for in halves and arrives in key order, a blob stream that never ends is cut off by
// its chunk cap instead of keeping the pull busy, and one that breaks off interrupts the fetch.
#include "replication/NetSource.h"

#include "NetTestSupport.h"
#include "core/ScratchFolder.h"
#include "replication/NetChannel.h"
#include "replication/NetClient.h"
#include "replication/NetRequests.h"
#include "replication/NetWireLists.h"
#include "store/KnowledgeBase.h"

namespace {

// The bytes of frames as a peer would send them.
class Script
{
public:
    Script& add(const json& message, const std::string& payload = std::string())
    {
        std::string error;
        EXPECT_TRUE(writer.send(message, payload, error)) << error;
        return *this;
    }
    std::string bytes() const { return sink.output; }

private:
    MemoryStream sink;
    NetChannel writer{&sink};
};

KbLogEntry Key(const std::string& uuid)
{
    return KbLogEntry{0, "revi", uuid};
}

std::string RecordsPayload(const std::vector<std::string>& uuids)
{
    std::vector<KbRecord> records;
    for (const std::string& uuid : uuids) {
        records.push_back(KbRecord{"revi", uuid, {}, {}});
    }
    return EncodeRecords(records);
}

// The "records" requests found in what the source sent, as the number of keys each asked for.
std::vector<std::size_t> RequestedGroups(const std::string& sent)
{
    MemoryStream stream(sent);
    NetChannel reader(&stream);
    std::vector<std::size_t> sizes;
    json message;
    std::string payload;
    std::string error;
    while (reader.receive(message, payload, error)) {
        std::vector<KbLogEntry> keys;
        EXPECT_TRUE(DecodeLogEntries(payload, keys));
        sizes.push_back(keys.size());
    }
    return sizes;
}

} // namespace

TEST(NetSource, TooLargeAnswersAreAskedForInHalves)
{
    Script script;
    script.add(json{{"op", "error"}, {"message", kAnswerTooLarge}})
        .add(json{{"op", "ok"}}, RecordsPayload({"a"}))
        .add(json{{"op", "error"}, {"message", kAnswerTooLarge}})
        .add(json{{"op", "ok"}}, RecordsPayload({"b"}))
        .add(json{{"op", "ok"}}, RecordsPayload({"c"}));
    MemoryStream stream(script.bytes());
    NetChannel channel(&stream);
    NetSource source(&channel, "db", "replica", "tovix://host:7777", "Host");
    std::vector<KbRecord> records;
    std::string error;
    ASSERT_TRUE(source.records({Key("a"), Key("b"), Key("c")}, records, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].uuid, "a");
    EXPECT_EQ(records[1].uuid, "b");
    EXPECT_EQ(records[2].uuid, "c");
    EXPECT_EQ(RequestedGroups(stream.output), (std::vector<std::size_t>{3, 1, 2, 1, 1}));
}

TEST(NetSource, ASingleRecordTooLargeFailsAndOtherErrorsAreNotRetried)
{
    for (const std::string& message : {std::string(kAnswerTooLarge), std::string("Eintrag fehlt: revi a")}) {
        SCOPED_TRACE(message);
        MemoryStream stream(Script().add(json{{"op", "error"}, {"message", message}}).bytes());
        NetChannel channel(&stream);
        NetSource source(&channel, "db", "replica", "tovix://host:7777", "Host");
        std::vector<KbRecord> records;
        std::string error;
        const std::vector<KbLogEntry> keys = message == kAnswerTooLarge ? std::vector<KbLogEntry>{Key("a")}
                                                                        : std::vector<KbLogEntry>{Key("a"), Key("b")};
        EXPECT_FALSE(source.records(keys, records, error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(RequestedGroups(stream.output).size(), 1u);
    }
}

TEST(NetSource, EndlessBlobStreamIsCutOffAtTheChunkCap)
{
    Script script;
    for (int i = 0; i <= kMaxBlobChunks; ++i) {
        script.add(json{{"op", "chunk"}}, "x");
    }
    MemoryStream stream(script.bytes());
    NetChannel channel(&stream);
    NetSource source(&channel, "db", "replica", "tovix://host:7777", "Host");
    ScratchFolder scratch;
    const std::string target = scratch.path("blob");
    std::string error;
    EXPECT_FALSE(source.fetchBlob("sha256:00", target, error));
    EXPECT_EQ(error, "BLOB in zu vielen Teilen: sha256:00");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(source.isOutOfStep());
    EXPECT_EQ(source.blobSize("sha256:00"), -1);
}

TEST(NetSource, BlobErrorAndEmptyBlob)
{
    ScratchFolder scratch;
    const std::string target = scratch.path("blob");
    MemoryStream stream(Script().add(json{{"op", "error"}}).add(json{{"op", "ok"}, {"size", 0}}).bytes());
    NetChannel channel(&stream);
    NetSource source(&channel, "db", "replica", "tovix://host:7777", "Host");
    std::string error;
    EXPECT_FALSE(source.fetchBlob("id", target, error));
    EXPECT_EQ(error, "BLOB nicht erhalten");
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_TRUE(source.fetchBlob("id", target, error)) << error;
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// A stream that ends halfway says nothing about the blob: the fetch throws, so the batch is tried again
// later instead of refusing the revisions that need the blob.
TEST(NetSource, StreamEndingInsideABlobInterruptsTheFetch)
{
    ScratchFolder scratch;
    const std::string target = scratch.path("blob");
    MemoryStream stream(Script().add(json{{"op", "chunk"}}, "halb").bytes());
    NetChannel channel(&stream);
    NetSource source(&channel, "db", "replica", "tovix://host:7777", "Host");
    std::string error;
    EXPECT_THROW(source.fetchBlob("id", target, error), KbFetchInterrupted);
    EXPECT_FALSE(std::filesystem::exists(target));
}

namespace {

// A server that answers every hello with the own-instance refusal as the wire fixes it: the message
// alone, without a code, as a server of an older build sends it.
class UncodedOwnInstanceServer : public EchoServer
{
protected:
    void serveSession(NetConnection& connection, NetPeer&) override
    {
        NetChannel channel(&connection);
        json hello;
        std::string binary;
        std::string error;
        if (channel.receive(hello, binary, error)) {
            channel.send(json{{"op", "error"}, {"message", kNetOwnInstanceMessage}}, std::string(), error);
        }
    }
};

} // namespace

TEST(NetClient, OwnInstanceRefusalWithoutCodeIsStillRecognised)
{
    const Identity serverId = NetTestIdentity("Server");
    const Identity clientId = NetTestIdentity("Klient");
    UncodedOwnInstanceServer server;
    server.startOnLoopback(serverId);

    NetClientOptions options;
    options.timeoutMs = 5000;
    options.instance = "eigene-instanz-des-klienten";
    NetLink link;
    NetPeer peer;
    std::string hostAddress;
    std::vector<NetCatalogEntry> catalog;
    std::string error;
    std::string code;
    EXPECT_FALSE(ConnectToHost(clientId, "127.0.0.1:" + std::to_string(server.port()), options, link, peer, hostAddress,
                               catalog, error, code));
    EXPECT_NE(error.find("nur die eigene Instanz"), std::string::npos) << error;
}
