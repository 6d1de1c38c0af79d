// Replication from the window: one worker thread at a time runs a LAN search, a host's catalog or a
// replication with the partner hosts, so the window keeps drawing. The GUI thread writes the job's
// inputs before the thread starts; the worker writes progress and results only under workerMutex and
// then sets workerDone; pollWorker joins a finished worker and applies its results on the GUI thread.
// The worker never touches the window's database: the network code opens each file by its path.
// State: owns replication; reads shell, config, id, db, admin.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/Program.h"
#include "core/SettingsKeys.h"
#include "core/TestHooks.h"
#include "core/Timestamp.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/PeerSettings.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>

using namespace zumbra;

namespace {

const char* const kNobodyFound = "Replizieren: kein anderer Rechner gefunden (es antworten nur Tovix, die etwas zum "
                                 "Replizieren anbieten; Firewall: UDP 7777-7779)";

// Hosts of one search dialled for the key they prove, and how long each may take.
constexpr std::size_t kMaxProvedLanHosts = 4;
constexpr int kLanHostProbeMs = 5000;
// Often enough that a change from outside shows within a moment, rarely enough to cost nothing.
constexpr std::uint32_t kOutsideCheckMs = 250;

// Whether `due` has come at `now`: the tick counter wraps after 49 days, so the difference is read as signed.
bool IsDue(std::uint32_t now, std::uint32_t due)
{
    return std::int32_t(now - due) >= 0;
}

NetClientOptions WorkerClientOptions(const std::string& expectedIdentity, const std::string& instance,
                                     const std::string& databaseFilter, int grantWaitMs,
                                     const std::function<bool()>& cancelled,
                                     const std::function<void(const std::string&)>& progress)
{
    NetClientOptions options;
    options.replication.maxRecordsPerBatch = 500;
    options.replication.maxBytesPerBatch = 67108864;
    options.replication.cancelled = cancelled;
    options.replication.progress = progress;
    options.ports = DefaultNetPorts();
    options.timeoutMs = 30000;
    options.program = ProgramString();
    options.expectedIdentity = expectedIdentity;
    options.instance = instance;
    options.databaseFilter = databaseFilter;
    options.grantWaitMs = grantWaitMs;
    options.grantRetryMs = 2000;
    // A host busy with another peer is asked again; every session there ends once it stalls.
    options.busyWaitMs = 60000;
    return options;
}

} // namespace

void MainWindow::resetWorkerJob()
{
    replication.assertNoWorker();
    replication.workerFolder = config.databaseFolder;
    replication.workerInstance = replication.netServer.isRunning() ? replication.netServer.instance() : std::string();
    replication.workerIdentity = id.identity;
    replication.hostResults.clear();
    replication.foundHosts.clear();
    replication.unconfirmedHosts.clear();
    replication.lanSearchError.clear();
    replication.workerFailure.clear();
    replication.workerCatalog = NetHostCatalog();
    replication.workerCancel.exchange(false);
    replication.workerDone.exchange(false);
    replication.workerProgress.clear();
    replication.shownProgress.clear();
}

bool MainWindow::launchWorker(std::string& error)
{
    try {
        replication.workerThread = std::thread(&MainWindow::ReplicationThread, this);
    } catch (const std::system_error& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

void MainWindow::startReplication(bool thisDatabaseOnly, const std::string& host, bool automatic)
{
    // Reported only for a run by hand; automatic runs stay silent until something happened.
    const auto report = [&](const std::string& text) {
        if (!automatic) {
            setStatus(text);
        }
    };
    if (replication.workerThread.joinable()) {
        report("Die Replikation läuft schon");
        return;
    }
    if (!hasUsableIdentity() || (db.knowledgeBase && !db.knowledgeBase->isWritable())) {
        report("Nur lesbar: zum Replizieren die ID entsperren (Extras → ID ...)");
        return;
    }
    if (config.databaseFolder.empty()) {
        report("Ohne Einstellungen (tovix.ini) gibt es kein Tovix-Verzeichnis");
        return;
    }
    replication.workerDatabaseFilter.clear();
    if (thisDatabaseOnly) {
        if (!db.knowledgeBase) {
            report("Zuerst eine Datenbank öffnen (Alle replizieren: alle im Verzeichnis)");
            return;
        }
        const std::string name = "\"" + db.knowledgeBase->name() + "\"";
        if (!KbDirectory::contains(config.databaseFolder, db.knowledgeBase->path())) {
            report(name + " liegt nicht im Tovix-Verzeichnis");
            return;
        }
        bool allowed = false;
        try {
            allowed = db.knowledgeBase->netReplication();
        } catch (const std::exception& failure) {
            SDL_Log("Replizieren: %s", failure.what());
        }
        if (!allowed) {
            if (!automatic) {
                awaitDialog(DialogKind::AllowNetReplication,
                            ShowMessageBox(name + " wird noch nicht mit anderen Rechnern repliziert.\n\nReplizieren "
                                                  "erlauben? (Ändern: Datenbank → Informationen)",
                                           "Replizieren", kYesNoQuestion, -1, -1));
            }
            return;
        }
        replication.workerDatabaseFilter = db.knowledgeBase->databaseUuid();
    }
    replication.replicationPartners.clear();
    for (const auto& [key, value] : config.settings.section(kSectionNetPartners)) {
        if (host.empty() || key == host) {
            replication.replicationPartners.emplace_back(key, FirstSettingsField(value));
        }
    }
    if (host.empty() && !automatic) {
        replication.searchFirst = true;
        prepareLanSearch();
    } else if (host.empty()) {
        if (replication.replicationPartners.empty()) {
            return;
        }
        replication.searchFirst = false;
    } else {
        if (replication.replicationPartners.empty()) {
            replication.replicationPartners.emplace_back(host, "");
        }
        replication.searchFirst = false;
    }
    replication.searchOnly = false;
    replication.automaticRun = automatic;
    replication.catalogHost.clear();
    resetWorkerJob();
    const std::string with = !host.empty()             ? host
                             : replication.searchFirst ? "LAN und bekannten Rechnern"
                                                       : "bekannten Rechnern";
    SDL_Log("Replikation gestartet%s: %s mit %s", automatic ? " (automatisch)" : "",
            thisDatabaseOnly ? ("\"" + db.knowledgeBase->name() + "\"").c_str() : "alle", with.c_str());
    std::string error;
    if (!launchWorker(error)) {
        replication.searchFirst = false;
        report("Replikation nicht gestartet: " + error);
        return;
    }
    report(replication.searchFirst ? "Suche Rechner im LAN und repliziere ..." : "Replikation läuft ...");
}

void MainWindow::cancelReplication()
{
    if (!replication.workerThread.joinable()) {
        return;
    }
    replication.workerCancel.exchange(true);
    replication.workerThread.join();
    // Nothing the run was for may take effect later: a fetched replica is opened only by the run that
    // filled it, and the next run's outcome must not be read as this one's.
    replication.searchOnly = false;
    replication.searchFirst = false;
    replication.automaticRun = false;
    replication.catalogHost.clear();
    replication.fetchedReplicaPath.clear();
    replication.fetchedReplicaName.clear();
    {
        MutexLock lock(replication.workerMutex);
        replication.hostResults.clear();
        replication.foundHosts.clear();
        replication.unconfirmedHosts.clear();
        replication.workerCatalog = NetHostCatalog();
        replication.workerFailure.clear();
    }
    SDL_Log("Replikation abgebrochen");
}

// Nothing may escape the thread's entry: an exception there would end the program with every open
// document. A failure is kept for the window, which reports it as a failed run.
void MainWindow::ReplicationThread(MainWindow* window)
try {
    ReplicationState& job = window->replication;
    if (ActiveTestHooks().replicationWorkerThrows) {
        throw std::runtime_error("Fehler im Test");
    }
    if (job.searchOnly) {
        std::vector<LanHost> found;
        std::string error;
        LanSearchOptions options = job.lanSearch;
        options.instance = job.workerInstance;
        options.cancelled = [&job] { return job.workerCancel.load(); };
        found = SearchLan(options, error);
        {
            MutexLock lock(job.workerMutex);
            job.foundHosts = std::move(found);
            job.lanSearchError = error;
        }
        job.workerDone.exchange(true);
        return;
    }
    if (!job.catalogHost.empty()) {
        const std::string expected =
            job.replicationPartners.empty() ? std::string() : job.replicationPartners[0].second;
        NetHostCatalog catalog = FetchHostCatalog(job.workerIdentity, job.workerFolder, job.catalogHost,
                                                  WorkerClientOptions(
                                                      expected, job.workerInstance, std::string(), 90000,
                                                      [&job] { return job.workerCancel.load(); },
                                                      [&job](const std::string& text) {
                                                          MutexLock lock(job.workerMutex);
                                                          job.workerProgress = text;
                                                      }));
        {
            MutexLock lock(job.workerMutex);
            job.workerCatalog = std::move(catalog);
        }
        job.workerDone.exchange(true);
        return;
    }
    window->runReplicationJob();
    job.workerDone.exchange(true);
} catch (const std::exception& failure) {
    window->noteWorkerFailure(failure.what());
} catch (...) {
    window->noteWorkerFailure("unbekannter Fehler");
}

// On the worker thread, from the handlers at its entry.
void MainWindow::noteWorkerFailure(const char* what)
{
    {
        MutexLock lock(replication.workerMutex);
        replication.workerFailure = what;
    }
    replication.workerDone.exchange(true);
}

// The run ends as a failed run: logged, in the replication log and in the status bar; whatever the
// run was for (a search, a catalog, a fetched replica) is dropped with it.
void MainWindow::reportWorkerFailure()
{
    const std::string text = "Replikation fehlgeschlagen: " + replication.workerFailure;
    SDL_Log("%s", text.c_str());
    admin.replicationLog.append(replication.automaticRun ? "automatisch" : "von Hand", text);
    replication.workerFailure.clear();
    replication.automaticRun = false;
    replication.searchFirst = false;
    replication.catalogHost.clear();
    replication.fetchedReplicaPath.clear();
    setStatus(text);
    requestRedraw();
}

// On the worker thread. A LAN search first puts the hosts it found in front of the known partners; a
// found host that no partner entry vouches for (by its address or by the ID it claims) is left out and
// kept for the user's question, so nobody is replicated with because it merely answered a broadcast.
void MainWindow::runReplicationJob()
{
    ReplicationState& job = replication;
    const auto cancelled = [&job] { return job.workerCancel.load(); };
    const auto progress = [&job](const std::string& text) {
        MutexLock lock(job.workerMutex);
        job.workerProgress = text;
    };
    if (job.searchFirst) {
        LanSearchOptions options = job.lanSearch;
        options.instance = job.workerInstance;
        options.cancelled = cancelled;
        std::string error;
        std::vector<LanHost> found = SearchLan(options, error);
        for (LanHost& host : found) {
            host = CleanLanHost(host);
        }
        const std::vector<std::pair<std::string, std::string>> old = job.replicationPartners;
        std::vector<std::pair<std::string, std::string>> partners;
        std::vector<ReplicationState::UnconfirmedHost> unconfirmed;
        for (const LanHost& host : found) {
            const std::string address = LanHostAddress(host);
            if (std::any_of(partners.begin(), partners.end(),
                            [&](const auto& pair) { return pair.first == address; })) {
                continue;
            }
            bool known = false;
            std::string expected;
            for (const auto& [oldAddress, oldId] : old) {
                if (oldAddress == address) {
                    known = true;
                    expected = oldId;
                }
            }
            if (!known && !host.identity.empty() &&
                std::any_of(old.begin(), old.end(), [&](const auto& pair) { return pair.second == host.identity; })) {
                // A partner seen at a new address: only the ID it is known by may answer there.
                known = true;
                expected = host.identity;
            }
            if (known) {
                partners.emplace_back(address, expected);
            } else {
                unconfirmed.push_back({host, NetPeer(), std::string()});
            }
        }
        proveUnconfirmedHosts(unconfirmed);
        for (const auto& pair : old) {
            if (std::none_of(partners.begin(), partners.end(), [&](const auto& p) { return p.first == pair.first; })) {
                partners.push_back(pair);
            }
        }
        job.replicationPartners = std::move(partners);
        MutexLock lock(job.workerMutex);
        job.foundHosts = std::move(found);
        job.unconfirmedHosts = std::move(unconfirmed);
        job.lanSearchError = error;
    }
    std::vector<NetHostResult> results;
    for (const auto& [address, expected] : job.replicationPartners) {
        if (cancelled()) {
            break;
        }
        results.push_back(ReplicateWithHost(job.workerIdentity, job.workerFolder, address,
                                            WorkerClientOptions(expected, job.workerInstance, job.workerDatabaseFilter,
                                                                job.automaticRun ? 0 : 90000, cancelled, progress)));
    }
    MutexLock lock(job.workerMutex);
    job.hostResults = std::move(results);
}

// On the worker thread. A LAN answer proves nothing, so the user is asked only about the key a host
// proves in a TLS handshake; the first few hosts not asked about yet are dialled for it.
void MainWindow::proveUnconfirmedHosts(std::vector<ReplicationState::UnconfirmedHost>& hosts)
{
    ReplicationState& job = replication;
    std::size_t probed = 0;
    for (ReplicationState::UnconfirmedHost& candidate : hosts) {
        if (probed == kMaxProvedLanHosts || job.workerCancel.load()) {
            break;
        }
        if (job.askedNewHosts.count(LanHostAddress(candidate.host) + "|" + candidate.host.identity) != 0) {
            continue;
        }
        ++probed;
        NetClientOptions options;
        options.timeoutMs = kLanHostProbeMs;
        options.replication.cancelled = [&job] { return job.workerCancel.load(); };
        if (!ProbeHostKey(job.workerIdentity, LanHostAddress(candidate.host), options, candidate.proven,
                          candidate.probeError)) {
            candidate.proven = NetPeer();
            candidate.probeError = SanitizeHostText(candidate.probeError);
        }
    }
}

void MainWindow::pollWorker()
{
    if (!replication.workerThread.joinable()) {
        return;
    }
    std::string progress;
    {
        MutexLock lock(replication.workerMutex);
        progress = replication.workerProgress;
    }
    if (progress != replication.shownProgress && !replication.automaticRun) {
        replication.shownProgress = progress;
        if (progress.rfind("Warte ", 0) == 0) {
            SDL_Log("%s", progress.c_str());
            setStatus(progress);
        } else {
            setStatus("Replikation läuft: " + progress);
        }
    }
    if (!replication.workerDone.load()) {
        return;
    }
    replication.workerThread.join();
    replication.assertNoWorker();
    if (!replication.workerFailure.empty()) {
        reportWorkerFailure();
        return;
    }
    if (replication.searchOnly) {
        showSearchResult();
        return;
    }
    const bool searched = replication.searchFirst;
    replication.searchFirst = false;
    if (searched && !applyLanPart()) {
        return;
    }
    if (!replication.catalogHost.empty()) {
        showCatalog();
        return;
    }
    applyReplicationOutcome();
    if (searched && !replication.unconfirmedHosts.empty()) {
        askAcceptNewLanHost(!replication.workerDatabaseFilter.empty());
    }
}

// False when the polling ends here.
bool MainWindow::applyLanPart()
{
    replication.shownHosts = replication.foundHosts;
    if (!replication.lanSearchError.empty()) {
        SDL_Log("Suche im LAN: %s", replication.lanSearchError.c_str());
    }
    if (replication.hostResults.empty()) {
        if (!replication.unconfirmedHosts.empty()) {
            setStatus("Im LAN gefunden, noch nicht bestätigt: " +
                      LanHostAddress(replication.unconfirmedHosts.front().host));
            askAcceptNewLanHost(!replication.workerDatabaseFilter.empty());
            return false;
        }
        const std::string text = replication.lanSearchError.empty() ? std::string(kNobodyFound)
                                                                    : "Replizieren: " + replication.lanSearchError;
        SDL_Log("%s", text.c_str());
        admin.replicationLog.append("von Hand", text);
        setStatus(text);
        return false;
    }
    std::string list;
    for (const LanHost& host : replication.shownHosts) {
        list += (list.empty() ? "" : ", ") + LanHostAddress(host) + " (" + host.computer + ")";
    }
    if (!list.empty()) {
        SDL_Log("Im LAN gefunden: %s", list.c_str());
        admin.replicationLog.append("von Hand", "Im LAN gefunden: " + list);
    }
    bool changed = false;
    for (const NetHostResult& result : replication.hostResults) {
        if (result.ok && !result.results.empty() && !result.peer.identityId.empty()) {
            changed = notePeerName(result.peer.identityId, result.peer.name) || changed;
        }
    }
    if (changed) {
        saveSettings();
    }
    return true;
}

void MainWindow::applyReplicationOutcome()
{
    const std::string source = replication.automaticRun ? "automatisch" : "von Hand";
    std::string summary;
    if (replication.hostResults.empty()) {
        admin.replicationLog.append(source, "Keine Partner");
    }
    bool remembered = false;
    for (const NetHostResult& raw : replication.hostResults) {
        NetHostResult result = raw;
        result.peer = CleanPeer(raw.peer);
        const std::string described = DescribeHostResult(result);
        SDL_Log("Replikation %s: %s", result.ok ? "fertig" : "fehlgeschlagen", described.c_str());
        admin.replicationLog.append(source, described);
        for (const ReplicationResult& one : result.results) {
            for (const std::string& rejection : one.rejections) {
                SDL_Log("Abgelehnt: %s", rejection.c_str());
                admin.replicationLog.append(source, "Abgelehnt: " + rejection);
            }
        }
        summary += (summary.empty() ? "" : "; ") + described;
        // An entry without an ID ("host=" or "host=; name") takes the ID that answered at its first success,
        // which from then on is the only one accepted there.
        const std::vector<std::pair<std::string, std::string>> partners = config.settings.section(kSectionNetPartners);
        const bool listed = std::any_of(partners.begin(), partners.end(),
                                        [&](const auto& partner) { return partner.first == result.address; });
        const std::string entry = config.settings.get(kSectionNetPartners, result.address);
        if (listed && FirstSettingsField(entry).empty() && (result.ok || !result.results.empty()) &&
            !result.peer.identityId.empty()) {
            config.settings.set(kSectionNetPartners, result.address,
                                result.peer.identityId + "; " + result.peer.name + "; " + result.peer.fingerprint);
            SDL_Log("Rechner %s gemerkt: %s (%s)", result.address.c_str(), result.peer.name.c_str(),
                    result.peer.fingerprint.c_str());
            admin.replicationLog.append("Partner", "Rechner " + result.address + " gemerkt: " + result.peer.name +
                                                       " (" + result.peer.fingerprint + ")");
            remembered = true;
        }
    }
    if (remembered) {
        saveSettings();
    }
    for (const NetHostResult& result : replication.hostResults) {
        if (result.otherIdentity) {
            askAcceptOtherIdentity(result);
        }
    }
    summary = "Replikation: " + summary;
    bool onlyThere = false;
    bool anyShared = false;
    bool received = false;
    bool worthReporting = false;
    for (const NetHostResult& result : replication.hostResults) {
        onlyThere = onlyThere || !result.onlyThere.empty();
        anyShared = anyShared || !result.ok || !result.results.empty();
        if (!result.ok && (!result.results.empty() || (!result.notGranted && !result.unreachable))) {
            worthReporting = true;
        }
        for (const ReplicationResult& one : result.results) {
            received = received || one.received > 0;
            worthReporting = worthReporting || one.received > 0 || one.sent > 0;
        }
    }
    if (onlyThere) {
        summary += " (Datenbank → Neue Replik ...)";
    }
    if (!anyShared && !replication.workerDatabaseFilter.empty() && db.knowledgeBase) {
        summary = "Replizieren: kein Rechner hat \"" + db.knowledgeBase->name() + "\" (" + summary.substr(13) + ")";
    }
    const bool automatic = replication.automaticRun;
    replication.automaticRun = false;
    if (automatic && !worthReporting) {
        requestRedraw();
        return;
    }
    if (automatic) {
        summary = "Automatisch (" + LocalTimeText(NowUtcTimestamp()) + "): " + summary;
    }
    setStatus(summary);
    if (db.knowledgeBase && (!automatic || received)) {
        showReplicatedDatabase("Nach der Replikation", summary);
    }
    if (!replication.fetchedReplicaPath.empty()) {
        const std::string path = replication.fetchedReplicaPath;
        const std::string name = replication.fetchedReplicaName;
        replication.fetchedReplicaPath.clear();
        const bool arrived =
            std::any_of(replication.hostResults.begin(), replication.hostResults.end(), [](const auto& r) {
                return std::any_of(r.results.begin(), r.results.end(),
                                   [](const ReplicationResult& one) { return one.ok && one.received > 0; });
            });
        if (arrived) {
            if (hasUnsavedDocuments()) {
                setStatus("Replik geholt: " + name + " (Datenbank → Öffnen ...)");
            } else if (openDatabase(path)) {
                setStatus("Replik geholt: " + name);
            }
            SDL_Log("Replik geholt: %s (%s)", name.c_str(), path.c_str());
        }
    }
    requestRedraw();
}

void MainWindow::showReplicatedDatabase(const char* failureTitle, const std::string& status)
{
    // What this refresh shows needs no second one from the outside-change poll.
    db.knowledgeBase->changedElsewhere();
    std::string error;
    if (!db.knowledgeBase->reloadState(error)) {
        SDL_Log("%s: %s", failureTitle, error.c_str());
    }
    updateTitle();
    // The navigation and the list, each rebuilt once; the rows stay where the user scrolled them, even
    // when the selection is out of sight, since nothing here was the user's doing.
    const int scrolled = shell.documentList ? shell.documentList->scrollOffsetY() : 0;
    refreshList();
    if (shell.documentList) {
        shell.documentList->scrollToOffsetY(scrolled);
    }
    // After the title's own status text, which must not hide what happened.
    setStatus(status);
}

void MainWindow::pollOutsideChange()
{
    const std::uint32_t now = SDL_GetTicks();
    if (!db.knowledgeBase || !IsDue(now, replication.nextOutsideCheck)) {
        return;
    }
    replication.nextOutsideCheck = now + kOutsideCheckMs;
    // A running worker or pruning writes the file itself; its outcome refreshes the window.
    if (replication.workerThread.joinable() || admin.pruner.running() || !db.knowledgeBase->changedElsewhere()) {
        return;
    }
    // Another program (a replication from the command line, another window) committed to the open
    // file: the lists, folders and the own ID's read marks are re-read as after a replication here,
    // since that program rebuilt the file's mark state for its own ID.
    SDL_Log("Datenbank von außen geändert: %s", db.knowledgeBase->path().c_str());
    showReplicatedDatabase("Nach einer Änderung von außen", "Von außen geändert: " + db.knowledgeBase->name());
}

void MainWindow::allowNetReplicationAnswered(int result)
{
    if (result != kResultYes) {
        return;
    }
    setNetReplication(true);
    bool allowed = false;
    try {
        allowed = db.knowledgeBase && db.knowledgeBase->netReplication();
    } catch (const std::exception& failure) {
        SDL_Log("Replizieren: %s", failure.what());
    }
    if (allowed) {
        startReplication(true, "", false);
    }
}

int MainWindow::replicationInterval() const
{
    return std::max(1, std::atoi(config.settings.get(kSectionReplication, "Interval", "10").c_str()));
}

int MainWindow::afterSaveDelay() const
{
    return std::max(0, std::atoi(config.settings.get(kSectionReplication, "AfterSave", "30").c_str()));
}

void MainWindow::noteDocumentSaved()
{
    if (config.autoReplication && afterSaveDelay() > 0) {
        replication.afterSaveReplication = SDL_GetTicks() + std::uint32_t(afterSaveDelay()) * 1000u;
    }
}

void MainWindow::noteDatabaseRenamed()
{
    replication.afterSaveReplication = 0;
    noteDocumentSaved();
}

void MainWindow::autoReplicate()
{
    const std::uint32_t now = SDL_GetTicks();
    if (replication.nextAutoReplication == 0) {
        if (demoPlayer && config.settings.get(kSectionReplication, "Auto").empty()) {
            config.autoReplication = false;
        }
        replication.nextAutoReplication =
            now +
            std::uint32_t(std::max(0, std::atoi(config.settings.get(kSectionReplication, "StartDelay", "5").c_str()))) *
                1000u;
        // 0 means "not set yet"; a start exactly at tick 0 is one millisecond late.
        replication.nextAutoReplication += replication.nextAutoReplication == 0 ? 1 : 0;
    }
    if (!config.autoReplication || replication.workerThread.joinable() || !hasUsableIdentity()) {
        return;
    }
    const bool due = (replication.afterSaveReplication != 0 && IsDue(now, replication.afterSaveReplication)) ||
                     IsDue(now, replication.nextAutoReplication);
    if (!due) {
        return;
    }
    replication.afterSaveReplication = 0;
    replication.nextAutoReplication = now + std::uint32_t(replicationInterval()) * 60000u;
    startReplication(false, "", true);
}
