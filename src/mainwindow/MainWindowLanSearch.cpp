// Other computers: the LAN search and the host list of a new replica, a host's catalog and fetching a
// replica from it, and the two questions about a host's ID. A host is trusted only as the user
// confirmed it: a LAN answer proves nothing, so a host that no partner entry vouches for is asked about
// with the ID and fingerprint its TLS handshake proved before anything is replicated, and the
// connection then insists on exactly that ID.
// State: owns replication; reads dialogs, config, id, admin.
#include "mainwindow/MainWindow.h"

#include "core/SettingsKeys.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/FetchReplicaDialog.h"
#include "mainwindow/HostSearchDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/PeerSettings.h"
#include "replication/NetSocket.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstdlib>

using namespace zumbra;

namespace {

// Shared by the two questions about a host's ID, askAcceptOtherIdentity and askAcceptNewLanHost.
const int kYesNoWarning = GuiMessageBoxDialog::kYesButton | GuiMessageBoxDialog::kNoButton |
                          GuiMessageBoxDialog::kWarningIcon | GuiMessageBoxDialog::kCentred;

} // namespace

// Builds the search options from scratch, so nothing of an earlier search remains. Ports from the
// settings replace the default list as a whole; they are not added to it.
void MainWindow::prepareLanSearch()
{
    replication.lanSearch = LanSearchOptions();
    replication.lanSearch.ports = DefaultNetPorts();
    replication.lanSearch.waitMs = 1500;
    replication.lanSearch.targets = SplitCommaList(config.settings.get(kSectionNetwork, "Search"));
    std::vector<std::uint32_t> ports;
    for (const std::string& item : SplitCommaList(config.settings.get(kSectionNetwork, "SearchPorts"))) {
        const int port = std::atoi(item.c_str());
        // atoi gives 0 for text without a leading number, so this range test drops both words and
        // impossible ports: "abc, 70000, 7778" leaves 7778. If nothing is left, the default ports
        // stay.
        if (port >= 1 && port <= 65535) {
            ports.push_back(std::uint32_t(port));
        }
    }
    if (!ports.empty()) {
        replication.lanSearch.ports = ports;
    }
}

// Starts the worker for a search alone, without replicating.
void MainWindow::searchLanForReplica()
{
    // joinable stays true until the thread is joined, even if its work is done. The test comes
    // before any option is changed, because the worker may still be using them.
    if (replication.workerThread.joinable()) {
        setStatus("Die Replikation läuft schon");
        return;
    }
    prepareLanSearch();
    // The flags tell the worker and its follow-up what kind of run this is, so they are all set
    // before the launch, including those a former run may have left on.
    replication.searchOnly = true;
    replication.searchFirst = false;
    replication.automaticRun = false;
    replication.catalogHost.clear();
    resetWorkerJob();
    SDL_Log("Neue Replik: suche im LAN");
    std::string error;
    if (!launchWorker(error)) {
        // No result will come from a worker that did not start, so the mark of a search run is
        // taken back.
        replication.searchOnly = false;
        setStatus("Nicht gestartet: " + error);
        return;
    }
    setStatus("Neue Replik: suche Rechner im LAN ...");
}

// Merges the hosts found in the LAN with the remembered partners into one list. Hosts that
// answered come first, then the partners that no answer matched.
void MainWindow::showSearchResult()
{
    replication.searchOnly = false;
    replication.shownHosts.clear();
    for (const LanHost& host : replication.foundHosts) {
        // Names and fingerprints come from other computers, so the list, the log and the dialog
        // work with the cleaned copies.
        replication.shownHosts.push_back(CleanLanHost(host));
    }
    if (!replication.lanSearchError.empty()) {
        SDL_Log("Suche im LAN: %s", replication.lanSearchError.c_str());
        setStatus("Rechner suchen: " + replication.lanSearchError);
        return;
    }
    SDL_Log("Suche im LAN: %d Tovix-Instanzen gefunden", int(replication.shownHosts.size()));
    setStatus("");
    HostSearchDialog* dialog = ShowHostSearchDialog(
        "Rechner mit Tovix (im LAN gefunden oder schon bekannt): welche Datenbanken bieten sie an?");
    if (!dialog) {
        return;
    }
    // Runs parallel to the rows of the dialog: each row added below adds its address here, and
    // hostSearchAnswered turns the selected index back into an address. Both lists must grow in
    // step.
    replication.hostRowAddresses.clear();
    const std::vector<std::pair<std::string, std::string>> entries = config.settings.section(kSectionNetPartners);
    // One flag for each partner entry, set when a found host matches it, so that the second loop
    // does not list the partner again.
    std::vector<bool> marked(entries.size(), false);
    std::vector<HostRow> rows;
    for (const LanHost& host : replication.shownHosts) {
        const std::string address = LanHostAddress(host);
        bool known = false;
        // There is no early exit, because several entries can match one host: one by its address
        // and another by its ID under an old address. Both get marked, and the host still has a
        // single row.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string entryId = SplitPartnerFields(entries[i].second)[0];
            // An entry without an ID can match by address alone. Without the test for empty, it
            // would also match a host whose identity is empty.
            if (entries[i].first == address || (!entryId.empty() && entryId == host.identity)) {
                marked[i] = true;
                known = true;
            }
        }
        rows.push_back(HostRow{address, host.computer, host.name + " (" + host.fingerprint + ")",
                               known ? "im LAN, bekannt" : "im LAN"});
        replication.hostRowAddresses.push_back(address);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (marked[i]) {
            continue;
        }
        const std::vector<std::string> fields = SplitPartnerFields(entries[i].second);
        // Fields 1 and 2 are name and fingerprint, in the order rememberCatalogHost writes them.
        // An entry without a name shows an empty column instead of empty brackets.
        rows.push_back(
            HostRow{entries[i].first, "", fields[1].empty() ? "" : fields[1] + " (" + fields[2] + ")", "bekannt"});
        replication.hostRowAddresses.push_back(entries[i].first);
    }
    dialog->setRows(rows);
    // The number covers just the hosts that answered: two found and three more remembered make
    // five rows but "2 im LAN gefunden".
    dialog->setHint(rows.empty() ? "Keine gefunden: es antworten nur Tovix, die etwas zum Replizieren anbieten "
                                   "(Firewall: UDP 7777-7779); sonst \"Anderer Rechner ...\""
                                 : std::to_string(replication.shownHosts.size()) + " im LAN gefunden");
    awaitDialog(DialogKind::HostSearch, dialog);
}

// Carries out the button chosen in the host list; a result not named here just ends the dialog.
void MainWindow::hostSearchAnswered(GuiWindow* dialog, int result)
{
    if (result == HostSearchDialog::kSearchAgain) {
        searchLanForReplica();
    } else if (result == HostSearchDialog::kAnotherHost) {
        askOtherHost();
    } else if (result == HostSearchDialog::kFetchCatalog) {
        const int row = static_cast<HostSearchDialog*>(dialog)->selectedIndex();
        // The index is negative without a selection, and the upper bound keeps it inside the
        // address list.
        if (row >= 0 && row < int(replication.hostRowAddresses.size())) {
            fetchCatalog(replication.hostRowAddresses[std::size_t(row)]);
        }
    }
}

void MainWindow::askOtherHost()
{
    if (replication.workerThread.joinable()) {
        setStatus("Die Replikation läuft schon");
        return;
    }
    const std::vector<std::pair<std::string, std::string>> entries = config.settings.section(kSectionNetPartners);
    // The first remembered partner is offered as the default text, or nothing when there is none.
    awaitDialog(DialogKind::OtherHost, ShowInputDialog("Anderer Rechner: Name oder IP-Adresse, wahlweise mit :Port",
                                                       "Rechner wählen", entries.empty() ? "" : entries[0].first, 0));
}

void MainWindow::otherHostAnswered(GuiWindow* dialog, int result)
{
    if (result == kResultOk) {
        fetchCatalog(Trimmed(static_cast<GuiInputDialog*>(dialog)->text()));
    }
}

// Asks one host for the databases it offers. The address, a running worker and the own ID are
// checked first, and nothing in the replication state changes until these checks have passed.
void MainWindow::fetchCatalog(const std::string& host)
{
    std::string name;
    std::uint32_t port = 0;
    // Only checks the form of the address; the split parts are not used further, and the worker
    // gets the text as it was given. As it may be malformed, it is sanitized before it is shown.
    if (!SplitHostPort(host, name, port)) {
        setStatus("Ungültige Adresse: " + SanitizePeerText(host));
        return;
    }
    if (replication.workerThread.joinable()) {
        setStatus("Die Replikation läuft schon");
        return;
    }
    if (!hasUsableIdentity()) {
        setStatus("Nur lesbar: zum Replizieren die ID entsperren (Extras → ID ...)");
        return;
    }
    // The partner list shrinks to this one host, paired with the first field of its entry, the
    // remembered ID. For a host without an entry that field is empty.
    replication.replicationPartners = {{host, FirstSettingsField(config.settings.get(kSectionNetPartners, host))}};
    // A filled catalogHost marks the run as a catalog query. searchLanForReplica clears it, as do
    // showCatalog and a failed launch.
    replication.catalogHost = host;
    replication.searchOnly = false;
    replication.searchFirst = false;
    replication.automaticRun = false;
    resetWorkerJob();
    SDL_Log("Katalog von %s", host.c_str());
    std::string error;
    if (!launchWorker(error)) {
        replication.catalogHost.clear();
        setStatus("Nicht gestartet: " + error);
        return;
    }
    setStatus("Frage " + host + " ...");
}

// Shows the answer to fetchCatalog, or its error in the status line.
void MainWindow::showCatalog()
{
    replication.catalogHost.clear();
    // A copy, because the user may take a while to choose, and the selected row must still point
    // into the list that was shown.
    replication.shownCatalog = replication.workerCatalog;
    NetHostCatalog& catalog = replication.shownCatalog;
    // Cleaned once in the stored copy, so the dialog here and the partner entry written by
    // rememberCatalogHost use the same text.
    catalog.peer = CleanPeer(catalog.peer);
    if (!catalog.ok) {
        SDL_Log("Katalog von %s: %s", catalog.address.c_str(), catalog.error.c_str());
        setStatus("Neue Replik: " + catalog.address + ": " + catalog.error);
        return;
    }
    SDL_Log("Katalog von %s (%s): %d Datenbanken", catalog.address.c_str(), catalog.peer.name.c_str(),
            int(catalog.entries.size()));
    setStatus("");
    FetchReplicaDialog* dialog = ShowFetchReplicaDialog(catalog.address + " (ID " + catalog.peer.name + ", " +
                                                        catalog.peer.fingerprint + ") bietet an:");
    if (!dialog) {
        return;
    }
    // Same order as the catalog's entries, because fetchReplicaAnswered uses the row number as an
    // index into them. A local path marks a database that exists here already.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const NetCatalogEntry& entry : catalog.entries) {
        rows.emplace_back(entry.name, entry.localPath);
    }
    dialog->setRows(rows);
    dialog->setHint(rows.empty()
                        ? "Der Rechner bietet keine Datenbank an"
                        : "Holen: neue Replik im Tovix-Verzeichnis (\"schon hier\": mit dem Rechner replizieren)");
    awaitDialog(DialogKind::FetchReplica, dialog);
}

// Gets the selected database: one that exists here is replicated with the host, another one is
// first created as an empty replica and then filled by the same kind of run.
void MainWindow::fetchReplicaAnswered(GuiWindow* dialog, int result)
{
    const int row = static_cast<FetchReplicaDialog*>(dialog)->selectedIndex();
    const NetHostCatalog& catalog = replication.shownCatalog;
    if (result != kResultOk || row < 0 || row >= int(catalog.entries.size())) {
        return;
    }
    // Entry and address are copied, so they do not depend on shownCatalog while the calls below
    // change the replication state.
    const NetCatalogEntry entry = catalog.entries[std::size_t(row)];
    const std::string address = catalog.address;
    if (!entry.localPath.empty()) {
        SDL_Log("Gibt es hier schon: %s; repliziere mit %s", entry.name.c_str(), address.c_str());
        // The host is remembered before the run starts, so the entry with its ID is already in the
        // settings by then. The same order holds for a new replica below.
        rememberCatalogHost();
        startReplication(false, address, false);
        return;
    }
    std::string path;
    std::string error;
    // Comes before the host is remembered: if the replica cannot be created, no partner entry is
    // written and no run starts.
    if (!CreateEmptyReplica(id.identity, config.databaseFolder, entry, path, error)) {
        setStatus("Replik nicht angelegt: " + error);
        return;
    }
    SDL_Log("Replik angelegt: %s (%s von %s)", path.c_str(), entry.name.c_str(), address.c_str());
    admin.replicationLog.append("Partner", "Neue Replik: " + entry.name + " von " + address);
    rememberCatalogHost();
    updateNetOffer();
    // Set before the start and only for a replica created just now; the branch for an existing
    // database returns without touching these two fields.
    replication.fetchedReplicaPath = path;
    replication.fetchedReplicaName = entry.name;
    startReplication(false, address, false);
}

// Writes a partner entry for the host of the shown catalog unless one with an ID exists. An entry
// whose ID field is empty is completed.
void MainWindow::rememberCatalogHost()
{
    const NetHostCatalog& catalog = replication.shownCatalog;
    // A remembered ID is not replaced here, even if the catalog came with a different one. Such a
    // change goes through the question of askAcceptOtherIdentity.
    if (!FirstSettingsField(config.settings.get(kSectionNetPartners, catalog.address)).empty()) {
        return;
    }
    const NetPeer& peer = catalog.peer;
    // ID, name and fingerprint separated by semicolons: FirstSettingsField reads the ID back, and
    // SplitPartnerFields gives the three as fields 0, 1 and 2.
    config.settings.set(kSectionNetPartners, catalog.address,
                        peer.identityId + "; " + peer.name + "; " + peer.fingerprint);
    saveSettings();
    SDL_Log("Rechner gemerkt: %s (%s)", catalog.address.c_str(), peer.name.c_str());
    admin.replicationLog.append("Partner", "Rechner " + catalog.address + " gemerkt: " + peer.name + " (" +
                                               peer.fingerprint + ")");
}

// Asks whether a remembered host that now shows another ID should be remembered with the new one.
// The old entry stays in force until the answer is yes.
void MainWindow::askAcceptOtherIdentity(const NetHostResult& result)
{
    // The cleaned form serves for the question and is also what gets saved, so the entry matches
    // what the user has read.
    const NetPeer peer = CleanPeer(result.peer);
    // The key joins address and ID, so a host that turns up with yet another ID counts as a new
    // case.
    if (!replication.askedOtherIdentities.insert(result.address + "|" + peer.identityId).second ||
        dialogs.kind != DialogKind::None) {
        return;
    }
    const std::vector<std::string> remembered =
        SplitPartnerFields(config.settings.get(kSectionNetPartners, result.address));
    SDL_Log("Rechner %s meldet sich mit einer anderen ID: %s (%s) statt %s (%s)", result.address.c_str(),
            peer.name.c_str(), peer.fingerprint.c_str(), remembered[1].c_str(), remembered[2].c_str());
    // The answer arrives later with nothing but a button result, so host and peer are kept here
    // for otherIdentityAnswered.
    replication.otherIdentityHost = result;
    replication.otherIdentityHost.peer = peer;
    awaitDialog(DialogKind::OtherIdentity,
                ShowMessageBox("Der Rechner " + result.address +
                                   " meldet sich mit einer anderen ID:\n\nbisher: " + remembered[1] + " (" +
                                   remembered[2] + ")\njetzt: " + peer.name + " (" + peer.fingerprint +
                                   ")\n\nHat er eine neue ID angelegt, die neue merken. Wenn nicht: Nein (dann gibt "
                                   "sich jemand als dieser Rechner aus).\n\nDie neue ID merken?",
                               "Andere ID", kYesNoWarning, -1, -1));
}

// Yes overwrites the partner entry and saves it, but starts no run; the status line points to
// Strg+R for that. With any other result the old entry stays as it is.
void MainWindow::otherIdentityAnswered(int result)
{
    const std::string address = replication.otherIdentityHost.address;
    const NetPeer peer = replication.otherIdentityHost.peer;
    if (result == kResultYes) {
        config.settings.set(kSectionNetPartners, address, peer.identityId + "; " + peer.name + "; " + peer.fingerprint);
        saveSettings();
        SDL_Log("Rechner %s neu gemerkt: %s (%s)", address.c_str(), peer.name.c_str(), peer.fingerprint.c_str());
        admin.replicationLog.append("Partner", "Rechner " + address + " neu gemerkt: " + peer.name + " (" +
                                                   peer.fingerprint + ")");
        setStatus("Rechner " + address + " mit der ID " + peer.name + " gemerkt; Strg+R repliziert");
    } else {
        SDL_Log("Rechner %s: andere ID nicht übernommen: %s", address.c_str(), peer.fingerprint.c_str());
        setStatus("Rechner " + address + ": andere ID nicht übernommen, nicht repliziert");
    }
    requestRedraw();
}

// The first host of the search that no partner entry vouches for, once per host and ID in this run. The
// question shows and the partner entry pins only the key the host proved; a host whose proven key is
// not the one its LAN answer claims is turned away without a question and never remembered.
void MainWindow::askAcceptNewLanHost(bool openDatabaseOnly)
{
    for (const ReplicationState::UnconfirmedHost& candidate : replication.unconfirmedHosts) {
        const LanHost& host = candidate.host;
        const NetPeer& proven = candidate.proven;
        const std::string address = LanHostAddress(host);
        // Tested before the candidate is marked as asked, so a host that has to wait for an open
        // dialog can still be asked about in a later call.
        if (dialogs.kind != DialogKind::None) {
            return;
        }
        // Uses the ID from the LAN answer, since a proven one may be missing. The same address
        // with a different ID gets a key of its own.
        const std::string askedKey = address + "|" + host.identity;
        if (replication.askedNewHosts.count(askedKey) != 0) {
            continue;
        }
        // Without a proven ID there is nothing to confirm. If the probe failed, that is reported
        // once and the host is marked; without an error it stays unmarked, so a later call can
        // look at it again.
        if (proven.identityId.empty()) {
            if (!candidate.probeError.empty()) {
                replication.askedNewHosts.insert(askedKey);
                SDL_Log("Im LAN gefunden, nicht erreichbar: %s (%s)", address.c_str(), candidate.probeError.c_str());
                setStatus("Im LAN gefunden, nicht erreichbar: " + address + " (" + candidate.probeError + ")");
            }
            continue;
        }
        replication.askedNewHosts.insert(askedKey);
        // Both values must agree with the LAN answer. If the answer names ID A and the handshake
        // proves ID B, the host is logged as rejected and the loop goes on to the next one. The
        // mark set just above keeps the message from repeating.
        if (proven.identityId != host.identity || proven.fingerprint != host.fingerprint) {
            const std::string text = "Rechner " + address + " abgewiesen: er gibt sich im LAN als " + host.name + " (" +
                                     host.fingerprint + ") aus, beweist aber den Schlüssel " + proven.fingerprint;
            SDL_Log("%s", text.c_str());
            admin.replicationLog.append("Partner", text);
            setStatus(text);
            continue;
        }
        SDL_Log("Im LAN gefunden, noch nicht bestätigt: %s (%s, %s)", address.c_str(), host.name.c_str(),
                proven.fingerprint.c_str());
        // The whole candidate is kept, because newLanHostAnswered needs the host's address and
        // name as well as the proven ID and fingerprint.
        replication.newLanHost = candidate;
        // Remembers the scope of the interrupted run, so that a yes starts replication with the
        // same one.
        replication.newLanHostOpenDatabaseOnly = openDatabaseOnly;
        awaitDialog(DialogKind::NewLanHost,
                    ShowMessageBox("Im LAN gefunden: " + address + " (" + host.computer + ")\n\nID: " + host.name +
                                       "\nFingerabdruck: " + proven.fingerprint +
                                       "\n\nVergleichen Sie den Fingerabdruck mit dem, den dieser Rechner unter "
                                       "Extras → ID ... zeigt. Repliziert wird nur mit genau dieser ID.\n\nMit "
                                       "diesem Rechner replizieren und ihn merken?",
                                   "Neuer Rechner", kYesNoWarning, -1, -1));
        // One question at a time. The remaining candidates are not marked yet and get their turn
        // in a later call.
        return;
    }
}

// Yes saves the host as a partner and starts replicating with it at once, unlike
// otherIdentityAnswered. With any other result nothing is saved.
void MainWindow::newLanHostAnswered(int result)
{
    // Copied before the slot is emptied on the next line; host and proven below refer to this copy
    // and would otherwise refer to a blank candidate.
    const ReplicationState::UnconfirmedHost confirmed = replication.newLanHost;
    replication.newLanHost = ReplicationState::UnconfirmedHost();
    const LanHost& host = confirmed.host;
    const NetPeer& proven = confirmed.proven;
    const std::string address = LanHostAddress(host);
    if (result != kResultYes) {
        SDL_Log("Rechner %s nicht übernommen", address.c_str());
        setStatus("Rechner " + address + " nicht übernommen, nicht repliziert");
        return;
    }
    // ID and fingerprint are taken from the handshake, not from the LAN answer. The entry is saved
    // before the run starts, so it remains even if that run fails.
    config.settings.set(kSectionNetPartners, address, proven.identityId + "; " + host.name + "; " + proven.fingerprint);
    saveSettings();
    SDL_Log("Rechner hinzugefügt: %s (%s)", address.c_str(), host.name.c_str());
    admin.replicationLog.append("Partner", "Rechner hinzugefügt: " + address + " (" + host.name + ", im LAN gefunden)");
    startReplication(replication.newLanHostOpenDatabaseOnly, address, false);
}
