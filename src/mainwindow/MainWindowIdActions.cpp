// The ID dialog and its actions: renaming the ID, setting, changing or removing its password, making a
// new ID, importing and exporting one. Every action that changes the ID asks for its password first
// when it is locked, and every action ends by reopening the dialog with a note of what happened.
// State: owns admin; reads dialogs, config, id, db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/Paths.h"
#include "core/SecretString.h"
#include "gui/GuiDraw.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/IdentityDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/PasswordDialog.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <cstdlib>

using namespace zumbra;

namespace {

// These button numbers must stay one unbroken run, because identityAction and identityDialogClosed
// test them as the range kRename to kExport. unlockClosed in MainWindowIdentity.cpp passes 304 to
// 307 as plain numbers to resume an action, so a change here has to be made there too.
const int kRename = 304;
const int kPassword = 305;
const int kNewIdentity = 306;
const int kImport = 307;
const int kExport = 308;

// Names in stored records hold at most 200 bytes.
bool IsIdentityNameAccepted(const std::string& name)
{
    // size() counts bytes, not letters: 100 umlauts of two bytes in UTF-8 fill the limit exactly,
    // and 101 are refused. Both callers trim the text first, so the empty test also sees a name
    // typed as blanks.
    return !name.empty() && name.size() <= 200;
}

// What a password set here costs to derive: 64 MiB, 3 passes, 4 lanes.
const Argon2Params kPasswordCost{65536, 3, 4};

const char* const kNameRefused = "Der Name darf nicht leer und nicht länger als 200 Zeichen sein";

} // namespace

// Callers put their message into admin.identityDialogNote before calling this. The note is used up
// by one opening: it goes to the dialog and is then cleared, so that the next opening does not
// show an outdated result.
GuiDialog* MainWindow::showIdentityDialog()
{
    IdentityDialog* dialog =
        ShowIdentityDialog(SummariseIdentity(id.identity, id.identityFile), admin.identityDialogNote);
    admin.identityDialogNote.clear();
    awaitDialog(DialogKind::Identity, dialog);
    return dialog;
}

// Entered twice when the ID is locked. With button 304 the first pass asks for the password and
// leaves Pending::Rename; after the unlock unlockClosed calls identityAction(304) again, which now
// finds the ID unlocked and goes on to the name prompt. Nothing before the unlock test may
// therefore have an effect that must not happen twice.
void MainWindow::identityAction(int button)
{
    // An empty id means that loading failed and loadIdentity left a blank Identity. Importing is
    // then the one action that can go ahead, as it needs nothing from a present ID; the other four
    // buttons reopen the dialog with a note, and a number outside the range does nothing.
    if (id.identity.id.empty()) {
        if (button == kImport) {
            openImportChooser();
            return;
        }
        if (button >= kRename && button <= kExport) {
            admin.identityDialogNote = "Keine ID geladen";
            showIdentityDialog();
        }
        return;
    }
    const bool unlocked = id.identity.isUnlocked();
    switch (button) {
    case kRename:
        if (!unlocked) {
            askUnlock("Zum Ändern des Namens die ID entsperren:", Pending::Rename);
            return;
        }
        awaitDialog(DialogKind::RenameIdentity,
                    ShowInputDialog("Neuer Name der ID:", "Name ändern", id.identity.name, 0));
        return;
    case kPassword:
        // Changing the password starts from an unlocked ID, so the unlock prompt doubles as the
        // question for the old password.
        if (!unlocked) {
            askUnlock("Zuerst das bisherige Passwort:", Pending::Password);
            return;
        }
        askIdentityPassword();
        return;
    case kNewIdentity: {
        if (!unlocked) {
            askUnlock("Zum Umstellen der Datenbanken die bisherige ID entsperren:", Pending::NewIdentity);
            return;
        }
        // The unlock comes before this check, since identitySwitchBlocker reports a locked ID as a
        // reason of its own. The check spares the user a name prompt that leads nowhere;
        // switchIdentity repeats it, because windows and databases can change while the prompts
        // are open.
        const std::string reason = identitySwitchBlocker();
        if (!reason.empty()) {
            admin.identityDialogNote = "Neue ID: nicht möglich, " + reason;
            showIdentityDialog();
            return;
        }
        awaitDialog(DialogKind::NewIdentity,
                    ShowInputDialog("Name der neuen ID (alle Datenbanken werden gleich umgestellt):", "Neue ID",
                                    id.identity.name, 0));
        return;
    }
    case kImport:
        if (!unlocked) {
            askUnlock("Zum Umstellen der Datenbanken die bisherige ID entsperren:", Pending::Import);
            return;
        }
        openImportChooser();
        return;
    case kExport:
        // Export does not ask for an unlock: a protected ID goes straight to the file chooser,
        // locked or not. The question is put for an ID without a password.
        if (!id.identity.isProtected) {
            // The file will carry the private key in the clear: nobody should write that unasked.
            admin.exportQuestionOpen = true;
            // The question and the file chooser that may follow are both awaited as
            // DialogKind::ExportIdentity, and exportQuestionOpen tells identityDialogClosed which
            // of the two has closed. It is therefore set before the wait begins.
            awaitDialog(DialogKind::ExportIdentity,
                        ShowMessageBox("Die ID hat kein Passwort: die exportierte Datei enthält ihren privaten "
                                       "Schlüssel unverschlüsselt, und wer sie hat, signiert als diese ID.\n\n"
                                       "Trotzdem exportieren?",
                                       "ID exportieren", kYesNoQuestion, -1, -1));
            // If the question is not the awaited dialog after this call, the flag must not stay
            // set: the next export chooser to close would be taken for the answer to the question.
            if (dialogs.kind != DialogKind::ExportIdentity) {
                admin.exportQuestionOpen = false;
            }
            return;
        }
        openExportChooser();
        return;
    default:
        return;
    }
}

namespace {

// The base folder of the ID file choosers: the ID file's folder, else the profile folder, else ".".
std::string IdentityBaseFolder(const std::string& identityFile)
{
    // A bare file name such as "me.id" has an empty parent path, which becomes "." so that the
    // chooser gets a folder it can name. An unset and an empty USERPROFILE are treated alike.
    if (!identityFile.empty()) {
        const std::string folder = PathToUtf8(Utf8ToPath(identityFile).parent_path());
        return folder.empty() ? std::string(".") : folder;
    }
    const char* profile = std::getenv("USERPROFILE");
    return profile && *profile ? std::string(profile) : std::string(".");
}

} // namespace

// Reached from identityAction either with no ID loaded, where the blocker check returns at once
// with no reason, or with an unlocked one. The chosen file is read in identityDialogClosed under
// DialogKind::ImportIdentity.
void MainWindow::openImportChooser()
{
    const std::string reason = identitySwitchBlocker();
    if (!reason.empty()) {
        admin.identityDialogNote = "Importieren: nicht möglich, " + reason;
        showIdentityDialog();
        return;
    }
    // The configured chooser folder counts here just when there is no ID file; otherwise the
    // chooser starts beside the ID file. openExportChooser differs: there the configured folder
    // wins whenever it is set.
    const std::string start = !config.chooserFolder.empty() && id.identityFile.empty()
                                  ? config.chooserFolder
                                  : IdentityBaseFolder(id.identityFile);
    awaitDialog(DialogKind::ImportIdentity,
                ShowAppDialog<GuiOpenFileDialog>("ID importieren", 640, 460, [&](AppWindow* made) {
                    return new GuiOpenFileDialog(made, -1, 0, 0, 640, 460, ColourFromWord(0xffc8c8c8), start, {".id"});
                }));
}

void MainWindow::openExportChooser()
{
    const std::string start =
        !config.chooserFolder.empty() ? config.chooserFolder : IdentityBaseFolder(id.identityFile);
    awaitDialog(DialogKind::ExportIdentity,
                ShowAppDialog<IdExportFileDialog>("ID exportieren", 640, 460, [&](AppWindow* made) {
                    return new IdExportFileDialog(made, -1, 0, 0, 640, 460, ColourFromWord(0xffc8c8c8), start, {".id"},
                                                  "export.id");
                }));
}

// The new password passes through three stages: the validator judges the text, deriveInPrompt
// applies it to a copy of the ID, and the accepted copy waits in admin.passwordCandidate until
// identityDialogClosed hands it to applyIdentity. id.identity stays as it is until then, so a
// cancelled prompt has nothing to undo.
void MainWindow::askIdentityPassword()
{
    const bool wasProtected = id.identity.isProtected;
    PasswordDialog* dialog =
        ShowPasswordDialog("Passwort",
                           wasProtected ? "Neues Passwort der ID (beide leer: ohne Passwort):"
                                        : "Passwort für die ID (schützt Ihren privaten Schlüssel):",
                           true);
    if (!dialog) {
        return;
    }
    // An empty password means removal. Without a password so far it is refused as missing input;
    // with one it passes unless passwordRemovalBlocker gives a reason. wasProtected is captured by
    // value because the validator runs after this function has returned.
    dialog->validator = [this, wasProtected](const std::string& password, std::string& error) {
        if (password.empty() && !wasProtected) {
            error = "Bitte ein Passwort eingeben";
            return false;
        }
        if (password.empty()) {
            const std::string reason = passwordRemovalBlocker();
            if (!reason.empty()) {
                error = "Das Passwort bleibt: " + reason;
                return false;
            }
        }
        return true;
    };
    deriveInPrompt(
        *dialog, id.identity,
        [](Identity& copy, const std::string& password, std::string& error) {
            return copy.setPassword(password, error, kPasswordCost);
        },
        [this](Identity& changed) { admin.passwordCandidate = changed; });
    awaitDialog(DialogKind::IdentityPassword, dialog);
}

// An empty result means the password may go. The open database is asked first, which also covers
// one that lies outside the database folder; after that the files directly in the folder are
// tested, without its subfolders, and the first encrypted one ends the search.
std::string MainWindow::passwordRemovalBlocker() const
{
    if (db.knowledgeBase && db.knowledgeBase->isEncrypted()) {
        return "die geöffnete Datenbank ist verschlüsselt";
    }
    if (!config.databaseFolder.empty()) {
        std::error_code error;
        // With the error_code overload a folder that cannot be opened gives an iterator already at
        // its end, where the plain form would throw.
        for (const auto& entry : std::filesystem::directory_iterator(Utf8ToPath(config.databaseFolder), error)) {
            if (entry.path().extension() == ".kb" && KnowledgeBase::looksEncrypted(PathToUtf8(entry.path()))) {
                return "im Tovix-Verzeichnis gibt es verschlüsselte Datenbanken";
            }
        }
    }
    return std::string();
}

// The order is file, memory, open database, then the other databases. A failed write returns
// before anything in memory has changed, whereas a failure of the open database comes when the
// file and id.identity already hold the new state. Both leave their message in the note, which is
// why callers can ignore the result and just reopen the dialog.
bool MainWindow::applyIdentity(Identity changed, const std::string& note)
{
    std::string error;
    // An empty identityFile means the ID lives in memory alone; the change is then applied without
    // a write.
    if (!id.identityFile.empty() && !changed.writeFile(id.identityFile, error)) {
        admin.identityDialogNote = "ID nicht gespeichert: " + error;
        return false;
    }
    id.identity = std::move(changed);
    if (db.knowledgeBase && !db.knowledgeBase->setIdentity(id.identity, error)) {
        admin.identityDialogNote = "Datenbank: " + error;
        return false;
    }
    SDL_Log("ID: %s: %s (%s)%s", note.c_str(), id.identity.name.c_str(), Fingerprint(id.identity.publicKey).c_str(),
            id.identity.isProtected ? ", mit Passwort" : ", ohne Passwort");
    registerIdentityInDatabases();
    admin.identityDialogNote = note;
    if (db.knowledgeBase) {
        refreshList();
    }
    return true;
}

void MainWindow::registerIdentityInDatabases()
{
    // Databases of the folder are opened one at a time and closed again at the end of each round.
    // The current one is skipped, as applyIdentity has already given it the ID. A failure is
    // logged and the loop goes on, so one bad file does not keep the others from being updated.
    if (!id.identity.id.empty() && id.identity.isUnlocked() && !config.databaseFolder.empty()) {
        for (const KbFileInfo& file : KbDirectory::scan(config.databaseFolder).files) {
            if (isCurrentDatabase(file.path)) {
                continue;
            }
            std::string error;
            std::unique_ptr<KnowledgeBase> other = KnowledgeBase::open(file.path, id.identity, error);
            if (!other || !other->setIdentity(id.identity, error)) {
                SDL_Log("Profil nicht eingetragen: %s: %s", file.path.c_str(), error.c_str());
            }
        }
    }
    // This stands outside the condition above: a network offer that is running is restarted once
    // after the loop, even when no database folder is set.
    if (isOfferedOnNetwork()) {
        stopNet();
        startNet();
    }
}

// Needs admin.pendingIdentity unlocked and admin.importSource still naming the chosen file;
// switchIdentity compares the target with that source later. Without a settings file the target is
// the source itself, otherwise a name in the settings folder.
void MainWindow::importIdentity()
{
    Identity imported = std::move(admin.pendingIdentity);
    admin.pendingIdentity = Identity();
    std::string target = admin.importSource;
    if (!config.settingsPath.empty()) {
        const std::filesystem::path folder = Utf8ToPath(config.settingsPath).parent_path();
        const std::string stem = FileStem(admin.importSource);
        // Takes the first name that is free or is the imported file itself. Importing "anna.id"
        // from elsewhere while the settings folder holds another "anna.id" gives "anna-2.id";
        // importing the very file that lies in the settings folder keeps "anna.id", so no second
        // copy appears.
        for (int n = 1;; ++n) {
            const std::string candidate =
                PathToUtf8(folder / Utf8ToPath(n == 1 ? stem + ".id" : stem + "-" + std::to_string(n) + ".id"));
            std::error_code error;
            if (!PathExists(candidate) ||
                std::filesystem::equivalent(Utf8ToPath(candidate), Utf8ToPath(admin.importSource), error)) {
                target = candidate;
                break;
            }
        }
    }
    switchIdentity(std::move(imported), target, false, "ID importiert");
}

// The order of the tests matters. The ID dialog returns a button number and the export question
// returns yes or no, so both are dealt with before the general test for kResultOk, which would
// treat them as cancelled. What remains are the prompts and choosers, which share one cancel path.
void MainWindow::identityDialogClosed(DialogKind kind, GuiWindow* dialog, int result)
{
    if (kind == DialogKind::Identity) {
        if (result >= kRename && result <= kExport) {
            identityAction(result);
        }
        return;
    }
    if (kind == DialogKind::ExportIdentity && admin.exportQuestionOpen) {
        // Cleared before the chooser opens, because the chooser closes under the same kind and
        // must then reach the ExportIdentity case below.
        admin.exportQuestionOpen = false;
        if (result == kResultYes) {
            openExportChooser();
        } else {
            showIdentityDialog();
        }
        return;
    }
    if (result != kResultOk) {
        // Both waiting copies are dropped on cancel, so that an ID or password change from an
        // abandoned prompt cannot be picked up by a later one.
        admin.pendingIdentity = Identity();
        admin.passwordCandidate = Identity();
        showIdentityDialog();
        return;
    }
    switch (kind) {
    case DialogKind::RenameIdentity: {
        const std::string name = Trimmed(static_cast<GuiInputDialog*>(dialog)->text());
        if (IsIdentityNameAccepted(name)) {
            // The name is changed on a copy: if the file cannot be written, id.identity still has
            // the old name. applyIdentity sets the note in either case.
            Identity renamed = id.identity;
            renamed.setName(name);
            applyIdentity(std::move(renamed), "Name geändert");
        } else {
            admin.identityDialogNote = kNameRefused;
        }
        showIdentityDialog();
        return;
    }
    case DialogKind::IdentityPassword: {
        Identity candidate = std::move(admin.passwordCandidate);
        admin.passwordCandidate = Identity();
        // A blank candidate means the prompt handed nothing over, and the ID then stays as it is.
        if (!candidate.id.empty()) {
            // Read before the move, since the order in which a call's arguments are evaluated is
            // not fixed and the candidate could already be emptied.
            const bool isProtected = candidate.isProtected;
            applyIdentity(std::move(candidate), isProtected ? "Passwort gesetzt" : "Passwort entfernt");
        }
        showIdentityDialog();
        return;
    }
    case DialogKind::NewIdentity: {
        const std::string name = Trimmed(static_cast<GuiInputDialog*>(dialog)->text());
        std::string error;
        Identity fresh;
        if (!IsIdentityNameAccepted(name)) {
            admin.identityDialogNote = kNameRefused;
        } else if (id.identityFile.empty()) {
            admin.identityDialogNote = "Keine ID-Datei: ohne sie gibt es keine neue ID";
        } else if (!Identity::create(name, fresh, error)) {
            admin.identityDialogNote = "Keine neue ID: " + error;
        } else {
            admin.pendingIdentity = std::move(fresh);
            // The new ID follows the old one: without a password on the old one the switch starts
            // at once, with one the new ID must get a password too, and an empty entry is refused.
            // switchIdentity receives a copy, as it clears admin.pendingIdentity first thing.
            if (!id.identity.isProtected) {
                switchIdentity(admin.pendingIdentity, id.identityFile, true, "Neue ID");
                return;
            }
            PasswordDialog* prompt = ShowPasswordDialog("Passwort", "Passwort für die neue ID:", true);
            if (prompt) {
                prompt->validator = [](const std::string& password, std::string& refusal) {
                    if (password.empty()) {
                        refusal = "Bitte ein Passwort eingeben";
                        return false;
                    }
                    return true;
                };
                deriveInPrompt(
                    *prompt, admin.pendingIdentity,
                    [](Identity& copy, const std::string& password, std::string& refusal) {
                        return copy.setPassword(password, refusal, kPasswordCost);
                    },
                    [this](Identity& changed) { admin.pendingIdentity = changed; });
                awaitDialog(DialogKind::NewIdentityPassword, prompt);
                return;
            }
            // Reached when the prompt could not be opened; the fresh ID is discarded and the
            // present one stays in use.
            admin.pendingIdentity = Identity();
        }
        showIdentityDialog();
        return;
    }
    case DialogKind::NewIdentityPassword:
        switchIdentity(admin.pendingIdentity, id.identityFile, true, "Neue ID");
        return;
    case DialogKind::ImportIdentity: {
        // Kept in admin rather than locally, because a password prompt may come in between before
        // importIdentity and switchIdentity need the path.
        admin.importSource = static_cast<GuiFileDialog*>(dialog)->chosenPath;
        Identity fresh;
        std::string error;
        if (!Identity::readFile(admin.importSource, fresh, error)) {
            admin.identityDialogNote = "Nicht importiert: " + error;
            showIdentityDialog();
            return;
        }
        admin.pendingIdentity = std::move(fresh);
        if (admin.pendingIdentity.isUnlocked()) {
            importIdentity();
            return;
        }
        PasswordDialog* prompt = ShowPasswordDialog(
            "Passwort", "Passwort der importierten ID \"" + admin.pendingIdentity.name + "\":", false);
        if (!prompt) {
            admin.pendingIdentity = Identity();
            showIdentityDialog();
            return;
        }
        // The password unlocks a copy, which replaces admin.pendingIdentity once accepted; the ID
        // in use is not touched before switchIdentity runs.
        deriveInPrompt(
            *prompt, admin.pendingIdentity,
            [](Identity& copy, const std::string& password, std::string& refusal) {
                std::string reason;
                if (!copy.unlock(password, reason)) {
                    refusal = "Falsches Passwort";
                    return false;
                }
                return true;
            },
            [this](Identity& unlocked) { admin.pendingIdentity = unlocked; });
        awaitDialog(DialogKind::ImportedIdentityPassword, prompt);
        return;
    }
    case DialogKind::ImportedIdentityPassword:
        importIdentity();
        return;
    case DialogKind::ExportIdentity: {
        // The chosen path goes through ExportIdPath first, and the log and the note name that
        // result, not the raw choice.
        const std::string path = ExportIdPath(static_cast<GuiFileDialog*>(dialog)->chosenPath);
        std::string error;
        if (id.identity.writeFile(path, error)) {
            SDL_Log("ID exportiert: %s", path.c_str());
            admin.identityDialogNote = id.identity.isProtected
                                           ? "Exportiert: " + path
                                           : "Exportiert, ohne Passwort: wer die Datei hat, signiert als diese ID";
        } else {
            admin.identityDialogNote = "Nicht exportiert: " + error;
        }
        showIdentityDialog();
        return;
    }
    default:
        return;
    }
}
