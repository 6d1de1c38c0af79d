// The ID of the main window: loading it at start, asking for its password when it is protected, and
// resuming what waited for the unlock. A locked ID still loads; the window then works read-only.
#include "mainwindow/MainWindow.h"

#include "mainwindow/PasswordDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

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
        SDL_Log(created ? "ID angelegt: %s" : "ID geladen: %s", path.c_str());
    }
    const char* protection = !id.identity.isProtected     ? ", ohne Passwort"
                             : id.identity.isUnlocked()    ? ", mit Passwort"
                                                           : ", mit Passwort, gesperrt";
    SDL_Log("ID: %s (%s, %s)%s", id.identity.name.c_str(), id.identity.id.c_str(),
            Fingerprint(id.identity.publicKey).c_str(), protection);
}

void MainWindow::askUnlock(const std::string& prompt, Pending pending)
{
    PasswordDialog* dialog = ShowPasswordDialog("Passwort", prompt, false);
    if (!dialog) {
        return;
    }
    dialog->validator = [this](const std::string& password, std::string& error) {
        std::string reason;
        if (!id.identity.unlock(password, reason)) {
            SDL_Log("ID nicht entsperrt: %s", reason.c_str());
            error = "Falsches Passwort";
            return false;
        }
        KnowledgeBase::rememberIdentityKey(id.identity);
        return true;
    };
    id.pending = pending;
    awaitDialog(DialogKind::Unlock, dialog);
}

void MainWindow::unlockClosed(int result)
{
    const Pending pending = id.pending;
    id.pending = Pending::None;
    const auto openStart = [this] {
        if (!id.startDatabase.empty()) {
            openDatabaseFile(id.startDatabase);
        } else if (id.startOpensLast) {
            openLastDatabase();
        }
    };
    if (pending == Pending::SaveDocument && result != kResultOk) {
        saveAfterUnlock(false);
        return;
    }
    if (result != kResultOk) {
        if (pending == Pending::StartDatabase) {
            SDL_Log("ID bleibt gesperrt: Datenbanken nur lesbar");
            openStart();
            setStatus("ID gesperrt: nur lesen (Extras → ID ... zum Entsperren)");
        } else {
            notYetAvailable("ID ...");
        }
        return;
    }
    SDL_Log("ID entsperrt: %s", id.identity.name.c_str());
    if (db.knowledgeBase) {
        std::string error;
        if (!db.knowledgeBase->setIdentity(id.identity, error)) {
            ShowError("ID", error);
        }
        refreshList();
    }
    applyDocumentEditability();
    if (pending == Pending::SaveDocument) {
        saveAfterUnlock(true);
        return;
    }
    if (pending == Pending::StartDatabase) {
        openStart();
        requestRedraw();
    } else {
        notYetAvailable("ID ...");
    }
}
