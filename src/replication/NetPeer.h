// Who is at the other end of a network connection, and the one rule for text that such a peer chooses.
// A peer's name, host name or catalog name ends up in the settings file, the log and the output of
// --discover, so it is cleaned once, where it enters, and never trusted to be a single harmless line.
#pragma once

#include <cstddef>
#include <string>

// The ID at the other end of a connection, as the grant callbacks see it. Copyable; the application
// keeps copies in its request queue.
struct NetPeer
{
    // UUID text derived from `publicKey` (IdentityUuidFromKey).
    std::string identityId;
    // The name the peer announced in its hello, already passed through SanitizePeerText; empty until
    // the hello has been read.
    std::string name;
    // The 32 raw Ed25519 key bytes of the peer's certificate.
    std::string publicKey;
    // Fingerprint(publicKey).
    std::string fingerprint;
    // On the server the numeric address of the client; on the client the host that was dialled.
    std::string address;
};

// At most this many characters (code points) of a peer's text are kept.
constexpr std::size_t kMaxPeerTextLength = 128;

// The text a peer chose, made safe to store in "tovix.ini", to log and to print one per line: invalid
// UTF-8 becomes U+FFFD; control characters (C0, DEL, C1, U+2028, U+2029), bidirectional embeddings,
// overrides and isolates, and ";" are removed; blanks at either end are dropped; at most
// kMaxPeerTextLength characters remain. Never fails.
std::string SanitizePeerText(const std::string& text);

// At most this many characters (code points) of a host's message are kept: enough for any error or
// refusal reason with the names and paths in it.
constexpr std::size_t kMaxHostTextLength = 4000;

// A message of a host (an error, a refusal reason), made safe to log and print as one line: cleaned as
// SanitizePeerText does, but its ";" kept, since messages use it, and cut only at kMaxHostTextLength.
std::string SanitizeHostText(const std::string& text);
