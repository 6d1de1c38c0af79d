// The commands on the database folder: a new database (with or without encryption), the choosers of
// copy and delete, copying, taking a file over from outside the folder, and renaming the open
// database. Each command opens one dialog; its result comes back by its kind.
// State: owns admin; reads dialogs, config, id, db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/Paths.h"
#include "gui/GuiButton.h"
#include "gui/GuiDialogWindow.h"
#include "gui/GuiDraw.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiWindow.h"
#include "mainwindow/KbListDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

namespace {

// The check box "Verschlüsseln" below the name field of a new database or a copy.
constexpr int kEncryptRowHeight = 33;

// The folder of a file path; "." for a bare file name.
std::string FolderOf(const std::string& path)
{
    // For "dir/a" this gives "dir". For a bare "a" parent_path() is empty, and "." keeps the
    // result usable as a folder.
    const std::string folder = PathToUtf8(Utf8ToPath(path).parent_path());
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

// Tells whether a path leads to the open database; with none open the answer is no.
bool MainWindow::isCurrentDatabase(const std::string& path) const
{
    if (!db.knowledgeBase) {
        return false;
    }
    std::error_code error;
    // Compares the files themselves and not the spelling, so a relative and an absolute path to
    // one file match. The overload with an error code returns false instead of throwing, for
    // instance if a file no longer exists.
    return std::filesystem::equivalent(Utf8ToPath(path), Utf8ToPath(db.knowledgeBase->path()), error);
}

// Opens the name dialog with the suggestion "Wissen" and encryption switched off; newDatabaseNamed
// does the creating.
void MainWindow::askNewDatabase()
{
    SDL_Log("Neue Datenbank: Ordner %s", defaultDirectory().c_str());
    askNameWithEncrypt("Name der neuen Datenbank:", "Neue Datenbank", "Wissen", false);
    // The check box doubles as the sign of success: it is null if the dialog could not be built,
    // and otherwise its parent is that dialog.
    if (admin.encryptCheckBox) {
        awaitDialog(DialogKind::NewDatabase, static_cast<GuiDialog*>(admin.encryptCheckBox->parent));
    }
}

// Builds a name dialog with an encryption check box, shared by new database and copy. It does not
// register the dialog: the caller has to call awaitDialog with its own kind, so that the result
// reaches the right handler.
void MainWindow::askNameWithEncrypt(const std::string& prompt, const std::string& title, const std::string& text,
                                    bool encrypt)
{
    // Cleared first, since each early return below must leave null for the caller's test.
    admin.encryptCheckBox = nullptr;
    GuiEngine* engine = DialogEngine();
    if (!engine) {
        return;
    }
    // As wide as the prompt, and taller by each line it still needs, so that nothing of it is cut.
    const int width = GuiInputDialog::widthFor(prompt, 460);
    // The line count depends on the width, so the width has to be settled before the height is
    // worked out.
    const int height =
        GuiInputDialog::heightFor(0, int(GuiInputDialog::promptLines(prompt, width).size())) + kEncryptRowHeight;
    int x = int(SDL_WINDOWPOS_CENTERED);
    int y = int(SDL_WINDOWPOS_CENTERED);
    engine->centerOnMainWindow(&x, &y, width, height);
    GuiInputDialog* dialog = nullptr;
    AppWindow* made = MakeModalDialogWindow(engine, title, x, y, width, height, [&](AppWindow* window) {
        // The local is captured by reference, which makes the dialog available below for placing
        // the box and setting the focus.
        dialog = new GuiInputDialog(window, -1, 0, 0, width, height, ColourFromWord(0xffc8c8c8), prompt, text, 0);
        return dialog;
    });
    if (!made) {
        return;
    }
    // Placed relative to the text field, because a prompt of several lines moves that field down.
    const int boxTop = dialog->textField->y + dialog->textField->height + 12;
    auto* box = new GuiCheckBox(nullptr, -1, 12, boxTop, width - 24, 25, kBlack,
                                "Verschlüsseln (nur mit dieser ID zu öffnen)", GuiEngine::uiFont, 0);
    box->name = "encrypt";
    box->setValueText(encrypt ? "1" : "0");
    dialog->add(box);
    // A borrowed pointer: the box belongs to the dialog, and takeEncryptChoice has to drop the
    // pointer when the dialog ends.
    admin.encryptCheckBox = box;
    engine->openModal(dialog);
    // The name field gets the focus rather than the box added last, so typing can begin at once.
    dialog->setFocus(dialog->textField);
}

// Reads the check box and forgets it in one step. A missing box or an unreadable value counts as
// unencrypted.
bool MainWindow::takeEncryptChoice()
{
    GuiCheckBox* box = admin.encryptCheckBox;
    admin.encryptCheckBox = nullptr;
    std::string value;
    return box && box->getValueText(value) && value == "1";
}

// Creates the database from the answered dialog and makes it the open one. A bad name or a failed
// creation is reported and leaves the current database open.
void MainWindow::newDatabaseNamed(GuiWindow* dialog, int result)
{
    // Comes before the test of the result, so that the pointer to the box is cleared after a
    // cancel too.
    const bool encrypt = takeEncryptChoice();
    if (result != kResultOk) {
        return;
    }
    const std::string name = Trimmed(static_cast<GuiInputDialog*>(dialog)->text());
    std::string error;
    if (!KnowledgeBase::checkName(name, error)) {
        ShowError("Datenbank nicht angelegt", error);
        return;
    }
    const std::string folder = defaultDirectory();
    // The folder may not exist yet on a first run, and the new file needs it.
    CreateDirectories(folder);
    const std::string path = NewDatabasePath(folder, name);
    std::unique_ptr<KnowledgeBase> created = KnowledgeBase::create(path, name, id.identity, error, {}, encrypt);
    if (!created) {
        ShowError("Datenbank nicht angelegt", error);
        return;
    }
    SDL_Log("Datenbank angelegt: %s%s", path.c_str(), encrypt ? " (verschlüsselt)" : "");
    // Ownership passes to the window here, so created must not be used afterwards.
    useKnowledgeBase(std::move(created));
}

// Makes one row per file in the order given. The choosers rely on this, because a selected row
// number is later used as an index into the same list.
std::vector<KbListRow> MainWindow::databaseRows(const std::vector<KbFileInfo>& files) const
{
    std::vector<KbListRow> rows;
    for (const KbFileInfo& file : files) {
        rows.push_back(KbListRow{file.name, file.netReplication,
                                 LastPathComponent(file.path) + (file.encrypted ? " (verschlüsselt)" : ""),
                                 isCurrentDatabase(file.path)});
    }
    return rows;
}

// The common chooser of delete and copy: it scans the folder, shows the files and keeps the list
// until databaseChosen gets the result.
void MainWindow::chooseDatabase(const std::string& title, const std::string& prompt, const std::string& buttonText,
                                const std::string& note, DialogKind kind)
{
    const std::string folder = defaultDirectory();
    std::vector<KbFileInfo> list = KbDirectory::scan(folder).files;
    // Sorted before the rows are built and the list is stored, so both have the same order.
    // Sorting just one of them would make a click act on a different database.
    std::sort(list.begin(), list.end(), KbFileInfoLess);
    std::string shownPrompt = prompt;
    // Puts the folder's last component in place of the first "%s"; for a folder "a/Daten" the
    // prompt shows Daten. A prompt without the marker stays as it is.
    if (const std::size_t at = shownPrompt.find("%s"); at != std::string::npos) {
        shownPrompt.replace(at, 2, LastPathComponent(folder));
    }
    KbListDialog* dialog = ShowKbListDialog(title, shownPrompt, buttonText);
    if (!dialog) {
        return;
    }
    dialog->preselectCurrent = true;
    dialog->setRows(databaseRows(list));
    dialog->setStatus(list.empty() ? "Keine Datenbanken im Verzeichnis" : note);
    // The last use of the local list; moved any earlier, the rows and the status text would be
    // made from an emptied one.
    dialogs.databaseList = std::move(list);
    awaitDialog(kind, dialog);
}

void MainWindow::askDeleteDatabase()
{
    chooseDatabase("Datenbank löschen", "Welche Datenbank im Verzeichnis „%s“ löschen?", "Löschen ...",
                   "Gelöscht wird nur die Datei auf diesem Rechner", DialogKind::ChooseDatabaseToDelete);
}

void MainWindow::askCopyDatabase()
{
    // The copy is made with this identity, so it has to be present and unlocked. Checked before
    // the chooser opens, so the user does not pick a database in vain.
    if (!id.identity.isUnlocked() || id.identity.id.empty()) {
        setStatus("Nur lesbar: zum Kopieren die ID entsperren (Extras → ID ...)");
        return;
    }
    chooseDatabase("Datenbank kopieren", "Welche Datenbank im Verzeichnis „%s“ kopieren?", "Kopieren ...",
                   "Die Kopie ist eine neue Datenbank, die nicht mit dem Original repliziert",
                   DialogKind::ChooseDatabaseToCopy);
}

// Second step of delete and copy: it turns the chosen row into a path, remembers that path and
// opens the next dialog.
void MainWindow::databaseChosen(DialogKind kind, GuiWindow* dialog, int result)
{
    const int index = static_cast<KbListDialog*>(dialog)->selectedIndex();
    std::vector<KbFileInfo> list = std::move(dialogs.databaseList);
    dialogs.databaseList.clear();
    if (result != kResultOk || index < 0 || index >= int(list.size())) {
        return;
    }
    // A reference into the local list, valid until this function returns; hence the path is copied
    // into admin for the steps that follow.
    const KbFileInfo& chosen = list[std::size_t(index)];
    if (kind == DialogKind::ChooseDatabaseToDelete) {
        // The confirmation returns nothing but a button, so deleteConfirmed fetches the path from
        // here.
        admin.deletePath = chosen.path;
        awaitDialog(
            DialogKind::ConfirmDeleteDatabase,
            ShowMessageBox("„" + chosen.name +
                               "“ auf diesem Rechner löschen?\n\n"
                               "Die Datei kommt in den Ordner „Gelöscht“ im Tovix-Verzeichnis (von dort lässt sie "
                               "sich zurückholen). Andere Rechner behalten ihre Replik.",
                           "Datenbank löschen", kYesNoQuestion, -1, -1));
        return;
    }
    admin.copySourcePath = chosen.path;
    // The box starts out as the source is: copying an encrypted database suggests an encrypted
    // copy, and the user may change that.
    askNameWithEncrypt("Name der neuen Datenbank (eine unabhängige Kopie von \"" + chosen.name +
                           "\" mit allen Fassungen):",
                       "Datenbank kopieren", "Kopie von " + chosen.name, chosen.encrypted);
    if (admin.encryptCheckBox) {
        awaitDialog(DialogKind::CopyDatabaseName, static_cast<GuiDialog*>(admin.encryptCheckBox->parent));
    }
}

void MainWindow::deleteConfirmed(int result)
{
    const std::string path = admin.deletePath;
    // Cleared for No as well, so a path from a declined question cannot reach a later deletion.
    admin.deletePath.clear();
    if (result == kResultYes) {
        deleteDatabase(path);
    }
}

// Gathers the answers of both dialogs, the source from the chooser and the name and encryption
// from this one, and hands them to copyDatabase.
void MainWindow::copyNamed(GuiWindow* dialog, int result)
{
    const bool encrypt = takeEncryptChoice();
    if (result != kResultOk) {
        return;
    }
    const std::string source = admin.copySourcePath;
    admin.copySourcePath.clear();
    copyDatabase(source, Trimmed(static_cast<GuiInputDialog*>(dialog)->text()), encrypt);
}

// Makes an independent database from the stored state of the source and opens it if no edits are
// at stake. A failure at the name or the copy is reported and ends the command.
void MainWindow::copyDatabase(const std::string& source, const std::string& name, bool encrypt)
{
    std::string error;
    if (!KnowledgeBase::checkName(name, error)) {
        ShowError("Datenbank nicht kopiert", error);
        return;
    }
    // Used twice: for the notice that unsaved edits are missing from the copy, and below to decide
    // whether the copy may be opened.
    const bool unsaved = hasUnsavedDocuments();
    if (unsaved && isCurrentDatabase(source)) {
        setStatus("Hinweis: kopiert wird der gespeicherte Stand (ungespeicherte Änderungen fehlen)");
    }
    // The copy lands beside its source, which need not be the configured folder.
    const std::string target = NewDatabasePath(FolderOf(source), name);
    if (!KnowledgeBase::copyAsNewDatabase(source, target, name, id.identity, error,
                                          encrypt ? kKbCopyEncrypted : kKbCopyPlain)) {
        SDL_Log("Nicht kopiert: %s → %s: %s", source.c_str(), target.c_str(), error.c_str());
        ShowError("Datenbank nicht kopiert", error);
        return;
    }
    SDL_Log("Datenbank kopiert: %s → %s (%s%s)", source.c_str(), target.c_str(), name.c_str(),
            encrypt ? ", verschlüsselt" : "");
    admin.replicationLog.append("Partner", "Kopiert: " + source + " → " + name);
    // Opening another database closes the document windows, so with unsaved edits the copy is just
    // announced. The same message appears if opening fails, as the copy exists all the same.
    if (!unsaved && openDatabase(target)) {
        setStatus("Kopie angelegt und geöffnet: " + name);
        return;
    }
    setStatus("Kopie angelegt: " + name + " (Datenbank → Öffnen ...)");
}

// Brings a file from elsewhere into the database folder as a replica: unlike copyDatabase it
// passes neither a new name nor an identity. The source file is read and stays where it is.
void MainWindow::takeOverDatabase(const std::string& path)
{
    KbFileInfo info;
    std::string error;
    if (!KnowledgeBase::readFileInfo(path, info, error)) {
        ShowError("Datenbank nicht übernommen", error);
        return;
    }
    CreateDirectories(config.databaseFolder);
    // The target is derived from the database name stored in the file, not from the name of the
    // file.
    const std::string target = NewDatabasePath(config.databaseFolder, info.name);
    if (!KnowledgeBase::copyAsReplica(path, target, error)) {
        SDL_Log("Nicht übernommen: %s → %s: %s", path.c_str(), target.c_str(), error.c_str());
        ShowError("Datenbank nicht übernommen", error);
        return;
    }
    SDL_Log("Übernommen: %s → %s", path.c_str(), target.c_str());
    admin.replicationLog.append("Partner", "Übernommen: " + info.name + " (" + path + ")");
    // Success is announced once the replica is open; if opening fails, the file already copied
    // stays in the folder.
    if (openDatabase(target)) {
        setStatus("\"" + info.name + "\" ins Verzeichnis übernommen (eine Kopie)");
    }
}

// Needs an open, writable database, because the new name is stored in it and travels to its
// replicas.
void MainWindow::askRenameDatabase()
{
    if (!db.knowledgeBase) {
        setStatus("Zuerst eine Datenbank anlegen oder öffnen");
        return;
    }
    if (!db.knowledgeBase->isWritable()) {
        setStatus("Nur lesbar: zum Umbenennen die ID entsperren (Extras → ID ...)");
        return;
    }
    awaitDialog(DialogKind::RenameDatabase, ShowInputDialog("Neuer Name der Datenbank (gilt für alle Repliken):",
                                                            "Datenbank umbenennen", db.knowledgeBase->name(), 0));
}

void MainWindow::renameDatabaseNamed(GuiWindow* dialog, int result)
{
    if (result != kResultOk) {
        return;
    }
    const std::string newName = Trimmed(static_cast<GuiInputDialog*>(dialog)->text());
    // Preset for the case without a database: rename() is then never reached and could not supply
    // a reason.
    std::string error = "Keine Datenbank geöffnet";
    // Read before the rename, since afterwards the database reports the new name and the log shows
    // both.
    const std::string oldName = db.knowledgeBase ? db.knowledgeBase->name() : std::string();
    if (!db.knowledgeBase || !db.knowledgeBase->rename(newName, error)) {
        ShowError("Datenbank nicht umbenannt", error);
        return;
    }
    SDL_Log("Datenbank umbenannt: %s → %s", oldName.c_str(), newName.c_str());
    updateTitle();
    showPreviewPlaceholder();
    setStatus("Umbenannt in " + newName + " (kommt mit der Replikation zu den anderen Repliken)");
    noteDatabaseRenamed();
}
