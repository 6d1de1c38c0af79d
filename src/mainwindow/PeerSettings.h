// The grant and partner sections of the settings as fields, and the one cleaning of what a peer or a
// LAN answer says about itself before the window stores, logs or shows it: a name is the peer's own
// choice, so it may carry line breaks, ";" or direction overrides meant to forge another entry.
#pragma once

#include "replication/LanDiscovery.h"
#include "replication/NetPeer.h"

#include <string>
#include <vector>

// A [NetGrants], [NetRequests] or [Gesperrt] value cut at every ";", each field trimmed, padded with
// empty fields to at least four.
std::vector<std::string> SplitGrantFields(const std::string& value);
// A [NetPartners] value (ID; name; fingerprint) cut the same way, padded to at least three fields.
std::vector<std::string> SplitPartnerFields(const std::string& value);
// The trimmed text before the first ";" (all of it without one).
std::string FirstSettingsField(const std::string& value);

// The peer's and the host's texts through SanitizePeerText: control characters, direction overrides
// and ";" gone, the length capped.
NetPeer CleanPeer(const NetPeer& peer);
LanHost CleanLanHost(const LanHost& host);
