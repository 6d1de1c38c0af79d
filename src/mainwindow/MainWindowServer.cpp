// The network server of the main window: it offers the database folder while some database of it
// allows replication with other computers. Its callbacks run on the server's threads and only read or
// append under netLock; the GUI thread drains what they queued once per frame: requests of IDs without
// a grant (asked about), granted peers under a new name, and databases a peer changed.
// State: owns replication; reads dialogs, config, id, db, admin.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/Paths.h"
#include "core/Program.h"
#include "core/SettingsKeys.h"
#include "core/Timestamp.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/GrantsDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/PeerSettings.h"
#include "replication/ServeCallbacks.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

namespace {

// How often requests of strangers are written to the settings at most, and how long one address is
// not asked about again.
constexpr std::uint32_t kRequestSaveMs = 1000;
constexpr std::uint32_t kAddressQuestionMs = 60000;

} // namespace

void MainWindow::applyNetworkSettings()
{
    {
        MutexLock lock(replication.netLock);
        replication.netFolder = config.databaseFolder;
    }
    replication.offerOnNetwork =
        !config.databaseFolder.empty() && !KbDirectory::scan(config.databaseFolder).offered.empty();
    reloadGrants();
}

std::string MainWindow::replicationLogPath() const
{
    return ReplicationLogPath(config.settingsPath);
}

bool MainWindow::hasUsableIdentity() const
{
    return !id.identity.id.empty() && id.identity.isUnlocked();
}

void MainWindow::startNet()
{
    replication.netAutoStartTried = true;
    if (replication.netServer.isRunning()) {
        return;
    }
    if (!hasUsableIdentity()) {
        setStatus("Im Netz anbieten: zuerst die ID entsperren (Extras → ID ...)");
        return;
    }
    NetServerOptions options;
    options.listenAddress = config.settings.get(kSectionNetwork, "Listen");
    std::string error;
    if (!ParsePortSetting(config.settings.get(kSectionNetwork, "Port"), options.ports, error)) {
        SDL_Log("tovix.ini: %s", error.c_str());
        admin.replicationLog.append("Server", "tovix.ini: " + error);
    }
    options.timeoutMs = 30000;
    options.program = ProgramString();
    options.answerLanSearch = true;
    options.folder = [this] {
        MutexLock lock(replication.netLock);
        return replication.netFolder;
    };
    // The peer's ID is the one its certificate proves; a grant that remembers a fingerprint must also
    // match the fingerprint of that key, so a hand-edited or stale entry never lets another key in.
    options.isGranted = [this](const NetPeer& peer) {
        MutexLock lock(replication.netLock);
        const auto grant = replication.grantedIds.find(peer.identityId);
        if (grant != replication.grantedIds.end() && (grant->second.empty() || grant->second == peer.fingerprint)) {
            replication.netGrantedPeers.push_back(peer);
            return true;
        }
        if (replication.refusedIds.count(peer.identityId) == 0) {
            replication.netRequests.push_back(peer);
        }
        return false;
    };
    options.isRefused = [this](const NetPeer& peer) {
        MutexLock lock(replication.netLock);
        return replication.refusedIds.count(peer.identityId) != 0;
    };
    options.log = [this](const std::string& text) {
        SDL_Log("Netz: %s", text.c_str());
        admin.replicationLog.append("Server", text);
    };
    options.databaseChanged = [this](const std::string& path) {
        MutexLock lock(replication.netLock);
        replication.netChangedPaths.push_back(path);
    };
    if (!replication.netServer.start(id.identity, options, error)) {
        SDL_Log("Nicht im Netz angeboten: %s", error.c_str());
        admin.replicationLog.append("Server", "Nicht im Netz angeboten: " + error);
        setStatus("Nicht im Netz angeboten: " + error);
        return;
    }
    const KbDirectory directory = KbDirectory::scan(config.databaseFolder);
    const int port = int(replication.netServer.port());
    SDL_Log("Im Netz angeboten auf Port %d: %s (%d Datenbanken, %d übers Netz erlaubt)", port,
            config.databaseFolder.c_str(), int(directory.files.size()), int(directory.offered.size()));
    const std::string text = "Im Netz angeboten auf Port " + std::to_string(port) + ": " +
                             std::to_string(directory.offered.size()) + " Datenbanken aus " + config.databaseFolder;
    admin.replicationLog.append("Server", text);
    setStatus(text);
}

void MainWindow::stopNet()
{
    if (!replication.netServer.isRunning()) {
        return;
    }
    replication.netServer.stop();
    SDL_Log("Nicht mehr im Netz angeboten");
    admin.replicationLog.append("Server", "Nicht mehr im Netz angeboten");
}

void MainWindow::updateNetOffer()
{
    replication.offerOnNetwork =
        !config.databaseFolder.empty() && !KbDirectory::scan(config.databaseFolder).offered.empty();
    if (replication.offerOnNetwork && !replication.netServer.isRunning()) {
        rearmNetAutoStart();
        startNet();
    } else if (!replication.offerOnNetwork && replication.netServer.isRunning()) {
        stopNet();
    }
}

void MainWindow::rearmNetAutoStart()
{
    replication.netAutoStartTried = false;
}

void MainWindow::shutDownReplication()
{
    cancelReplication();
    stopNet();
    if (replication.requestsUnsaved) {
        replication.requestsUnsaved = false;
        saveSettings();
    }
}

bool MainWindow::notePeerName(const std::string& identityId, const std::string& rawName)
{
    const std::string name = SanitizePeerText(rawName);
    std::string oldName;
    if (!RenamePeerInSettings(config.settings, identityId, name, oldName)) {
        return false;
    }
    SDL_Log("Gegenstelle umbenannt: %s → %s", oldName.c_str(), name.c_str());
    admin.replicationLog.append("Partner", "ID umbenannt: " + oldName + " → " + name);
    return true;
}

void MainWindow::pollNetEvents()
{
    if (replication.offerOnNetwork && !replication.netAutoStartTried && !replication.netServer.isRunning() &&
        hasUsableIdentity()) {
        startNet();
    }
    std::vector<NetPeer> requests;
    std::vector<NetPeer> grantedPeers;
    std::vector<std::string> changedPaths;
    {
        MutexLock lock(replication.netLock);
        requests.swap(replication.netRequests);
        grantedPeers.swap(replication.netGrantedPeers);
        changedPaths.swap(replication.netChangedPaths);
    }
    bool renamed = false;
    for (const NetPeer& peer : grantedPeers) {
        renamed = notePeerName(peer.identityId, peer.name) || renamed;
    }
    if (renamed) {
        saveSettings();
        refreshGrantsDialog();
    }
    // A request the server queued just before the user granted its ID is no request any more. A plain
    // loop: the lock analysis cannot see the lock from inside a lambda.
    {
        MutexLock lock(replication.netLock);
        std::vector<NetPeer> open;
        for (NetPeer& peer : requests) {
            const auto grant = replication.grantedIds.find(peer.identityId);
            const bool granted =
                grant != replication.grantedIds.end() && (grant->second.empty() || grant->second == peer.fingerprint);
            if (!granted) {
                open.push_back(std::move(peer));
            }
        }
        requests.swap(open);
    }
    const auto now = NetRefusalLog::Clock::now();
    for (const NetPeer& raw : requests) {
        const NetPeer peer = CleanPeer(raw);
        RecordNetRequest(config.settings, peer);
        // A stranger who knocks many times a second is told once per address and minute, then counted.
        for (const std::string& line : replication.requestLog.note(
                 peer.address, "Anfrage von " + peer.name + " (" + peer.fingerprint + ") auf " + peer.address, now)) {
            admin.replicationLog.append("Freigabe", line);
        }
        setStatus("Anfrage zur Replikation von " + peer.name + " (" + peer.fingerprint + "): Extras → Freigaben ...");
    }
    for (const std::string& line : replication.requestLog.flush(now)) {
        admin.replicationLog.append("Freigabe", line);
    }
    if (!requests.empty()) {
        replication.requestsUnsaved = true;
        refreshGrantsDialog();
        askAboutRequest(requests);
        requestRedraw();
    }
    // The requests reach the settings file at most once a second, however fast strangers knock.
    const std::uint32_t ticks = SDL_GetTicks();
    if (replication.requestsUnsaved && std::int32_t(ticks - replication.nextRequestSave) >= 0) {
        replication.requestsUnsaved = false;
        replication.nextRequestSave = ticks + kRequestSaveMs;
        saveSettings();
    }
    for (const std::string& path : changedPaths) {
        if (!db.knowledgeBase ||
            !KbDirectory::contains(PathToUtf8(Utf8ToPath(path).parent_path()), db.knowledgeBase->path()) ||
            LastPathComponent(path) != LastPathComponent(db.knowledgeBase->path())) {
            continue;
        }
        showReplicatedDatabase("Nach der Replikation übers Netz", "Übers Netz repliziert: " + db.knowledgeBase->name());
    }
}

// A stranger's request is put to the user at most once per ID in this run, at most once a minute per
// address whatever key it comes with, and never while another question is open, so that a flood of
// fresh keys cannot keep a question in front of the user; the rest wait in the grants dialog. No is the default: a
// Return meant for something else grants nothing.
void MainWindow::askAboutRequest(const std::vector<NetPeer>& requests)
{
    if (dialogs.kind != DialogKind::None || !replication.pendingRequest.identityId.empty()) {
        return;
    }
    const std::uint32_t now = SDL_GetTicks();
    const auto fresh = std::find_if(requests.rbegin(), requests.rend(), [this, now](const NetPeer& peer) {
        const auto asked = replication.askedAddresses.find(peer.address);
        return replication.askedRequestIds.count(peer.identityId) == 0 &&
               (asked == replication.askedAddresses.end() || now - asked->second >= kAddressQuestionMs);
    });
    if (fresh == requests.rend()) {
        return;
    }
    const NetPeer peer = CleanPeer(*fresh);
    replication.askedRequestIds.insert(peer.identityId);
    replication.askedAddresses[fresh->address] = now;
    replication.pendingRequest = peer;
    awaitDialog(DialogKind::ReplicationRequest,
                ShowMessageBox("Eine ID ohne Freigabe möchte die Datenbanken aus " + config.databaseFolder +
                                   " replizieren.\n\nName (selbst gewählt): \"" + peer.name +
                                   "\"\nFingerabdruck (von der Verbindung bewiesen): " + peer.fingerprint +
                                   "\nAdresse: " + peer.address +
                                   "\n\nVergleichen Sie den Fingerabdruck mit dem, den der andere Rechner unter "
                                   "Extras → ID ... zeigt.\n\nFreigeben?",
                               "Anfrage zur Replikation", kYesNoQuestion | GuiMessageBoxDialog::kSecondButtonDefault,
                               -1, -1));
    if (dialogs.kind != DialogKind::ReplicationRequest) {
        replication.pendingRequest = NetPeer();
    }
}

void MainWindow::replicationRequestAnswered(int result)
{
    const NetPeer peer = replication.pendingRequest;
    replication.pendingRequest = NetPeer();
    if (result == kResultYes) {
        grantIdentity(peer.identityId, peer.name, peer.fingerprint);
        setStatus("Freigegeben: " + peer.name + " (" + peer.fingerprint + ")");
    } else {
        {
            MutexLock lock(replication.netLock);
            replication.refusedIds.insert(peer.identityId);
        }
        SDL_Log("Abgelehnt: %s (%s)", peer.name.c_str(), peer.fingerprint.c_str());
        admin.replicationLog.append("Freigabe", "Abgelehnt: " + peer.name + " (" + peer.fingerprint + ")");
        setStatus("Abgelehnt: " + peer.name + " (Extras → Freigaben ...)");
    }
    refreshGrantsDialog();
    requestRedraw();
}
