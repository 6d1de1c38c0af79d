// Drives the readers of LAN discovery datagrams with arbitrary bytes. An answer that is taken must have
// a usable port and only texts that are already clean: one line, no ";", valid UTF-8, bounded length.
#include "replication/LanDiscovery.h"
#include "replication/NetPeer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckClean(const std::string& text)
{
    if (SanitizePeerText(text) != text) {
        std::abort();
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == ';' || c == 0x7F) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    (void)IsLanSearchRequest(datagram);
    CheckClean(SanitizePeerText(datagram));
    LanHost host;
    if (!ParseLanAnswer(datagram, "192.0.2.1", host)) {
        return 0;
    }
    if (host.port < 1 || host.port > 65535 || host.address != "192.0.2.1") {
        std::abort();
    }
    for (const std::string* text :
         {&host.computer, &host.name, &host.identity, &host.fingerprint, &host.instance, &host.program}) {
        CheckClean(*text);
    }
    const std::string address = LanHostAddress(host);
    if (address.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}
