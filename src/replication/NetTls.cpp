// Building the TLS context of an ID: the self-signed certificate (X.509 v3, CN = the ID's UUID, ten
// years valid, Ed25519) and an SSL_CTX restricted to TLS 1.3 that accepts every peer certificate.
#include "replication/NetTls.h"

#include "core/Identity.h"
#include "core/OpenSslHandles.h"
#include "replication/NetSocket.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>

namespace {

struct TlsX509Free
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, TlsX509Free>;

struct SslCtxFree
{
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// Peers are admitted by the ID their key yields, after the handshake; a self-signed certificate is
// therefore never an error for TLS itself.
int AcceptAnyCertificate(int, X509_STORE_CTX*)
{
    // Returning 1 tells OpenSSL to carry on with the handshake whatever its own check of the
    // certificate found; a 0 here would end every handshake, since no authority vouches for a
    // self-signed certificate.
    return 1;
}

// Fills and signs the certificate; false when OpenSSL refuses any step before signing, or the signing.
bool BuildCertificate(X509* certificate, EVP_PKEY* key, const Identity& identity)
{
    // The serial is eight random bytes folded together, first byte highest. Clearing bit 63
    // afterwards keeps it below 2^63, so it fits eight bytes as a positive ASN.1 integer without a
    // leading zero byte.
    unsigned char serialBytes[8] = {};
    if (RAND_bytes(serialBytes, sizeof serialBytes) != 1) {
        return false;
    }
    std::uint64_t serial = 0;
    for (const unsigned char byte : serialBytes) {
        serial = (serial << 8) | byte;
    }
    serial &= ~(std::uint64_t{1} << 63);
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Version value 2 means X.509 v3. The validity starts 86400 seconds (one day) in the past, so
    // a peer whose clock runs behind does not see a certificate from the future, and ends
    // 315360000 seconds (3650 days) ahead. The subject belongs to the certificate and is not freed
    // here; it must have its CN before it is copied as the issuer.
    if (X509_set_version(certificate, 2) != 1 ||
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(certificate), -86400) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate), 315360000L) == nullptr ||
        X509_set_pubkey(certificate, key) != 1 || subject == nullptr ||
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(identity.id.c_str()), -1, -1, 0) != 1 ||
        X509_set_issuer_name(certificate, subject) != 1) {
        return false;
    }
    // Ed25519 hashes internally, so the digest must be null. X509_sign returns the signature's
    // length, hence the test for more than 0 instead of for 1.
    return X509_sign(certificate, key, nullptr) > 0;
}

} // namespace

std::string AppendTlsError(const std::string& message)
{
    // Only the oldest queued error is reported, as it is usually the cause of those after it; the
    // rest is dropped so that it cannot turn up in a later message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return message;
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return message + " (" + text + ")";
}

std::unique_ptr<NetTlsContext> NetTlsContext::create(const Identity& identity, bool server, std::string& error)
{
    if (!StartNetworking(error)) {
        return nullptr;
    }
    if (!identity.isUnlocked()) {
        error = "ID ist gesperrt";
        return nullptr;
    }
    // Errors left on this thread's queue by earlier OpenSSL calls would otherwise be appended to
    // the messages below.
    ERR_clear_error();
    const EvpPkey key(identity.evpPrivateKey());
    const X509Ptr certificate(X509_new());
    if (!key || !certificate) {
        error = AppendTlsError("Schlüssel für TLS");
        return nullptr;
    }
    if (!BuildCertificate(certificate.get(), key.get(), identity)) {
        error = AppendTlsError("Zertifikat nicht signiert");
        return nullptr;
    }
    SslCtxPtr context(SSL_CTX_new(TLS_method()));
    if (!context) {
        error = AppendTlsError("TLS nicht verfügbar");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
    SSL_CTX_set_num_tickets(context.get(), 0);
    // The context takes its own references to certificate and key, so both local handles may free
    // theirs on return. The last check confirms that the private key matches the certificate.
    if (SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1 || SSL_CTX_check_private_key(context.get()) != 1) {
        error = AppendTlsError("Zertifikat nicht verwendbar");
        return nullptr;
    }
    // SSL_VERIFY_PEER makes a server ask for a certificate, but a client could still answer with
    // none; the second flag fails that handshake, so there is always a key to derive the peer's ID
    // from.
    SSL_CTX_set_verify(context.get(), server ? (SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT) : SSL_VERIFY_PEER,
                       AcceptAnyCertificate);
    // Ownership of the SSL_CTX passes to the new object, whose destructor frees it. The
    // constructor is private, which rules out std::make_unique.
    return std::unique_ptr<NetTlsContext>(new NetTlsContext(context.release(), server));
}

NetTlsContext::~NetTlsContext()
{
    SSL_CTX_free(context);
}
