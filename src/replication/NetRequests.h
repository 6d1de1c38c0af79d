// The answering half of replication over a connection: one request of the peer's pull (log, records,
// blobs) answered from the database open on this side. An answer that would not fit the peer's
// receive limit is never sent; the peer hears kAnswerTooLarge instead and asks for less.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Json.h"

class KnowledgeBase;
class NetChannel;

// The error text of a "records" answer above the payload limit; NetSource halves its group on it.
inline constexpr const char* kAnswerTooLarge = "Antwort zu groß für die Gegenstelle";
// A "records" request may ask for at most this many keys, so a peer cannot make one request cost
// unbounded work.
constexpr std::size_t kMaxKeysPerRequest = 10000;
// Blobs travel in chunks of this size.
constexpr std::size_t kBlobChunkSize = 1048576;

// A member of a received message; one of another JSON type counts as missing.
std::string MessageText(const json& message, const char* name, const std::string& fallback = std::string());
std::int64_t MessageInteger(const json& message, const char* name);

// Answers one request received on `channel` from `kb` (null when no database is open). The result is
// that of the last send: false means the channel failed and the conversation ends.
bool AnswerReplicationRequest(NetChannel& channel, KnowledgeBase* kb, const json& request, const std::string& payload,
                              std::string& error);
