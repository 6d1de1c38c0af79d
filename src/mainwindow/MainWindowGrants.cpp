// Grants: which other IDs may replicate this computer's database folder over the network, the
// requests of those who knocked without a grant, and the IDs blocked here. The settings file is their
// store; the server's threads read the granted and refused IDs only under netLock, and every writer
// here takes it for them.
// State: owns replication; reads config, id, db, admin.
#include "mainwindow/MainWindow.h"

#include "core/BlockedIdentities.h"
#include "core/SettingsKeys.h"
#include "core/Timestamp.h"
#include "mainwindow/GrantsDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/PeerSettings.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

// Brings the running program in line with the settings: it installs the block list and then
// rebuilds the granted IDs. Whoever changes grants or blocks in the settings has to call it
// afterwards, or the old state stays in force.
void MainWindow::reloadGrants()
{
    BlockedIdentities::install(BlockedIdentities::read(config.settings));
    // Held until the function returns, so that no server thread sees the map between clearing and
    // refilling.
    MutexLock lock(replication.netLock);
    replication.grantedIds.clear();
    for (const auto& [identityId, value] : config.settings.section(kSectionNetGrants)) {
        // A blank value does not count as a grant. The second field is the fingerprint kept with
        // the ID.
        if (!Trimmed(value).empty()) {
            replication.grantedIds.emplace(identityId, SplitGrantFields(value)[1]);
        }
    }
}

void MainWindow::grantIdentity(const std::string& identityId, const std::string& rawName,
                               const std::string& rawFingerprint)
{
    const std::string name = SanitizePeerText(rawName);
    const std::string fingerprint = SanitizePeerText(rawFingerprint);
    // An existing grant keeps the name and fingerprint it was stored with; only an ID without one
    // gets a new entry.
    if (config.settings.get(kSectionNetGrants, identityId).empty()) {
        // The separator keeps the value from being blank even if name and fingerprint are both
        // empty, so reloadGrants still counts it as a grant.
        config.settings.set(kSectionNetGrants, identityId, name + "; " + fingerprint);
    }
    config.settings.remove(kSectionNetRequests, identityId);
    saveSettings();
    reloadGrants();
    {
        // reloadGrants has taken and released netLock by itself, so it is taken again here for the
        // refused IDs.
        MutexLock lock(replication.netLock);
        replication.refusedIds.erase(identityId);
    }
    SDL_Log("Freigegeben: %s (%s)", name.c_str(), fingerprint.c_str());
    admin.replicationLog.append("Freigabe", "Freigegeben: " + name + " (" + fingerprint + ")");
}

// Without a request the name and fingerprint come from the row shown, so that the grant remembers the
// fingerprint the server compares.
void MainWindow::allowIdentity(const std::string& identityId)
{
    const std::string request = config.settings.get(kSectionNetRequests, identityId);
    std::string name = FirstSettingsField(request);
    std::string fingerprint = SplitGrantFields(request)[1];
    if (request.empty()) {
        if (const auto row = replication.grantRowsById.find(identityId); row != replication.grantRowsById.end()) {
            name = row->second.first;
            fingerprint = row->second.second;
        }
    }
    grantIdentity(identityId, name, fingerprint);
    setGrantsStatus("Freigegeben: " + name);
    refreshGrantsDialog();
}

// Serves all three kinds of row in the dialog. For a blocked ID it lifts the block and stops
// there; otherwise it deletes grant and request together.
void MainWindow::removeGrant(const std::string& identityId)
{
    if (!config.settings.get(kSectionBlocked, identityId).empty()) {
        unblockIdentity(identityId);
        return;
    }
    config.settings.remove(kSectionNetGrants, identityId);
    // If the request stayed, the row would come back as "Anfrage" at the next refresh, because
    // only a grant hides it.
    config.settings.remove(kSectionNetRequests, identityId);
    saveSettings();
    reloadGrants();
    SDL_Log("Freigabe entfernt: %s", identityId.c_str());
    admin.replicationLog.append("Freigabe", "Freigabe entfernt: " + identityId);
    setGrantsStatus("Entfernt");
    refreshGrantsDialog();
}

void MainWindow::blockIdentity(const std::string& identityId)
{
    // Checked before anything is written, so the own ID can never enter the block list this way.
    if (identityId == id.identity.id) {
        setGrantsStatus("Die eigene ID lässt sich nicht sperren");
        return;
    }
    // An ID that is not among the rows last shown is recorded under its UUID with no fingerprint.
    std::string name = identityId;
    std::string fingerprint;
    if (const auto row = replication.grantRowsById.find(identityId); row != replication.grantRowsById.end()) {
        name = row->second.first;
        fingerprint = row->second.second;
    }
    // The order is name, fingerprint, time; refreshGrantsDialog reads the third field back for its
    // "seit" text.
    config.settings.set(kSectionBlocked, identityId, name + "; " + fingerprint + "; " + NowUtcTimestamp());
    config.settings.remove(kSectionNetGrants, identityId);
    config.settings.remove(kSectionNetRequests, identityId);
    saveSettings();
    reloadGrants();
    SDL_Log("ID gesperrt: %s (%s)", name.c_str(), identityId.c_str());
    admin.replicationLog.append("Freigabe", "ID gesperrt: " + name + " (" + fingerprint + ")");
    setGrantsStatus("Gesperrt: " + name + " – neue Einträge dieser ID nimmt dieser Rechner nicht mehr an");
    if (db.knowledgeBase) {
        refreshList();
    }
    refreshGrantsDialog();
}

// Lifts the block only. The grant was deleted by blockIdentity and does not return, so the ID has
// to be allowed again before it may replicate from here.
void MainWindow::unblockIdentity(const std::string& identityId)
{
    // Has to be read before the entry is removed, since the log and the status line still need the
    // name.
    const std::string name = FirstSettingsField(config.settings.get(kSectionBlocked, identityId));
    config.settings.remove(kSectionBlocked, identityId);
    saveSettings();
    reloadGrants();
    if (db.knowledgeBase) {
        // reloadGrants has already installed the block list without this ID, so this call runs
        // against the new state.
        db.knowledgeBase->forgetObsoleteRejections();
    }
    SDL_Log("Sperre aufgehoben: %s (%s)", name.c_str(), identityId.c_str());
    admin.replicationLog.append("Freigabe", "Sperre aufgehoben: " + name);
    setGrantsStatus("Sperre aufgehoben: " + name + "; Abgelehntes kommt bei der nächsten Replikation");
    if (db.knowledgeBase) {
        refreshList();
    }
    refreshGrantsDialog();
}

void MainWindow::showGrantsDialog()
{
    GrantsDialog* dialog = ShowGrantsDialog("Diese IDs dürfen die Datenbanken aus " + config.databaseFolder +
                                            " übers Netz replizieren (Anfragen: abgewiesen, bis freigegeben):");
    if (!dialog) {
        return;
    }
    // Stored before the refresh below, because refreshGrantsDialog and setGrantsStatus leave the
    // dialog alone as long as this pointer is null.
    replication.grantsDialog = dialog;
    awaitDialog(DialogKind::Grants, dialog);
    dialog->onAllow = [this](const std::string& identityId) { allowIdentity(identityId); };
    dialog->onBlock = [this](const std::string& identityId) { blockIdentity(identityId); };
    dialog->onRemove = [this](const std::string& identityId) { removeGrant(identityId); };
    refreshGrantsDialog();
    if (replication.netServer.isRunning()) {
        dialog->setStatus("Im Netz angeboten auf Port " + std::to_string(replication.netServer.port()));
    } else {
        dialog->setStatus("Nicht im Netz angeboten (keine Datenbank wird mit anderen Rechnern repliziert)");
    }
}

// Rebuilds the rows from the settings in the order grants, requests, blocks. Without a dialog it
// returns early, and grantRowsById keeps the rows last shown.
void MainWindow::refreshGrantsDialog()
{
    if (!replication.grantsDialog) {
        return;
    }
    std::vector<GrantRow> rows;
    std::set<std::string> granted;
    for (const auto& [key, value] : config.settings.section(kSectionNetGrants)) {
        const std::vector<std::string> fields = SplitGrantFields(value);
        rows.push_back(GrantRow{key, fields[0].empty() ? key : fields[0], fields[1], "freigegeben", ""});
        // The same test as in reloadGrants: only an entry that really grants access hides a
        // request of the same ID.
        if (!Trimmed(value).empty()) {
            granted.insert(key);
        }
    }
    for (const auto& [key, value] : config.settings.section(kSectionNetRequests)) {
        if (granted.count(key) != 0) {
            continue;
        }
        // The fields are name, fingerprint, a detail text and the time of the request. They are
        // indexed without a size check, so SplitGrantFields has to return at least four entries
        // even for a short value.
        const std::vector<std::string> fields = SplitGrantFields(value);
        rows.push_back(GrantRow{key, fields[0], fields[1], "Anfrage",
                                fields[2] + (fields[3].empty() ? "" : ", " + LocalTimeText(fields[3]))});
    }
    for (const auto& [key, value] : config.settings.section(kSectionBlocked)) {
        const std::vector<std::string> fields = SplitGrantFields(value);
        rows.push_back(GrantRow{key, fields[0].empty() ? key : fields[0], fields[1], "gesperrt",
                                fields[2].empty() ? "" : "seit " + LocalTimeText(fields[2])});
    }
    // allowIdentity and blockIdentity look up names and fingerprints here, so the map must match
    // the rows on screen. If an ID appears twice, the later row wins, which puts a block before a
    // grant.
    replication.grantRowsById.clear();
    for (const GrantRow& row : rows) {
        replication.grantRowsById[row.identity] = {row.name, row.fingerprint};
    }
    replication.grantsDialog->setRows(rows);
    requestRedraw();
}

// Without a dialog the text is dropped, so the grant functions can also be called while none is
// open.
void MainWindow::setGrantsStatus(const std::string& text)
{
    if (replication.grantsDialog) {
        replication.grantsDialog->setStatus(text);
    }
    requestRedraw();
}
