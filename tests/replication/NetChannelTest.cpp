// The frames of the message channel, byte for byte, and what a hostile or broken peer can send: lengths
// above the limits, text that is no message, nesting deep enough to hurt, frames cut short. Each of
// these must break the channel with its message, never crash or allocate what the peer announces.
#include "replication/NetChannel.h"

#include "NetTestSupport.h"
#include "replication/NetWireLists.h"

namespace {

// Builds the expected bytes by hand: text length, text, payload length, payload. Lengths count
// bytes, so "ä" counts as two, and the payload length is there even when it is 0: Frame("{}") has
// 4 + 2 + 4 = 10 bytes.
std::string Frame(const std::string& text, const std::string& binary = std::string())
{
    return U32(static_cast<std::uint32_t>(text.size())) + text + U32(static_cast<std::uint32_t>(binary.size())) +
           binary;
}

} // namespace

TEST(NetChannel, SendWritesOneCompactSortedFrame)
{
    MemoryStream stream;
    NetChannel channel(&stream);
    std::string error;
    ASSERT_TRUE(channel.send(json{{"op", "x"}, {"b", 1}, {"a", "ä"}, {"B", true}}, "xy", error));
    // Keys are sorted by byte value, whatever order they were given in, so "B" (0x42) comes before
    // "a" (0x61). No blanks are written between the parts.
    EXPECT_EQ(stream.output, Frame("{\"B\":true,\"a\":\"ä\",\"b\":1,\"op\":\"x\"}", "xy"));

    stream.output.clear();
    ASSERT_TRUE(channel.sendError("kaputt", error));
    EXPECT_EQ(stream.output, Frame("{\"message\":\"kaputt\",\"op\":\"error\"}"));
    // Without a payload the frame still ends in a zero length of four bytes; a reader would
    // otherwise wait for it.
    EXPECT_EQ(stream.output.substr(stream.output.size() - 4), std::string(4, '\0'));

    // Bytes that are not UTF-8 (a peer's text echoed back) are replaced instead of ending the program.
    stream.output.clear();
    ASSERT_TRUE(channel.sendError("\xff", error));
    // The byte 0xFF cannot occur in UTF-8. It goes out as U+FFFD, the three bytes EF BF BD, and
    // the channel stays usable.
    EXPECT_EQ(stream.output, Frame("{\"message\":\"\xef\xbf\xbd\",\"op\":\"error\"}"));
    EXPECT_FALSE(channel.isBroken());
}

TEST(NetChannel, ReceiveTakesFramesUpToBothLimits)
{
    const std::string prefix = "{\"op\":\"a\",\"p\":\"";
    // The 2 stands for the closing quote and brace. With a prefix of 15 bytes, 1048559 times 'x'
    // brings the text to exactly 1048576 bytes, the largest size allowed.
    const std::string largest = prefix + std::string(kMaxMessageJson - prefix.size() - 2, 'x') + "\"}";
    ASSERT_EQ(largest.size(), kMaxMessageJson);
    const std::string small = "{\"op\":\"b\"}";
    // The second frame announces its payload without holding it in the string; the stream supplies
    // those bytes itself, as its second argument says.
    MemoryStream stream(Frame(largest, "bin") + U32(small.size()) + small + U32(kMaxMessageBinary), kMaxMessageBinary);
    NetChannel channel(&stream);
    json message;
    std::string binary;
    std::string error;
    ASSERT_TRUE(channel.receive(message, binary, error)) << error;
    EXPECT_EQ(message["op"], "a");
    EXPECT_EQ(binary, "bin");
    // The second receive must start exactly where the first stopped, and its payload replaces
    // "bin" instead of being added to it.
    ASSERT_TRUE(channel.receive(message, binary, error)) << error;
    EXPECT_EQ(message["op"], "b");
    EXPECT_EQ(binary.size(), kMaxMessageBinary);
    EXPECT_FALSE(channel.isBroken());
}

TEST(NetChannel, HostileFramesBreakTheChannel)
{
    const std::string tooLarge = "Nachricht zu groß (";
    const std::string invalid = "ungültige Nachricht von gegenstelle";
    const std::string cut = "Verbindung zu gegenstelle unterbrochen oder Zeitüberschreitung";
    // Apart from its depth this is a proper message with an op, so only the nesting can be the
    // reason for refusing it.
    std::string deep = "{\"op\":\"x\",\"a\":";
    for (int i = 0; i < 600; ++i) {
        deep += "[";
    }
    deep += std::string(600, ']') + "}";
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string error;
        // Cases that leave this out run with the full limit; one sets 0, and then a single payload
        // byte is already too much.
        std::uint32_t binaryLimit = kMaxMessageBinary;
    };
    // The oversized frames end right after the length or one byte later. They must still report
    // the size and not a cut connection, which shows that a length is checked before its bytes are
    // read. The cut frames keep to the limits but deliver less than announced: ten bytes promised,
    // two sent.
    const Case cases[] = {
        {"JSON one byte above 1 MiB", U32(kMaxMessageJson + 1) + "{", tooLarge + "1048577 Bytes) von gegenstelle"},
        {"JSON length 0xFFFFFFFF", U32(0xFFFFFFFFu), tooLarge + "4294967295 Bytes) von gegenstelle"},
        {"payload one byte above 96 MiB", U32(10) + "{\"op\":\"x\"}" + U32(kMaxMessageBinary + 1),
         tooLarge + "100663297 Bytes) von gegenstelle"},
        {"payload where none is allowed", Frame("{\"op\":\"hello\"}", "x"), tooLarge + "1 Bytes) von gegenstelle", 0},
        {"array", Frame("[1]"), invalid},
        {"string", Frame("\"op\""), invalid},
        {"object without op", Frame("{}"), invalid},
        {"op is a number", Frame("{\"op\":1}"), invalid},
        {"not JSON", Frame("{\"op\":"), invalid},
        {"empty text", Frame(""), invalid},
        {"invalid UTF-8", Frame("{\"op\":\"\xff\"}"), invalid},
        {"nested 600 deep", Frame(deep), invalid},
        {"frame cut short", U32(10) + "{}", cut},
        {"length cut short", std::string("\0\0", 2), cut},
        {"payload cut short", U32(10) + "{\"op\":\"x\"}" + U32(5) + "ab", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        // A new channel for each case, because a broken one would spoil the next.
        NetChannel channel(&stream);
        channel.setBinaryLimit(c.binaryLimit);
        json message;
        std::string binary;
        std::string error;
        EXPECT_FALSE(channel.receive(message, binary, error));
        // Position 0 makes this a test for the beginning only, so a message may go on after the
        // expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(channel.isBroken());
    }
}

TEST(NetChannel, RequestTurnsErrorAnswersIntoFailures)
{
    struct Case
    {
        const char* name;
        std::string answer;
        bool ok;
        std::string error;
    };
    // Only the op "error" makes a request fail; any other op is left for the caller to judge. If
    // the message is missing or not a string, a general text takes its place.
    const Case cases[] = {
        {"ok", Frame("{\"op\":\"ok\",\"n\":2}"), true, ""},
        {"any other op", Frame("{\"op\":\"chunk\"}"), true, ""},
        {"error with message", Frame("{\"code\":\"denied\",\"message\":\"nein\",\"op\":\"error\"}"), false, "nein"},
        {"error without message", Frame("{\"op\":\"error\"}"), false, "Fehler der Gegenstelle"},
        {"error with a number as message", Frame("{\"message\":5,\"op\":\"error\"}"), false, "Fehler der Gegenstelle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer lies ready in the stream before the request is written; reading and writing
        // do not mix, so output holds the request alone.
        MemoryStream stream(c.answer);
        NetChannel channel(&stream);
        json answer;
        std::string answerBinary;
        std::string error;
        EXPECT_EQ(channel.request(json{{"op", "frage"}}, "", answer, answerBinary, error), c.ok);
        EXPECT_EQ(stream.output, Frame("{\"op\":\"frage\"}"));
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            // The answer is handed over on failure too, so a caller can still read fields such as
            // code.
            EXPECT_EQ(answer["op"], "error");
        }
        EXPECT_FALSE(channel.isBroken()) << "an error answer leaves the stream in step";
    }
}
