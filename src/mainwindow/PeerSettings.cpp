// Fields of the grant and partner settings and the cleaning of peers' texts.
#include "mainwindow/PeerSettings.h"

#include "mainwindow/MainWindowHelpers.h"

namespace {

// Cuts settings values at ";" into trimmed fields and passes the texts of peers and LAN hosts
// through one sanitizer. Empty fields are kept and surplus ones are not dropped, so callers may
// index up to the padded count but must not expect exactly that many: "a; b" padded to 4 gives
// "a", "b", "", "".
std::vector<std::string> SplitPadded(const std::string& value, std::size_t fields)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = value.find(';', start);
        out.push_back(Trimmed(value.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    while (out.size() < fields) {
        out.emplace_back();
    }
    return out;
}

} // namespace

std::vector<std::string> SplitGrantFields(const std::string& value)
{
    return SplitPadded(value, 4);
}

std::vector<std::string> SplitPartnerFields(const std::string& value)
{
    return SplitPadded(value, 3);
}

std::string FirstSettingsField(const std::string& value)
{
    return Trimmed(value.substr(0, value.find(';')));
}

NetPeer CleanPeer(const NetPeer& peer)
{
    // Starting from a full copy carries over the members not named below unchanged.
    NetPeer clean = peer;
    clean.identityId = SanitizePeerText(peer.identityId);
    clean.name = SanitizePeerText(peer.name);
    clean.fingerprint = SanitizePeerText(peer.fingerprint);
    clean.address = SanitizePeerText(peer.address);
    return clean;
}

LanHost CleanLanHost(const LanHost& host)
{
    LanHost clean = host;
    clean.address = SanitizePeerText(host.address);
    // The pointers lead into the copy, so each text is replaced in place.
    for (std::string* text :
         {&clean.computer, &clean.name, &clean.identity, &clean.fingerprint, &clean.instance, &clean.program}) {
        *text = SanitizePeerText(*text);
    }
    return clean;
}
