// Framed messages over one connection: each message is a JSON object naming its operation in "op",
// written compactly with members in byte order of their names, followed by a binary payload; both parts
// carry a 32-bit big-endian length. A frame above the receive limits, a text that is not such an
// object, or any failed read or write breaks the channel, and its owner ends the conversation.
#pragma once

#include <cstdint>
#include <string>

#include "model/Json.h"

class NetStream;

// Receive limits of the two parts of a frame: 1 MiB of JSON, 96 MiB of payload.
constexpr std::uint32_t kMaxMessageJson = 0x100000;
constexpr std::uint32_t kMaxMessageBinary = 0x6000000;

// The "code" beside the "message" of an error answer. Peers decide by the code; the German message is
// for people and may change.
inline constexpr const char* kNetCodeDenied = "denied";
inline constexpr const char* kNetCodeNotGranted = "not_granted";
inline constexpr const char* kNetCodeOwnInstance = "own_instance";
// Every place of the server is taken; the peer may try again later.
inline constexpr const char* kNetCodeBusy = "busy";
// The own-instance refusal's message is fixed on the wire: a server that sends no code is still
// recognised by it.
inline constexpr const char* kNetOwnInstanceMessage = "eigene Instanz";

class NetChannel
{
public:
    // The stream is not owned and must outlive the channel.
    explicit NetChannel(NetStream* stream) : stream(stream) {}

    // Sends one frame in a single write. On failure the channel is broken.
    bool send(const json& message, const std::string& binary, std::string& error);
    // Receives one frame. Errors: "Nachricht zu groß (<n> Bytes) von <peer>" (the rest of the frame is
    // not read), "ungültige Nachricht von <peer>" for JSON that does not parse, is nested too deeply, is
    // no object or lacks a string "op", and the stream's read error. Every failure breaks the channel.
    bool receive(json& message, std::string& binary, std::string& error);
    // send, then receive. An "error" answer fails with its "message" ("Fehler der Gegenstelle" when it
    // has none) without breaking the channel; `answer` keeps the whole reply, so "code" can be read.
    bool request(const json& message, const std::string& binary, json& answer, std::string& answerBinary,
                 std::string& error);
    // Sends {"op":"error","message":text} with an empty payload, and a "code" member when `code` is
    // not empty.
    bool sendError(const std::string& text, std::string& error, const std::string& code = std::string());
    // One length-prefixed part of at most `limit` bytes. Memory grows with the bytes that actually
    // arrive, not with the length a peer announces.
    bool receivePart(std::string& out, std::uint32_t limit, std::string& error);

    // Lowers (or restores) the payload limit of receive; a server keeps it at 0 until it has admitted
    // the peer, whose hello has no payload.
    void setBinaryLimit(std::uint32_t limit) { binaryLimit = limit; }
    bool isBroken() const { return broken; }

private:
    NetStream* stream;
    bool broken = false;
    std::uint32_t binaryLimit = kMaxMessageBinary;
};
