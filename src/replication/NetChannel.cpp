// Sending and receiving the frames of the network protocol.
#include "replication/NetChannel.h"

#include "replication/NetConnection.h"
#include "replication/NetWireLists.h"

#include <algorithm>

namespace {

// A part above this size is read in two steps, so that a peer that announces a large part and then
// stalls has made the receiver hold no more than this.
constexpr std::uint32_t kFirstStep = 0x100000;

} // namespace

// Writes length, JSON, length, payload. A bye, {"op":"bye"}, has 12 bytes of JSON and no payload,
// which makes a frame of 4 + 12 + 4 = 20 bytes.
bool NetChannel::send(const json& message, const std::string& binary, std::string& error)
{
    const std::string text = CompactJson(message);
    std::string frame;
    frame.reserve(text.size() + binary.size() + 8);
    AppendU32BigEndian(frame, static_cast<std::uint32_t>(text.size()));
    frame += text;
    AppendU32BigEndian(frame, static_cast<std::uint32_t>(binary.size()));
    frame += binary;
    if (!stream->sendAll(frame.data(), frame.size(), error)) {
        // Part of the frame may already be out, so the peer could no longer tell where a following
        // frame begins.
        broken = true;
        return false;
    }
    return true;
}

bool NetChannel::receivePart(std::string& out, std::uint32_t limit, std::string& error)
{
    unsigned char prefix[4] = {};
    if (!stream->receiveExact(prefix, sizeof prefix, error)) {
        return false;
    }
    // Each byte is widened to 32 unsigned bits before the shift, since a plain unsigned char would
    // be promoted to signed int. The prefix 00 10 00 01 gives 1048577.
    const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                                 (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
    // Checked before anything is allocated. With a limit of 0 only an empty part passes.
    if (length > limit) {
        error = "Nachricht zu groß (" + std::to_string(length) + " Bytes) von " + stream->peerAddress();
        return false;
    }
    const std::uint32_t first = std::min(length, kFirstStep);
    out.assign(first, '\0');
    if (!stream->receiveExact(out.data(), first, error)) {
        return false;
    }
    // A payload of 96 MiB is read as 1 MiB and then 95 MiB; resize keeps the bytes already read.
    if (length > first) {
        out.resize(length);
        return stream->receiveExact(out.data() + first, length - first, error);
    }
    return true;
}

bool NetChannel::receive(json& message, std::string& binary, std::string& error)
{
    std::string text;
    // Both parts are read before the JSON is looked at, and the payload limit applies even when
    // the text turns out to be invalid.
    if (!receivePart(text, kMaxMessageJson, error) || !receivePart(binary, binaryLimit, error)) {
        broken = true;
        return false;
    }
    std::string parseError;
    json parsed;
    const json* op = nullptr;
    if (ParseJsonText(text, parsed, parseError)) {
        op = JsonMember(parsed, "op");
    }
    if (op == nullptr || !op->is_string()) {
        message = json();
        error = "ungültige Nachricht von " + stream->peerAddress();
        broken = true;
        return false;
    }
    message = std::move(parsed);
    return true;
}

bool NetChannel::request(const json& message, const std::string& binary, json& answer, std::string& answerBinary,
                         std::string& error)
{
    if (!send(message, binary, error) || !receive(answer, answerBinary, error)) {
        return false;
    }
    // Indexing is possible without a check because receive succeeds only for an object with a
    // string "op".
    if (answer["op"] == "error") {
        const json* text = JsonMember(answer, "message");
        error = text != nullptr && text->is_string() ? text->get<std::string>() : "Fehler der Gegenstelle";
        return false;
    }
    return true;
}

bool NetChannel::sendError(const std::string& text, std::string& error, const std::string& code)
{
    json message{{"op", "error"}, {"message", text}};
    if (!code.empty()) {
        message["code"] = code;
    }
    return send(message, std::string(), error);
}
