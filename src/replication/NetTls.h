// The TLS side of the network: the context an ID presents to its peers, with a self-signed Ed25519
// certificate made fresh from the ID's key, TLS 1.3 only and no session resumption. Trust is not decided
// here: TLS accepts any certificate, and the connection only derives the peer's ID from the key that
// the handshake proved the peer to hold.
#pragma once

#include <memory>
#include <string>

#include <openssl/types.h>

class Identity;

// `message` followed by " (" + OpenSSL's first queued error + ")" when there is one; empties the queue.
std::string AppendTlsError(const std::string& message);

class NetTlsContext
{
public:
    // A context for the server side (demands a client certificate) or the client side. The ID must be
    // unlocked ("ID ist gesperrt"). Other errors: "Schlüssel für TLS", "Zertifikat nicht signiert",
    // "TLS nicht verfügbar", "Zertifikat nicht verwendbar", each with OpenSSL's text.
    static std::unique_ptr<NetTlsContext> create(const Identity& identity, bool server, std::string& error);

    NetTlsContext(const NetTlsContext&) = delete;
    NetTlsContext& operator=(const NetTlsContext&) = delete;
    ~NetTlsContext();

    SSL_CTX* get() const { return context; }
    bool isServer() const { return serverSide; }

private:
    NetTlsContext(SSL_CTX* sslContext, bool server) : context(sslContext), serverSide(server) {}

    SSL_CTX* context = nullptr;
    bool serverSide = false;
};
