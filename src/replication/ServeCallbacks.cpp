// Grants and requests of the headless server in the settings file. A peer's texts are cleaned before
// they are written, so a chosen name can never add a line, a section or a grant to "tovix.ini".
#include "replication/ServeCallbacks.h"

#include <algorithm>
#include <vector>

#include "core/IniFile.h"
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
    std::vector<std::pair<std::string, std::string>> waiting = settings.section("NetRequests");
    const bool known =
        std::any_of(waiting.begin(), waiting.end(), [&](const auto& entry) { return entry.first == identityId; });
    if (known) {
        return;
    }
    while (waiting.size() >= kMaxNetRequests) {
        const auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
            return RequestTime(a.second) < RequestTime(b.second);
        });
        settings.remove("NetRequests", oldest->first);
        waiting.erase(oldest);
    }
}

} // namespace

std::function<std::string()> ServeFolderCallback(const std::string& settingsFile)
{
    return [settingsFile] {
        IniFile settings;
        if (!settingsFile.empty()) {
            settings.load(settingsFile);
        }
        return KbDirectory::resolveFolder(settingsFile, settings.get("KnowledgeBase", "Folder"));
    };
}

std::function<bool(const NetPeer&)> ServeGrantCallback(const std::string& settingsFile,
                                                       std::function<void(const std::string&)> log)
{
    return [settingsFile, log](const NetPeer& peer) {
        IniFile settings;
        if (settingsFile.empty() || !settings.load(settingsFile)) {
            return false;
        }
        const auto report = [&log](const std::string& text) {
            if (log) {
                log(text);
            }
        };
        const std::string name = SanitizePeerText(peer.name);
        std::string error;
        const bool granted = !settings.get("NetGrants", peer.identityId).empty();
        if (granted) {
            std::string oldName;
            if (RenamePeerInSettings(settings, peer.identityId, name, oldName)) {
                report("Gegenstelle umbenannt: " + oldName + " → " + name);
                if (!settings.save(settingsFile, error)) {
                    report("Einstellungen: " + error);
                }
            }
            return true;
        }
        MakeRoomForRequest(settings, peer.identityId);
        settings.set("NetRequests", peer.identityId,
                     JoinSettingsList({name, SanitizePeerText(peer.fingerprint), SanitizePeerText(peer.address),
                                       NowUtcTimestamp()}));
        if (!settings.save(settingsFile, error)) {
            report("Einstellungen: " + error);
        }
        return false;
    };
}
