// LAN discovery: which datagrams count as a search or an answer, what an answer may carry, and a search
// and a responder on loopback that shrug off hostile datagrams.
#include "replication/LanDiscovery.h"

#include "NetTestSupport.h"
#include "replication/NetPeer.h"
#include "replication/NetSocket.h"

#include <thread>

namespace {

// Every string field has its own value, so a mixed-up field shows in the checks below. The port is
// 7778 rather than 7777, because LanHostAddress leaves 7777 out of its text.
const std::string kValidAnswer = "{\"computer\":\"pc1\",\"fingerprint\":\"ab12 cd34\",\"identity\":\"id-1\","
                                 "\"instance\":\"inst-1\",\"name\":\"Anna\",\"port\":7778,\"program\":\"Tovix 0.0.1\","
                                 "\"protocol\":1,\"tovix\":\"here\"}";

} // namespace

// The table settles accept or reject, then one full answer is checked field by field, and last the
// cleaning of text that arrives inside the JSON.
TEST(LanDiscovery, WhichAnswersAreTaken)
{
    struct Case
    {
        const char* name;
        std::string datagram;
        bool ok;
    };
    // An answer needs tovix to be the string "here" and port to be a whole number from 1 that fits
    // 16 bits: 1 passes, 0 and 65536 fail. Name may be missing, but if present it must be a
    // string.
    const Case cases[] = {
        {"complete answer", kValidAnswer, true},
        {"only tovix and port", "{\"port\":1,\"tovix\":\"here\"}", true},
        {"tovix is a number", "{\"port\":7777,\"tovix\":1}", false},
        {"a search, not an answer", "{\"port\":7777,\"tovix\":\"discover\"}", false},
        {"port is a string", "{\"port\":\"7777\",\"tovix\":\"here\"}", false},
        {"port 0", "{\"port\":0,\"tovix\":\"here\"}", false},
        {"no port", "{\"tovix\":\"here\"}", false},
        {"port 65536", "{\"port\":65536,\"tovix\":\"here\"}", false},
        {"port with a fraction", "{\"port\":7777.5,\"tovix\":\"here\"}", false},
        {"name is a number", "{\"name\":5,\"port\":7777,\"tovix\":\"here\"}", false},
        {"array", "[{\"port\":7777,\"tovix\":\"here\"}]", false},
        {"not JSON", "tovix here", false},
        {"nested too deep",
         "{\"port\":7777,\"tovix\":\"here\",\"x\":" + std::string(600, '[') + std::string(600, ']') + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each case, so nothing from an earlier answer can carry over.
        LanHost host;
        EXPECT_EQ(ParseLanAnswer(c.datagram, "10.0.0.5", host), c.ok);
    }

    LanHost host;
    ASSERT_TRUE(ParseLanAnswer(kValidAnswer, "10.0.0.5", host));
    // The address comes from the second argument, the sender of the datagram; the JSON has no say
    // in it.
    EXPECT_EQ(host.address, "10.0.0.5");
    EXPECT_EQ(host.port, 7778);
    EXPECT_EQ(host.computer, "pc1");
    EXPECT_EQ(host.name, "Anna");
    EXPECT_EQ(host.identity, "id-1");
    EXPECT_EQ(host.fingerprint, "ab12 cd34");
    EXPECT_EQ(host.instance, "inst-1");
    EXPECT_EQ(host.program, "Tovix 0.0.1");
    EXPECT_EQ(LanHostAddress(host), "10.0.0.5:7778");
    host.port = 7777;
    EXPECT_EQ(LanHostAddress(host), "10.0.0.5");

    // A name that tries to add a line of its own to --discover's output, or an item to a settings value.
    ASSERT_TRUE(ParseLanAnswer("{\"computer\":\"pc\\t1\",\"name\":\"Anna\\n10.0.0.9\\tfalsch;\",\"port\":7777,"
                               "\"tovix\":\"here\"}",
                               "10.0.0.5", host));
    // The newline, tab and semicolon are dropped, not replaced by blanks. They arrive as JSON
    // escapes and become real control characters only through parsing, so the cleaning has to work
    // on the parsed text.
    EXPECT_EQ(host.name, "Anna10.0.0.9falsch");
    EXPECT_EQ(host.computer, "pc1");
}

TEST(LanDiscovery, WhichSearchesAreAnswered)
{
    // The size matters because the responder limits its answer by the length of the search it got.
    EXPECT_EQ(LanSearchDatagram().size(), kLanSearchSize);
    EXPECT_TRUE(IsLanSearchRequest(LanSearchDatagram()));
    struct Case
    {
        const char* datagram;
        bool isSearch;
    };
    // The protocol number does not decide: 1, 99 and none at all count as a search. A short text
    // passes here too; whether it gets an answer is decided later, by its length.
    for (const Case& c : {Case{"{\"protocol\":1,\"tovix\":\"discover\"}", true}, Case{"{\"tovix\":\"discover\"}", true},
                          Case{"{\"protocol\":99,\"tovix\":\"discover\"}", true}, Case{"{\"tovix\":\"here\"}", false},
                          Case{"{\"tovix\":1}", false}, Case{"[\"discover\"]", false}, Case{"", false}}) {
        SCOPED_TRACE(c.datagram);
        EXPECT_EQ(IsLanSearchRequest(c.datagram), c.isSearch);
    }
}

TEST(LanDiscovery, SearchFindsAServerOnLoopback)
{
    const Identity id = NetTestIdentity("Anna");
    EchoServer server;
    // The last argument turns the LAN responder on; the restart further down passes false.
    server.startOnLoopback(id, 30000, true);
    const int port = static_cast<int>(server.port());

    // Datagrams that are no search do not end the responder.
    std::string error;
    NetUdpSocket noise;
    ASSERT_TRUE(noise.open(0, false, error)) << error;
    // Sent to the same port ahead of the search: JSON with a wrong type, plain text, and 2000
    // brackets that never close. If one of them stopped the responder, the search below would come
    // back empty.
    for (const std::string& junk : {std::string("{\"tovix\":5}"), std::string("nonsense"), std::string(2000, '[')}) {
        noise.sendTo("127.0.0.1", port, junk);
    }

    LanSearchOptions options;
    options.ports = {server.port()};
    // The same target twice can bring two answers from one server, which SearchLan has to merge
    // into one entry.
    options.targets = {"127.0.0.1", "127.0.0.1"};
    options.waitMs = 500;
    const std::vector<LanHost> hosts = SearchLan(options, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(hosts.size(), 1u) << "the same instance at one address is listed once";
    EXPECT_EQ(hosts[0].address, "127.0.0.1");
    EXPECT_EQ(hosts[0].port, port);
    // The host name passes through the same cleaning as other peer text, so the raw
    // LocalHostName() could differ from what is listed.
    EXPECT_EQ(hosts[0].computer, SanitizePeerText(LocalHostName()));
    EXPECT_EQ(hosts[0].name, "Anna");
    EXPECT_EQ(hosts[0].identity, id.id);
    EXPECT_EQ(hosts[0].fingerprint, Fingerprint(id.publicKey));
    EXPECT_EQ(hosts[0].instance, server.instance());
    EXPECT_EQ(hosts[0].program, "Tovix-Test");

    // With its own instance in the options, a program that both serves and searches does not list
    // itself.
    options.instance = server.instance();
    EXPECT_TRUE(SearchLan(options, error).empty()) << "the own server is skipped";
    EXPECT_EQ(error, "");

    // The port is read again after the restart. The instance filter is cleared as well, otherwise
    // an empty list could come from skipping the own server instead of from the missing responder.
    server.startOnLoopback(id, 30000, false);
    options.ports = {server.port()};
    options.instance.clear();
    EXPECT_TRUE(SearchLan(options, error).empty()) << "no responder without answerLanSearch";
    EXPECT_EQ(error, "");

    // No search goes out to this target, and that is reported as an error. Silence after a search
    // that was sent, as just above, leaves the error empty.
    options.targets = {"localhost"};
    EXPECT_TRUE(SearchLan(options, error).empty());
    EXPECT_EQ(error, "Keine Anfrage gesendet (keine Netzwerkverbindung?)");
}

// A search under a forged sender must not make the responder a loudspeaker: it sends back at most
// twice what it got, so a short datagram gets no answer. With a listen address it answers there only.
TEST(LanDiscovery, ResponderAnswersNoMoreThanItWasSentAndOnlyWhereItListens)
{
    NetServer server;
    NetServerOptions options;
    options.listenAddress = "127.0.0.2";
    // Port 0 lets the system choose a free port; server.port() tells which one, and the searches
    // go to that number.
    options.ports = {0};
    options.program = "Tovix-Test";
    std::string error;
    ASSERT_TRUE(server.start(NetTestIdentity("Anna"), options, error)) << error;
    NetUdpSocket searcher;
    ASSERT_TRUE(searcher.open(0, false, error)) << error;
    // Sends one request and waits up to 500 ms for a reply. An empty string stands for silence.
    const auto answerTo = [&](const std::string& target, const std::string& request) {
        searcher.sendTo(target, static_cast<int>(server.port()), request);
        std::string datagram;
        std::string from;
        int port = 0;
        return searcher.receiveFrom(500, datagram, from, port) ? datagram : std::string();
    };
    // The full search comes first: it proves that the responder runs, so the two silences below
    // have to come from its rules.
    const std::string answer = answerTo("127.0.0.2", LanSearchDatagram());
    LanHost host;
    EXPECT_TRUE(ParseLanAnswer(answer, "127.0.0.2", host)) << answer;
    EXPECT_LE(answer.size(), LanSearchDatagram().size() * kLanAnswerFactor);
    // This is a proper search of only 20 bytes. Twice that is 40, too little for an answer with
    // identity and fingerprint, so none is sent.
    EXPECT_EQ(answerTo("127.0.0.2", "{\"tovix\":\"discover\"}"), "");
    EXPECT_EQ(answerTo("127.0.0.1", LanSearchDatagram()), "");
}

TEST(LanDiscovery, SearchKeepsOnlyWellFormedAnswers)
{
    std::string error;
    NetUdpSocket responder;
    ASSERT_TRUE(responder.open(0, false, error)) << error;
    // Plays the server while SearchLan runs on the test's own thread. The 2000 ms limit lets the
    // thread end even if no search arrives, so join() cannot hang.
    std::thread answering([&responder] {
        std::string request;
        std::string address;
        int port = 0;
        if (!responder.receiveFrom(2000, request, address, port)) {
            return;
        }
        const std::string second = "{\"instance\":\"inst-2\",\"name\":\"Bert\",\"port\":7779,\"tovix\":\"here\"}";
        // Seven datagrams for one search, of which two hosts remain. Bad ones come before and
        // between the good ones, so a bad answer must not end the search, and the repeated
        // kValidAnswer must not be listed again.
        for (const std::string& answer :
             {std::string("{\"port\":\"7777\",\"tovix\":\"here\"}"), std::string("{\"port\":7777,\"tovix\":7}"),
              std::string("kaputt"), kValidAnswer, std::string("{\"port\":0,\"tovix\":\"here\"}"), kValidAnswer,
              second}) {
            responder.sendTo(address, port, answer);
        }
    });
    LanSearchOptions options;
    options.ports = {responder.port()};
    options.targets = {"127.0.0.1"};
    options.waitMs = 500;
    const std::vector<LanHost> hosts = SearchLan(options, error);
    // Join before the first ASSERT: a failed ASSERT leaves the function, and destroying a thread
    // that is still joinable ends the program.
    answering.join();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].instance, "inst-1");
    EXPECT_EQ(hosts[1].name, "Bert");
    // The port is the 7779 from the JSON, not the UDP port the answer was sent from.
    EXPECT_EQ(LanHostAddress(hosts[1]), "127.0.0.1:7779");
}
