// The two settings-backed callbacks that the server mode gives its network server: which folder is
// offered, and whether a peer is granted (recording the request of one that is not). Both read
// "tovix.ini" anew on every call, so edits take effect without a restart.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class IniFile;
struct NetPeer;

// [NetRequests] keeps at most this many waiting peers; a new one pushes out the oldest, so strangers
// cannot grow the settings file without bound.
constexpr std::size_t kMaxNetRequests = 50;

// Records the peer's request in [NetRequests] under its ID: its name, fingerprint and address, cleaned,
// and the time, replacing an older entry of the same ID. A new ID beyond kMaxNetRequests pushes out
// the oldest entry first. Both the headless server and the window record through this; the caller
// saves.
void RecordNetRequest(IniFile& settings, const NetPeer& peer);

// The database folder: [KnowledgeBase] Folder of the settings file, resolved against its folder.
std::function<std::string()> ServeFolderCallback(const std::string& settingsFile);

// True for a peer with a non-empty [NetGrants] entry (its stored name is brought up to date, logged as
// "Gegenstelle umbenannt: old → new"); otherwise the peer's name, fingerprint, address and the time go
// into [NetRequests] under its ID, and false. A failed save logs "Einstellungen: <error>". Without a
// settings file, or when it does not load, nobody is granted and nothing is recorded.
std::function<bool(const NetPeer&)> ServeGrantCallback(const std::string& settingsFile,
                                                       std::function<void(const std::string&)> log);
