// The ID of the main window: loading it at start, asking for its password when it is protected,
// resuming what waited for the unlock, and switching every database of the folder to a new ID. A locked
// ID still loads; the window then works read-only.
// State: owns id, admin; reads config, db, documents.
#include "mainwindow/MainWindow.h"

#include "core/DatabaseKeyCache.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/Timestamp.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/PasswordDialog.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <cerrno>
#include <cstring>
#include <set>

using namespace zumbra;

// An empty path creates an ID that exists in memory alone; otherwise the file is loaded or, if
// need be, created. identityFile is set before the outcome is known, so it names the file even
// after a failure. The ID is then blank, and identityAction recognises this by its empty id and
// offers nothing but the import.
void MainWindow::loadIdentity(const std::string& path)
{
    id.identityFile = path;
    std::string error;
    bool created = false;
    Identity loaded;
    const bool ok = path.empty() ? Identity::create(DefaultIdentityName(), loaded, error)
                                 : Identity::loadOrCreate(path, DefaultIdentityName(), loaded, created, error);
    if (!ok) {
        id.identity = Identity();
        SDL_Log("ID nicht geladen: %s", error.c_str());
        setStatus("ID nicht geladen: " + error);
        return;
    }
    id.identity = std::move(loaded);
    if (!id.identity.fileWarning.empty()) {
        SDL_Log("%s", id.identity.fileWarning.c_str());
    }
    KnowledgeBase::rememberIdentityKey(id.identity);
    if (path.empty()) {
        SDL_Log("ID nur im Speicher (Drehbuch)");
    } else {
        // Either format string takes exactly the one path argument; keep it so when changing the
        // texts.
        SDL_Log(created ? "ID angelegt: %s" : "ID geladen: %s", path.c_str());
    }
    // Has to come after identityFile is set, as the name of the left-over file is built from it.
    reportInterruptedSwitch();
    const char* protection = !id.identity.isProtected   ? ", ohne Passwort"
                             : id.identity.isUnlocked() ? ", mit Passwort"
                                                        : ", mit Passwort, gesperrt";
    SDL_Log("ID: %s (%s, %s)%s", id.identity.name.c_str(), id.identity.id.c_str(),
            Fingerprint(id.identity.publicKey).c_str(), protection);
}

// Opens the prompt and returns at once; the waiting action is remembered in id.pending and resumed
// by unlockClosed. If no prompt can be opened, id.pending stays untouched and nothing is resumed.
void MainWindow::askUnlock(const std::string& prompt, Pending pending)
{
    PasswordDialog* dialog = ShowPasswordDialog("Passwort", prompt, false);
    if (!dialog) {
        return;
    }
    deriveInPrompt(
        *dialog, id.identity,
        [](Identity& copy, const std::string& password, std::string& error) {
            std::string reason;
            // The precise reason goes to the log, while the prompt shows the same short text for
            // every failure.
            if (!copy.unlock(password, reason)) {
                SDL_Log("ID nicht entsperrt: %s", reason.c_str());
                error = "Falsches Passwort";
                return false;
            }
            return true;
        },
        [this](Identity& unlocked) {
            // Only the ID that was asked about takes the key; nothing replaces it while the prompt is open.
            if (unlocked.id == id.identity.id) {
                id.identity = unlocked;
                KnowledgeBase::rememberIdentityKey(id.identity);
            }
        });
    id.pending = pending;
    awaitDialog(DialogKind::Unlock, dialog);
}

// Connects a password prompt with a change to an ID. The work and the acceptance share one copy
// through the shared_ptr, which keeps it alive as long as the dialog holds either function. The
// caller's ID is copied here and not written to; it changes solely through what `accepted` does
// with the finished copy.
void MainWindow::deriveInPrompt(PasswordDialog& dialog, const Identity& identity, IdentityChange change,
                                std::function<void(Identity& changed)> accepted)
{
    auto copy = std::make_shared<Identity>(identity);
    dialog.work = [copy, change = std::move(change)](const std::string& password, std::string& error) {
        return change(*copy, password, error);
    };
    dialog.onAccepted = [copy, accepted = std::move(accepted)] { accepted(*copy); };
    // The status text is taken now, before the first progress note replaces it; an empty note
    // later puts it back.
    dialog.onProgress = [this, before = statusText()](const std::string& note) {
        setStatus(note.empty() ? before : note);
    };
}

// Handles the end of askUnlock's prompt. First come the cancelled cases, then the work common to
// each successful unlock, and last the step that was waiting.
void MainWindow::unlockClosed(int result)
{
    const Pending pending = id.pending;
    // Reset before anything is resumed: a resumed action may call askUnlock again, and clearing
    // the field afterwards would wipe the new entry.
    id.pending = Pending::None;
    // A database named for the start takes precedence over the last one used; with neither,
    // nothing is opened.
    const auto openStart = [this] {
        if (!id.startDatabase.empty()) {
            openDatabaseFile(id.startDatabase);
        } else if (id.startOpensLast) {
            openLastDatabase();
        }
    };
    // A cancelled save has its own ending: saveAfterUnlock is told of the refusal, and the ID
    // dialog does not open over the document.
    if (pending == Pending::SaveDocument && result != kResultOk) {
        saveAfterUnlock(false);
        return;
    }
    if (result != kResultOk) {
        if (pending == Pending::StartDatabase) {
            SDL_Log("ID bleibt gesperrt: Datenbanken nur lesbar");
            // At start a refused password still opens the database, with the ID locked. The status
            // is set afterwards, so that a message from the opening does not replace the hint on
            // how to unlock.
            openStart();
            setStatus("ID gesperrt: nur lesen (Extras → ID ... zum Entsperren)");
        } else {
            showIdentityDialog();
        }
        return;
    }
    SDL_Log("ID entsperrt: %s", id.identity.name.c_str());
    // The open database was given the ID while it was locked, so it has to receive the unlocked
    // one before the list is rebuilt.
    if (db.knowledgeBase) {
        std::string error;
        if (!db.knowledgeBase->setIdentity(id.identity, error)) {
            ShowError("ID", error);
        }
        if (db.knowledgeBase) {
            keepOnlyCurrentRevisions();
            refreshList();
        }
    }
    applyDocumentEditability();
    switch (pending) {
    case Pending::SaveDocument:
        saveAfterUnlock(true);
        return;
    case Pending::Rename:
        // 304 to 307 are kRename, kPassword, kNewIdentity and kImport from
        // MainWindowIdActions.cpp, which are local to that file. The action starts over from the
        // top and now passes its unlock test.
        identityAction(304);
        return;
    case Pending::Password:
        identityAction(305);
        return;
    case Pending::NewIdentity:
        identityAction(306);
        return;
    case Pending::Import:
        identityAction(307);
        return;
    case Pending::StartDatabase:
        // Outstanding hand-overs are settled before the database opens. The one about to be opened
        // is passed along, since it is not open yet and may lie outside the database folder, where
        // the scan would miss it.
        finishIdentitySwitch(!id.startDatabase.empty() ? id.startDatabase : lastDatabasePath());
        openStart();
        requestRedraw();
        return;
    default:
        admin.identityDialogNote = "ID entsperrt";
        showIdentityDialog();
        return;
    }
}

// ---- Switching the ID ----

std::string MainWindow::BackupIdentityPath(const std::string& idFile, const std::string& tag)
{
    // With the tag ".alt-" on 2026-01-31 "anna.id" gives "anna.alt-2026-01-31.id", then
    // "anna.alt-2026-01-31-2.id" and so on up to "-99". The date is the first ten characters of
    // the UTC time stamp, so the name can differ from the local day around midnight.
    const std::filesystem::path folder = Utf8ToPath(idFile).parent_path();
    const std::string base = FileStem(idFile) + tag + NowUtcTimestamp().substr(0, 10);
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate =
            PathToUtf8(folder / Utf8ToPath(base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".id"));
        std::error_code error;
        // symlink_status looks at the link and not at its target, so a link that points nowhere
        // also counts as a name in use.
        if (!std::filesystem::exists(std::filesystem::symlink_status(Utf8ToPath(candidate), error))) {
            return candidate;
        }
    }
    // Every name of the day is taken: a backup never takes the place of an earlier one.
    return std::string();
}

// Returns the reason as the end of a sentence, or an empty text when the switch may go ahead. The
// quick tests come first, because the last one opens the databases of the folder one after the
// other.
std::string MainWindow::identitySwitchBlocker()
{
    // Without an ID there is nothing to hand over, so nothing can stand in the way.
    if (id.identity.id.empty()) {
        return std::string();
    }
    if (!id.identity.isUnlocked()) {
        return "die bisherige ID ist gesperrt";
    }
    if (!documents.open.empty()) {
        return "zuerst alle Dokumentfenster schließen";
    }
    if (isReplicating()) {
        return "die Replikation läuft";
    }
    if (db.knowledgeBase && !db.knowledgeBase->isWritable()) {
        return "die geöffnete Datenbank ist nur lesbar";
    }
    if (config.databaseFolder.empty()) {
        return std::string();
    }
    // A switch should not get stuck halfway, so one database that cannot be opened or written
    // stops it before it begins. The current database was already tested above through its open
    // object.
    for (const KbFileInfo& file : KbDirectory::scan(config.databaseFolder).files) {
        if (isCurrentDatabase(file.path)) {
            continue;
        }
        std::string error;
        std::unique_ptr<KnowledgeBase> other = KnowledgeBase::open(file.path, id.identity, error);
        if (!other) {
            return LastPathComponent(file.path) + " lässt sich nicht öffnen (" + error + ")";
        }
        if (!other->isWritable()) {
            return LastPathComponent(file.path) + " ist nur lesbar";
        }
    }
    return std::string();
}

void MainWindow::switchDatabaseIdentity(KnowledgeBase& database, const Identity& newId,
                                        const IdentitySuccession& handOver, SwitchTally& tally)
{
    // The first count is of documents encrypted anew, the second of those that could not be read.
    // Both start at zero and are added even after a failure, so the totals also include what a
    // database reported before it gave up. The caller goes on with the next database either way.
    int counts[2] = {0, 0};
    std::string error;
    if (database.switchIdentity(newId, handOver, counts, error)) {
        ++tally.databases;
    } else {
        SDL_Log("Nicht umgestellt: %s: %s", database.path().c_str(), error.c_str());
        tally.notSwitched.push_back(LastPathComponent(database.path()));
    }
    tally.reencrypted += counts[0];
    tally.unreadable += counts[1];
}

// The order protects the keys: the new ID is on disk as a temporary file and the old file is
// backed up before the first database is handed over. After that come the databases, the ID file,
// the settings and finally the ID in memory. newId is taken by value because callers pass
// admin.pendingIdentity, which the first statement clears.
void MainWindow::switchIdentity(Identity newId, const std::string& targetFile, bool replaceFile,
                                const std::string& label)
{
    admin.pendingIdentity = Identity();
    const auto refuse = [&](const std::string& note) {
        admin.identityDialogNote = label + ": " + note;
        showIdentityDialog();
    };
    const std::string reason = identitySwitchBlocker();
    if (!reason.empty()) {
        SDL_Log("%s nicht möglich: %s", label.c_str(), reason.c_str());
        refuse("nicht möglich, " + reason);
        return;
    }
    // The suffix must match the one in reportInterruptedSwitch, which looks for this file at the
    // next start.
    const std::string temporary = targetFile + ".neu";
    if (PathExists(temporary)) {
        // The new ID of a switch that broke off: it may be the only key of databases handed over already.
        SDL_Log("%s nicht möglich: %s liegt noch da", label.c_str(), temporary.c_str());
        refuse("nicht möglich, eine unterbrochene Umstellung hat die neue ID als " + temporary +
               " hinterlassen (erst importieren oder beiseitelegen)");
        return;
    }
    std::error_code sameError;
    // True when importIdentity chose the imported file itself as the target. That file already
    // holds the ID, so it is left alone further down and just the temporary copy is removed.
    const bool targetIsImported =
        !replaceFile && PathExists(targetFile) &&
        std::filesystem::equivalent(Utf8ToPath(targetFile), Utf8ToPath(admin.importSource), sameError);
    std::string error;
    if (!newId.writeFile(temporary, error)) {
        refuse("ID-Datei nicht geschrieben: " + error);
        return;
    }
    // The old ID is needed to the end: it signs the succession, opens the databases that are not
    // handed over yet and gives the log its name.
    Identity old = id.identity;
    IdentitySuccession handOver;
    const bool hasOld = !old.id.empty();
    // Importing the ID already in use, recognised by the same id, needs no succession; handOver
    // then stays as constructed.
    if (hasOld && old.id != newId.id && !old.makeSuccession(newId, handOver, error)) {
        RemoveFile(temporary);
        refuse("Übergang nicht signiert: " + error);
        return;
    }
    // The previous file is kept under a name of its own before anything is handed over, so a failure
    // here leaves every database and the ID file as they were.
    std::string backup;
    // Needed when a new ID takes over the existing file. An import uses a name of its own, so the
    // previous file stays where it is.
    if (replaceFile && PathExists(targetFile)) {
        backup = BackupIdentityPath(targetFile, ".alt-");
        const bool kept = !backup.empty() && CopyFileNoReplace(targetFile, backup);
        if (!kept) {
            // The error text is fetched right after the copy, as logging or removing the temporary
            // file could overwrite errno.
            const std::string why =
                backup.empty() ? std::string("kein freier Name für die Sicherung") : std::string(std::strerror(errno));
            SDL_Log("Bisherige ID nicht gesichert: %s", why.c_str());
            RemoveFile(temporary);
            refuse("nicht umgestellt, die bisherige ID ließ sich nicht sichern (" + why + ")");
            ShowError("ID", "Die bisherige ID ließ sich nicht sichern (" + why +
                                "); die ID und alle Datenbanken bleiben, wie sie waren.");
            return;
        }
    }
    // The network side is stopped while the databases change hands and started again once
    // id.identity is the new ID.
    const bool serverRan = isOfferedOnNetwork();
    if (serverRan) {
        stopNet();
    }
    SwitchTally tally;
    if (hasOld) {
        if (db.knowledgeBase) {
            switchDatabaseIdentity(*db.knowledgeBase, newId, handOver, tally);
        }
        if (!config.databaseFolder.empty()) {
            for (const KbFileInfo& file : KbDirectory::scan(config.databaseFolder).files) {
                if (isCurrentDatabase(file.path)) {
                    continue;
                }
                // Opened with the old ID, because the hand-over has yet to happen. A file that
                // fails here is listed in the final note and does not end the loop; by now others
                // may have been switched, and there is no way back to the start.
                std::unique_ptr<KnowledgeBase> other = KnowledgeBase::open(file.path, old, error);
                if (other) {
                    switchDatabaseIdentity(*other, newId, handOver, tally);
                } else {
                    tally.notSwitched.push_back(LastPathComponent(file.path));
                }
            }
        }
    } else if (db.knowledgeBase && !db.knowledgeBase->setIdentity(newId, error)) {
        SDL_Log("ID: %s", error.c_str());
    }
    if (targetIsImported) {
        RemoveFile(temporary);
    } else if (!RenameFile(temporary, targetFile)) {
        const std::string why = std::strerror(errno);
        SDL_Log("ID-Datei nicht ersetzt: %s", why.c_str());
        ShowError("ID", "Die neue ID liegt als " + temporary + " bereit, die ID-Datei wurde nicht ersetzt: " + why);
    }
    // An import changes which file holds the ID, so the settings must name it for the next start.
    // With replaceFile the path stays the same and needs no entry.
    if (!replaceFile && !config.settingsPath.empty()) {
        config.settings.set(kSectionIdentity, "File", RelativeSettingsPath(config.settingsPath, targetFile));
        saveSettings();
    }
    const std::string oldName = hasOld ? old.name : std::string("-");
    id.identity = std::move(newId);
    id.identityFile = targetFile;
    // Cleared here at the earliest, as the comparison with the target above still needed it.
    admin.importSource.clear();
    DatabaseKeyCache::wipe();
    KnowledgeBase::rememberIdentityKey(id.identity);
    rearmNetAutoStart();
    // An imported ID can bring successions of its own, which are settled here for the databases.
    // With none it returns at once. It runs before the network side starts again.
    finishIdentitySwitch(std::string());
    if (serverRan) {
        startNet();
    }
    if (db.knowledgeBase) {
        refreshList();
    }
    SDL_Log("%s: %s (%s, %s) statt %s: %d Datenbanken umgestellt, %d Dokumente neu verschlüsselt, %d Dokumente "
            "nicht lesbar%s%s",
            label.c_str(), id.identity.name.c_str(), id.identity.id.c_str(), Fingerprint(id.identity.publicKey).c_str(),
            oldName.c_str(), tally.databases, tally.reencrypted, tally.unreadable,
            backup.empty() ? "" : ", bisherige gesichert als ", backup.c_str());
    // The note names the singular for exactly one: "1 Datenbank", but "0 Datenbanken" and "2
    // Datenbanken". Backup, unreadable documents and databases left behind are appended when there
    // are some.
    std::string note = label + ": " + std::to_string(tally.databases) +
                       (tally.databases == 1 ? " Datenbank" : " Datenbanken") + " umgestellt";
    if (!backup.empty()) {
        note += "; die bisherige ist gesichert als " + backup;
    }
    if (tally.unreadable > 0) {
        note += "; " + std::to_string(tally.unreadable) + (tally.unreadable == 1 ? " Dokument" : " Dokumente") +
                " auch mit der bisherigen nicht lesbar, nicht umgestellt";
    }
    if (!tally.notSwitched.empty()) {
        std::string names;
        for (const std::string& name : tally.notSwitched) {
            names += (names.empty() ? "" : ", ") + name;
        }
        note += "; nicht umgestellt: " + names;
    }
    admin.identityDialogNote = note;
    showIdentityDialog();
}

// Settles the successions that an ID file carries: the databases found here adopt the
// predecessors, and if that worked for all of them the file is rewritten without the successions.
// It needs an unlocked ID with a file and returns silently otherwise, so callers need not test for
// that.
void MainWindow::finishIdentitySwitch(const std::string& extraDatabase)
{
    if (id.identity.id.empty() || !id.identity.isUnlocked() || id.identity.successions.empty() ||
        id.identityFile.empty()) {
        return;
    }
    // The predecessors' keys are made known before the loop below opens a database.
    for (const Identity& predecessor : id.identity.predecessors()) {
        KnowledgeBase::rememberIdentityKey(predecessor);
    }
    std::vector<std::string> paths;
    // The list may name a file twice, for instance the open database and again the same file from
    // the folder; the loop sorts that out.
    if (db.knowledgeBase) {
        paths.push_back(db.knowledgeBase->path());
    }
    if (!config.databaseFolder.empty()) {
        for (const KbFileInfo& file : KbDirectory::scan(config.databaseFolder).files) {
            paths.push_back(file.path);
        }
    }
    if (!extraDatabase.empty() && PathExists(extraDatabase)) {
        paths.push_back(extraDatabase);
    }
    // Brings different spellings of one file together: "kb/../kb/a.kb" and "kb/a.kb" give the same
    // path, so the set treats them as one.
    const auto canonical = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::weakly_canonical(Utf8ToPath(path), error);
    };
    std::set<std::filesystem::path> handled;
    SwitchTally tally;
    std::vector<std::string> failed;
    for (const std::string& path : paths) {
        if (!handled.insert(canonical(path)).second) {
            continue;
        }
        std::string error;
        std::unique_ptr<KnowledgeBase> opened;
        KnowledgeBase* database = nullptr;
        // The open database is used through its existing object and not opened a second time. For
        // the others `opened` owns the object until the end of the round, while `database` just
        // points to whichever applies.
        if (db.knowledgeBase && canonical(db.knowledgeBase->path()) == canonical(path)) {
            database = db.knowledgeBase.get();
        } else if ((opened = KnowledgeBase::open(path, id.identity, error))) {
            database = opened.get();
        }
        int counts[2] = {0, 0};
        // Unlike in switchDatabaseIdentity, the counts enter the tally on success alone.
        if (database && database->adoptPredecessors(id.identity, counts, error)) {
            ++tally.databases;
            tally.reencrypted += counts[0];
            tally.unreadable += counts[1];
            continue;
        }
        SDL_Log("ID-Umstellung: %s: %s", path.c_str(), error.c_str());
        failed.push_back(LastPathComponent(path));
    }
    // A single failure keeps the successions in memory and in the file, so the next start can try
    // again. Databases that succeeded are then visited once more.
    if (!failed.empty()) {
        std::string names;
        for (const std::string& name : failed) {
            names += (names.empty() ? "" : ", ") + name;
        }
        setStatus("ID nicht umgestellt (beim nächsten Start noch einmal): " + names);
        return;
    }
    // The successions are removed from a copy first. The file is rewritten after its previous
    // content has been copied to a free name, and id.identity follows once the write has
    // succeeded; a failure at either step leaves the ID in memory with its successions.
    Identity settled = id.identity;
    settled.successions.clear();
    const std::string backup = BackupIdentityPath(id.identityFile, ".vorher-");
    std::string copyError;
    std::string writeError;
    if (backup.empty() || !CopyFileNoReplace(id.identityFile, backup)) {
        copyError = backup.empty() ? "kein freier Name für die Sicherung" : std::strerror(errno);
    } else {
        settled.writeFile(id.identityFile, writeError);
    }
    if (!copyError.empty() || !writeError.empty()) {
        SDL_Log("ID-Umstellung: Datei nicht geschrieben: %s%s", copyError.c_str(), writeError.c_str());
        return;
    }
    id.identity = std::move(settled);
    std::string error;
    // The open database still holds the ID with its successions and is given the settled one.
    if (db.knowledgeBase && !db.knowledgeBase->setIdentity(id.identity, error)) {
        SDL_Log("ID: %s", error.c_str());
    }
    SDL_Log("ID umgestellt: %s ohne Übergänge, %d Datenbanken, %d Dokumente neu verschlüsselt, %d nicht lesbar, "
            "bisherige gesichert als %s",
            id.identity.name.c_str(), tally.databases, tally.reencrypted, tally.unreadable, backup.c_str());
    setStatus("ID umgestellt: " + std::to_string(tally.databases) +
              " Datenbanken; die bisherige Datei ist gesichert als " + backup);
}

// Reports the left-over file and changes nothing. It stays for the user to deal with, and until
// then switchIdentity refuses a new switch to the same target.
void MainWindow::reportInterruptedSwitch()
{
    const std::string leftOver = id.identityFile + ".neu";
    // Without an ID file the name would be just ".neu", so this case is left out.
    if (id.identityFile.empty() || !PathExists(leftOver)) {
        return;
    }
    SDL_Log("ID-Umstellung unterbrochen: die neue ID liegt noch als %s bereit", leftOver.c_str());
    setStatus("ID-Umstellung unterbrochen: die neue ID liegt als " + leftOver +
              " bereit (Extras → ID ... → Importieren)");
}
