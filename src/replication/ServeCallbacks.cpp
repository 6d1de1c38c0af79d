// Grants and requests of the headless server in the settings file. A peer's texts are cleaned before
// they are written, so a chosen name can never add a line, a section or a grant to "tovix.ini".
#include "replication/ServeCallbacks.h"

#include <algorithm>
#include <vector>

#include "core/IniFile.h"
#include "core/SettingsKeys.h"
#include "core/Timestamp.h"
#include "replication/NetPeer.h"
#include "store/KbDirectory.h"

namespace {

// The time of a [NetRequests] value: its last item.
std::string RequestTime(const std::string& value)
{
    const std::vector<std::string> items = SplitSettingsList(value);
    return items.empty() ? std::string() : items.back();
}

void MakeRoomForRequest(IniFile& settings, const std::string& identityId)
{
    std::vector<std::pair<std::string, std::string>> waiting = settings.section(kSectionNetRequests);
    const bool known =
        std::any_of(waiting.begin(), waiting.end(), [&](const auto& entry) { return entry.first == identityId; });
    if (known) {
        return;
    }
    while (waiting.size() >= kMaxNetRequests) {
        const auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
            return RequestTime(a.second) < RequestTime(b.second);
        });
        settings.remove(kSectionNetRequests, oldest->first);
        waiting.erase(oldest);
    }
}

} // namespace

void RecordNetRequest(IniFile& settings, const NetPeer& peer)
{
    MakeRoomForRequest(settings, peer.identityId);
    settings.set(kSectionNetRequests, peer.identityId,
                 JoinSettingsList({SanitizePeerText(peer.name), SanitizePeerText(peer.fingerprint),
                                   SanitizePeerText(peer.address), NowUtcTimestamp()}));
}

std::function<std::string()> ServeFolderCallback(const std::string& settingsFile)
{
    return [settingsFile] {
        IniFile settings;
        if (!settingsFile.empty()) {
            settings.load(settingsFile);
        }
        return KbDirectory::resolveFolder(settingsFile, settings.get(kSectionKnowledgeBase, "Folder"));
    };
}

std::function<bool(const NetPeer&)> ServeGrantCallback(const std::string& settingsFile,
                                                       std::function<void(const std::string&)> log)
{
    return [settingsFile, log](const NetPeer& peer) {
        if (settingsFile.empty()) {
            return false;
        }
        const auto report = [&log](const std::string& text) {
            if (log) {
                log(text);
            }
        };
        const std::string name = SanitizePeerText(peer.name);
        bool decided = false;
        bool granted = false;
        std::string oldName;
        bool renamed = false;
        // Decided and written under the settings lock on the file as it is now, so a grant the user
        // adds or removes meanwhile, or a request another server records, is never undone.
        IniFile settings;
        std::string error;
        const bool saved = settings.update(
            settingsFile,
            [&](IniFile& current) {
                decided = true;
                granted = !current.get(kSectionNetGrants, peer.identityId).empty();
                if (granted) {
                    renamed = RenamePeerInSettings(current, peer.identityId, name, oldName);
                    return;
                }
                RecordNetRequest(current, peer);
            },
            error);
        if (!decided) {
            return false; // the file could not be read: nobody is granted, nothing is recorded
        }
        if (renamed) {
            report("Gegenstelle umbenannt: " + oldName + " → " + name);
        }
        if (!saved) {
            report("Einstellungen: " + error);
        }
        return granted;
    };
}
