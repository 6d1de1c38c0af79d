// Finding the other instances on the local network: a search sends one small JSON datagram to every
// broadcast address and port and collects the answers for a while; every running server answers from its
// discovery responder. Discovery carries no secrets and proves nothing: whom one really meets is settled
// by the TLS connection that follows. Texts in an answer are cleaned like every text a peer chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Identity;
class NetServer;

struct LanSearchOptions
{
    // The UDP ports to ask at; the callers use DefaultNetPorts() unless the user configured others.
    std::vector<std::uint32_t> ports;
    // Numeric IPv4 addresses to ask; empty: the broadcast addresses of every interface.
    std::vector<std::string> targets;
    // How long answers are collected after the requests are out.
    int waitMs = 1500;
    // The caller's own server instance, whose answers are skipped; empty: none.
    std::string instance;
    // Ends the collection early (within kCancelSliceMs) with what arrived so far; unset: never.
    std::function<bool()> cancelled;
};

// One instance found. Every text but `address` passed through SanitizePeerText.
struct LanHost
{
    // The IPv4 address the answer came from.
    std::string address;
    // The TCP port the instance serves on.
    int port = 0;
    std::string computer;
    std::string name;
    std::string identity;
    std::string fingerprint;
    std::string instance;
    std::string program;
};

// A search keeps at most this many hosts; the rest of a flood of answers is dropped.
constexpr std::size_t kMaxLanHosts = 1000;
// A search datagram is padded to this many bytes; the responder answers a search only with at most
// kLanAnswerFactor times the bytes it received.
constexpr std::size_t kLanSearchSize = 512;
constexpr std::size_t kLanAnswerFactor = 2;

// The hosts in the order their first answers arrived; the same instance at one address once. Empty
// with `error` "Keine Anfrage gesendet (keine Netzwerkverbindung?)" when no request could be sent, or
// with the UDP socket's error; empty with `error` empty when nobody answered within `waitMs`.
std::vector<LanHost> SearchLan(const LanSearchOptions& options, std::string& error);

// The server's discovery thread: answers every search datagram that is large enough (see
// kLanAnswerFactor) until the server stops. The host name is read once at its start.
void AnswerLanSearch(NetServer& server);

// {"pad":"   ...","protocol":1,"tovix":"discover"}, kLanSearchSize bytes long.
std::string LanSearchDatagram();
// The answer of a server listening on `port`.
std::string LanAnswerDatagram(std::uint32_t port, const std::string& computer, const Identity& identity,
                              const std::string& instance, const std::string& program);
// Whether a datagram is a JSON object whose "tovix" is "discover" ("protocol" is not looked at).
bool IsLanSearchRequest(const std::string& datagram);
// Reads an answer that came from `address`: a JSON object whose "tovix" is "here", whose "port" is an
// integer from 1 to 65535 and whose texts are strings where present. False for anything else.
bool ParseLanAnswer(const std::string& datagram, const std::string& address, LanHost& host);

// The address to dial for a host found: its address alone on port 7777, else address + ":" + port.
std::string LanHostAddress(const LanHost& host);
